// A small application of our own whose element tree AT-SPI publishes: a
// window with a menu bar, a tool bar, buttons, a text field and a check box.
// The menu item "About" (File) and the tool button "Info" each open a modal
// box in a loop of its own ("opened About", "closed About"; "opened Info",
// "closed Info"), as Qt programs do. The tool button "Leave" ends the
// program at once ("leaving"), before Qt answers the action that pressed it. It reports on standard output what it
// receives and where its buttons are, and takes commands on standard input:
//
//   title <text>     renames the window
//   insert           inserts a button "Extra" before "Greet"
//   hang <ms>        answers nothing for that long (answered before)
//   focus <name>     activates the window and focuses the widget of that
//                    object name
//   dialog           opens a dialog "Dialog" with a button "Dismiss"
//   modal            the same dialog, modal: no window takes input
//   windowmodal      the same dialog, modal to the main window alone
//   closedialog      closes it (its window is destroyed)
//   ask [windowmodal]
//                    exec()s the dialog (application-modal, or modal to the
//                    main window alone) again as soon as it is answered
//                    (closed), reporting "asking <n>" at each showing, until
//                    "stopasking" ("asked" then)
//   remodal          hides the dialog, gives it the other of the two
//                    modalities (window-modal, application-modal) and shows
//                    it again at once
//   reshow           hides the dialog and shows it again at once (or
//                    shows it again once hidden)
//   hidedialog       hides the dialog, keeping it for a later showing
//   tool             shows a tool window "Palette" of the main window with a
//                    button "Swatch" (reports its geometry)
//   second           shows a second top-level window "Second" with a button
//                    "Other" (reports its geometry)
//   openmenu         opens the menu "File" below its menu-bar item
//                    (reports the geometry of each item that shows)
//   closemenu        closes it
//   showitem         shows the item "Save" of "File", hidden at first
//   hideitem         hides it again
//   contextmenu      opens a context menu of "Copy" and "Paste" over the
//                    button "Greet" (reports the geometry of "Copy")
//   ping             changes nothing (answered once the commands before it are done)
//
// each answered with "ok <command>" once done and its windows are placed
// (framed by the window manager: until then Qt's positions still move).
// "--groups N" adds N groups of twenty buttons below the others, for large
// trees. With QUINTARO_FIXTURE_TRACE set, it writes to standard error what
// its widgets receive (presses, releases, focus, activation).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QGroupBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

#include "fixturecommands.h"
#include "fixtureplacement.h"

#include <X11/Xlib.h>   // last: its macros clash with Qt's names
#undef FocusIn
#undef FocusOut

