#pragma once

#include <QProcessEnvironment>
#include <QStringList>

class QProcess;
class QUrl;

// The environment the program was started with. The program sets variables
// for itself as it runs (the driver library its data folder, Qt's
// integrations); the programs it starts get the user's environment instead.
// The first call remembers it: main makes that call before anything sets a
// variable.
const QProcessEnvironment &startEnvironment();

// Gives the process the start environment; call before it starts.
void useStartEnvironment(QProcess &process);

// Starts a program of its own, in the start environment.
bool startDetachedInStartEnvironment(const QString &program, const QStringList &arguments, qint64 *pid = nullptr);

// Opens a file or an address with the desktop's handler, as
// QDesktopServices::openUrl does (xdg-open), in the start environment.
// Without xdg-open, Qt's own choice of handler opens it. When nothing
// opens it, `failure` (where given) says why.
bool openUrlInStartEnvironment(const QUrl &url, QString *failure = nullptr);

// Opens a local file or folder as openUrlInStartEnvironment does, and waits
// a short while for the opener: xdg-open ends at once when it cannot open the
// file, and its last line on standard error says why; one still running has
// handed the file to the program that opens it.
bool openFileInStartEnvironment(const QString &path, QString *failure = nullptr);
