// Writes the preference named by the first argument with the second as its
// text, as the program writes one, and ends with 0 when the file holds it;
// otherwise it prints why and ends with 1.

#include "apppreferences.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The files of the test that starts it, which runs in this mode.
    QStandardPaths::setTestModeEnabled(true);
    if (argc != 3) {
        std::fprintf(stderr, "usage: preference_writer KEY VALUE\n");
        return 2;
    }
    if (setAppPreference(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])))
        return 0;
    std::fprintf(stderr, "%s\n", qPrintable(appPreferencesWriteError()));
    return 1;
}
