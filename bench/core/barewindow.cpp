// The peer of the program's start: a bare Qt widget program that shows one
// window with a label and waits, as startup.py measures it beside quintaro.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A bare Qt widget program")));
    window.resize(640, 480);
    window.show();
    return application.exec();
}
