// The macro editor's tests. Started with "--record-window", the executable
// is instead the other application that a macro run from the editor types and
// clicks into: a window that prints what it receives, one line per event.

#include "testenvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class RecordingWindow : public QWidget
{
public:
    RecordingWindow()
    {
        setWindowTitle(QStringLiteral("Recording Window"));
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(1200, 300, 400, 300);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        QTimer::singleShot(200, this, [this] {
            const QRect frame(mapToGlobal(QPoint(0, 0)), size());
            say(QStringLiteral("ready %1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
        });
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!event->text().isEmpty())
            say(QStringLiteral("key %1").arg(event->text()));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        say(QStringLiteral("press %1 %2 %3").arg(event->globalPos().x()).arg(event->globalPos().y()).arg(event->button()));
    }

private:
    static void say(const QString &line)
    {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--record-window") == 0) {
        QApplication application(argc, argv);
        RecordingWindow window;
        window.show();
        return application.exec();
    }
    return quintaroTestMain(argc, argv);
}
