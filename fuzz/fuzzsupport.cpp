#include "fuzzsupport.h"

#include "fuzztargets.h"

#include <QFile>

namespace {

// Answers every dialog at once: a fuzz run has nobody to click.
class AnsweringResponder : public DialogResponder
{
public:
    QMessageBox::StandardButton respond(const DialogRequest &) override { return QMessageBox::Ok; }
};

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

void silenceLogs()
{
    qInstallMessageHandler(&dropMessage);
}

void answerDialogs()
{
    static AnsweringResponder responder;
    if (DialogResponder::current() != &responder)
        DialogResponder::install(&responder);
}

QString scratchFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
