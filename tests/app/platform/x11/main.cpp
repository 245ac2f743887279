// The X11 backend's tests run on a private Xvfb that this entry point
// starts before the application, with Qt on xcb. Started with
// "--test-window <title> [<class>]", the executable is instead the other
// application whose window the tests list, move and close.

#include "testenvironment.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], testWindowOption) == 0) {
        QCoreApplication::setApplicationName(argc >= 4 ? QString::fromLocal8Bit(argv[3])
                                                       : QLatin1String(testWindowClass));
        QApplication application(argc, argv);
        QWidget window;
        window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
        window.resize(320, 240);
        window.show();
        return application.exec();
    }
    XvfbServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return quintaroTestMain(argc, argv);
}