namespace {

void report(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void reportGeometry(QWidget *widget)
{
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    report(QStringLiteral("geometry %1 %2 %3 %4 %5")
               .arg(widget->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

QPushButton *button(const QString &text, const QString &description)
{
    auto *b = new QPushButton(text);
    b->setObjectName(text);
    b->setAccessibleDescription(description);
    QObject::connect(b, &QPushButton::clicked, [text] { report(QStringLiteral("clicked ") + text); });
    return b;
}

// Gives a window a title, a button and its place; the button.
QPushButton *fillWindow(QWidget &window, const QString &title, const QString &text, const QString &description,
                        const QRect &geometry)
{
    window.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&window);
    QPushButton *b = button(text, description);
    layout->addWidget(b);
    window.move(geometry.topLeft());
    window.resize(geometry.size());
    return b;
}

// Where an input went.
class InputTrace : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const char *what = nullptr;
        QString detail;
        switch (event->type()) {
        case QEvent::MouseButtonPress: what = "press"; break;
        case QEvent::MouseButtonRelease: what = "release"; break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            what = event->type() == QEvent::FocusIn ? "focusin" : "focusout";
            detail = QString::number(static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::WindowActivate: what = "activate"; break;
        case QEvent::WindowDeactivate: what = "deactivate"; break;
        case QEvent::WindowBlocked: what = "blocked"; break;
        case QEvent::WindowUnblocked: what = "unblocked"; break;
        case QEvent::Enter: what = "enter"; break;
        case QEvent::Leave: what = "leave"; break;
        default: return false;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            detail = QStringLiteral("%1,%2 spontaneous %3").arg(mouse->globalX()).arg(mouse->globalY())
                         .arg(event->spontaneous());
        }
        std::fprintf(stderr, "trace %lld %s %s(%s) %s\n", QDateTime::currentMSecsSinceEpoch() % 1000000, what,
                     watched->metaObject()->className(), qPrintable(watched->objectName()), qPrintable(detail));
        return false;
    }
};

// The dialog "Dialog" of the main window, with its button "Dismiss", right
// of the window.
QDialog *newDialog(QWidget &window)
{
    auto *dialog = new QDialog(&window);
    dialog->setObjectName(QStringLiteral("Dialog"));
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    auto *dialogLayout = new QVBoxLayout(dialog);
    QPushButton *dismiss = button(QStringLiteral("Dismiss"), QStringLiteral("Closes the dialog"));
    QObject::connect(dismiss, &QPushButton::clicked, dialog, &QDialog::close);
    dialogLayout->addWidget(dismiss);
    dialog->move(window.geometry().topRight() + QPoint(40, 0));
    return dialog;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    InputTrace trace;
    if (qEnvironmentVariableIsSet("QUINTARO_FIXTURE_TRACE"))
        application.installEventFilter(&trace);
    int groups = 0;
    const QStringList arguments = application.arguments();
    const int groupsAt = arguments.indexOf(QStringLiteral("--groups"));
    if (groupsAt > 0 && groupsAt + 1 < arguments.size())
        groups = qBound(0, arguments.at(groupsAt + 1).toInt(), 1000);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Fixture"));
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("File"));
    for (const QString &name : {QStringLiteral("Open"), QStringLiteral("Save"), QStringLiteral("Close")}) {
        QAction *action = file->addAction(name);
        QObject::connect(action, &QAction::triggered, [name] { report(QStringLiteral("triggered ") + name); });
    }
    QAction *save = file->actions().at(1);
    save->setVisible(false);
    // Modal boxes in loops of their own: the toolkit answers the action that
    // opened one only once it is closed.
    QObject::connect(file->addAction(QStringLiteral("About")), &QAction::triggered, [&window] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("About Fixture"), QStringLiteral("A fixture."),
                        QMessageBox::Ok, &window);
        QTimer::singleShot(100, &box, [] { report(QStringLiteral("opened About")); });
        box.exec();
        report(QStringLiteral("closed About"));
    });
    QToolBar *tools = window.addToolBar(QStringLiteral("Tools"));
    QObject::connect(tools->addAction(QStringLiteral("Info")), &QAction::triggered, [&window] {
        QDialog info(&window);
        info.setWindowTitle(QStringLiteral("Info"));
        auto *infoLayout = new QVBoxLayout(&info);
        QPushButton *done = button(QStringLiteral("Done"), QStringLiteral("Closes the box"));
        QObject::connect(done, &QPushButton::clicked, &info, &QDialog::accept);
        infoLayout->addWidget(done);
        info.move(window.geometry().topRight() + QPoint(40, 0));
        QTimer::singleShot(100, &info, [] { report(QStringLiteral("opened Info")); });
        info.exec();
        report(QStringLiteral("closed Info"));
    });

    QObject::connect(tools->addAction(QStringLiteral("Leave")), &QAction::triggered, [] {
        report(QStringLiteral("leaving"));
        ::_exit(0);
    });

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    QPushButton *greet = button(QStringLiteral("Greet"), QStringLiteral("Says hello"));
    layout->addWidget(greet);
    layout->addWidget(button(QStringLiteral("Farewell"), QStringLiteral("Says goodbye")));
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("Field"));
    field->setAccessibleName(QStringLiteral("Name"));
    QObject::connect(field, &QLineEdit::textChanged, [](const QString &text) { report(QStringLiteral("text ") + text); });
    layout->addWidget(field);
    auto *loud = new QCheckBox(QStringLiteral("Loud"));
    loud->setObjectName(QStringLiteral("Loud"));
    QObject::connect(loud, &QCheckBox::toggled, [](bool on) { report(QStringLiteral("checked Loud %1").arg(on)); });
    layout->addWidget(loud);
    for (int g = 0; g < groups; ++g) {
        auto *box = new QGroupBox(QStringLiteral("Group %1").arg(g));
        box->setAccessibleDescription(QStringLiteral("Group %1").arg(g));
        auto *grid = new QGridLayout(box);
        grid->setSpacing(0);
        for (int i = 0; i < 20; ++i) {
            auto *b = new QPushButton(QStringLiteral("%1.%2").arg(g).arg(i));
            b->setObjectName(b->text());
            b->setAccessibleDescription(QStringLiteral("Button %1 of group %2").arg(i).arg(g));
            b->setFixedSize(24, 12);
            grid->addWidget(b, i / 10, i % 10);
        }
        layout->addWidget(box);
    }
    window.setCentralWidget(central);
    window.move(200, 150);
    window.resize(480, 360);
    window.show();

    // A top-level window of its own, beside the main window, and a tool
    // window of the main window.
    QWidget second;
    QPushButton *other = fillWindow(second, QStringLiteral("Second"), QStringLiteral("Other"),
                                    QStringLiteral("Another window's button"), QRect(900, 600, 240, 120));
    QWidget palette(&window, Qt::Tool);
    QPushButton *swatch = fillWindow(palette, QStringLiteral("Palette"), QStringLiteral("Swatch"),
                                     QStringLiteral("A tool window's button"), QRect(200, 600, 200, 100));

    bool asking = false;   // a dialog is asked again once answered
    takeCommands([&](const QString &line) {
        if (line.startsWith(QLatin1String("title "))) {
            window.setWindowTitle(line.mid(6));
        } else if (line.startsWith(QLatin1String("hang "))) {
            report(QStringLiteral("ok ") + line);
            const int ms = qBound(0, line.mid(5).toInt(), 10000);
            QTimer::singleShot(0, [ms] { ::usleep(useconds_t(ms) * 1000); });
            return;
        } else if (line.startsWith(QLatin1String("focus "))) {
            auto *target = window.findChild<QWidget *>(line.mid(6));
            if (!target) {
                report(QStringLiteral("unknown ") + line);
                return;
            }
            window.activateWindow();
            target->setFocus();
        } else if (line == QLatin1String("dialog") || line == QLatin1String("modal")
                   || line == QLatin1String("windowmodal")) {
            QDialog *dialog = newDialog(window);
            if (line == QLatin1String("modal"))
                dialog->setWindowModality(Qt::ApplicationModal);
            else if (line == QLatin1String("windowmodal"))
                dialog->setWindowModality(Qt::WindowModal);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        } else if (line == QLatin1String("ask") || line == QLatin1String("ask windowmodal")) {
            const bool windowModal = line.endsWith(QLatin1String("windowmodal"));
            // Out of the command's handling: the loop runs until stopped.
            QTimer::singleShot(0, &window, [&window, &asking, windowModal] {
                const std::unique_ptr<QDialog> dialog(newDialog(window));
                if (windowModal)
                    dialog->setWindowModality(Qt::WindowModal);
                asking = true;
                for (int showing = 1; asking && !inputEnded(); ++showing) {
                    QTimer::singleShot(0, dialog.get(), [showing] { report(QStringLiteral("asking %1").arg(showing)); });
                    dialog->exec();
                }
                report(QStringLiteral("asked"));
            });
        } else if (line == QLatin1String("stopasking")) {
            asking = false;
            if (auto *dialog = window.findChild<QDialog *>(QStringLiteral("Dialog")))
                dialog->close();
        } else if (line == QLatin1String("second")) {
            second.show();
        } else if (line == QLatin1String("tool")) {
            palette.show();
        } else if (line == QLatin1String("remodal") || line == QLatin1String("reshow")) {
            if (auto *dialog = window.findChild<QDialog *>(QStringLiteral("Dialog"))) {
                const Qt::WindowModality modality = dialog->windowModality();
                dialog->hide();
                if (line == QLatin1String("remodal")) {
                    // Through non-modal: Qt passes a change between two
                    // modal kinds on to the window only so.
                    dialog->setWindowModality(Qt::NonModal);
                    dialog->setWindowModality(modality == Qt::WindowModal ? Qt::ApplicationModal : Qt::WindowModal);
                }
                dialog->show();
            }
        } else if (line == QLatin1String("hidedialog")) {
            if (auto *dialog = window.findChild<QDialog *>(QStringLiteral("Dialog")))
                dialog->hide();
        } else if (line == QLatin1String("closedialog")) {
            if (auto *dialog = window.findChild<QDialog *>(QStringLiteral("Dialog")))
                dialog->close();
        } else if (line == QLatin1String("openmenu")) {
            QMenuBar *bar = window.menuBar();
            file->popup(bar->mapToGlobal(bar->actionGeometry(file->menuAction()).bottomLeft()));
            QTimer::singleShot(100, file, [file] {
                for (QAction *action : file->actions()) {
                    if (!action->isVisible())
                        continue;
                    const QRect item = file->actionGeometry(action);
                    const QPoint at = file->mapToGlobal(item.topLeft());
                    report(QStringLiteral("geometry %1 %2 %3 %4 %5")
                               .arg(action->text()).arg(at.x()).arg(at.y()).arg(item.width()).arg(item.height()));
                }
            });
        } else if (line == QLatin1String("closemenu")) {
            file->hide();
        } else if (line == QLatin1String("showitem") || line == QLatin1String("hideitem")) {
            save->setVisible(line == QLatin1String("showitem"));
        } else if (line == QLatin1String("contextmenu")) {
            auto *context = new QMenu(central);
            context->setAttribute(Qt::WA_DeleteOnClose);
            for (const QString &name : {QStringLiteral("Copy"), QStringLiteral("Paste")}) {
                QObject::connect(context->addAction(name), &QAction::triggered,
                                 [name] { report(QStringLiteral("triggered ") + name); });
            }
            context->popup(greet->mapToGlobal(QPoint(10, 10)));
            QTimer::singleShot(100, context, [context] {
                const QRect item = context->actionGeometry(context->actions().first());
                const QPoint at = context->mapToGlobal(item.topLeft());
                report(QStringLiteral("geometry Copy %1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(item.width()).arg(item.height()));
            });
        } else if (line == QLatin1String("ping")) {
        } else if (line == QLatin1String("insert")) {
            layout->insertWidget(layout->indexOf(greet), button(QStringLiteral("Extra"), QStringLiteral("Inserted")));
        } else {
            report(QStringLiteral("unknown ") + line);
            return;
        }
        // Answered once the change has reached the screen and the bus, and
        // the windows that show are where they stay.
        QTimer::singleShot(100, [line, greet, other, swatch] {
            whenPlaced([line, greet, other, swatch] {
                reportGeometry(greet);
                if (line == QLatin1String("second"))
                    reportGeometry(other);
                if (line == QLatin1String("tool"))
                    reportGeometry(swatch);
                report(QStringLiteral("ok ") + line);
            });
        });
    });
    QTimer::singleShot(300, [&] {
        whenPlaced([&] {
            for (QWidget *w : {static_cast<QWidget *>(greet), static_cast<QWidget *>(field), static_cast<QWidget *>(loud)})
                reportGeometry(w);
            report(QStringLiteral("ready"));
        });
    });
    return application.exec();
}
