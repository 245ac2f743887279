/*
 * Collects independent helpers around Qt widgets: a file dialog, button icons that change while
 * pressed, a tab bar style sheet, a fixed-width font, tab order taken from a form file, and a
 * write to a drop event's position. They share no state in this unit. The pressable icon keeps its
 * data on the button itself, as dynamic properties that its signal handlers read back later.
 */
#include "qtbugworkarounds.h"

#include "foundationplatformhooks.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QXmlStreamReader>

namespace {

const char setupPressedIconProperty[] = "_setupPressedIcon";
const char normalIconProperty[] = "_normalIcon";
const char pressedIconProperty[] = "_pressedIcon";
constexpr int fallbackPointSize = 11;

// Draws a separator only over the middle half of a tab's height.
#define TAB_SEPARATOR                                                                      \
    "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 transparent, stop: 0.249 "         \
    "transparent, stop: 0.25 rgb(223, 223, 223), stop: 0.75 rgb(223, 223, 223), stop: 0.751 " \
    "transparent, stop: 1.0 transparent)"

// Neighbouring tabs overlap by the -1px margin, so their separators fall together. The selected
// and pressed rules must follow the first, middle and last ones: at equal specificity the later
// rule wins, which replaces the separators with a full border.
const char bigSurTabBarStyleSheet[] =
    "QTabBar { background-color: rgb(233, 233, 233); border: 1px solid rgb(223, 223, 223); "
    "border-radius: 7px; }\n"
    "QTabBar::tab { border: 0px; background-color: transparent; height: 21px; padding-top: 0px; "
    "padding-bottom: 0px; padding-left: 11px; padding-right: 11px; }\n"
    "QTabBar::tab:first { border-right: 1px solid " TAB_SEPARATOR "; margin-right: -1px; }\n"
    "QTabBar::tab:middle { border-left: 1px solid " TAB_SEPARATOR "; border-right: 1px solid "
    TAB_SEPARATOR "; margin-right: -1px; }\n"
    "QTabBar::tab:last { border-left: 1px solid " TAB_SEPARATOR "; }\n"
    "QTabBar::tab:selected { padding-top: -1px; background-color: rgb(255, 255, 255); "
    "border: 1px solid rgb(201, 201, 201); border-radius: 7; }\n"
    "QTabBar::tab:pressed { padding-top: -1px; background-color: rgb(240, 240, 240); "
    "border: 1px solid rgb(201, 201, 201); border-radius: 7; }\n"
    "QTabBar::tab:last:selected { padding-left: 12px; }\n"
    "QTabBar::tab:last:pressed { padding-left: 12px; }\n";

#undef TAB_SEPARATOR

// Files the icon's Active pixmaps under Normal mode, so that a button drawing its icon as Normal
// shows them. An icon that reports no Active sizes gives a null icon.
QIcon pressedIconFrom(const QIcon &icon)
{
    QIcon pressed;
    for (const QSize &size : icon.availableSizes(QIcon::Active, QIcon::Off))
        pressed.addPixmap(icon.pixmap(size, QIcon::Active, QIcon::Off), QIcon::Normal, QIcon::Off);
    for (const QSize &size : icon.availableSizes(QIcon::Active, QIcon::On))
        pressed.addPixmap(icon.pixmap(size, QIcon::Active, QIcon::Off), QIcon::Normal, QIcon::On);
    return pressed;
}

void showStoredIcon(QAbstractButton *button, const char *property)
{
    button->setIcon(button->property(property).value<QIcon>());
}

// Gives access to the position that QDropEvent keeps without a setter.
struct DropEventPosition : QDropEvent
{
    // The member p is protected, so its address can be taken only through a derived class. The
    // resulting pointer has type QPointF QDropEvent::*, so it applies to a plain QDropEvent
    // without a cast.
    static constexpr QPointF QDropEvent::*member = &DropEventPosition::p;
};

} // namespace

namespace QtBugWorkarounds {

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter, QString *selectedFilter,
                        QFileDialog::Options options)
{
    // exec() runs a nested event loop in which the parent, and the dialog with it, may be
    // destroyed; the QPointer then turns null and the result is an empty string.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, caption, dir, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (selectedFilter)
        dialog->selectNameFilter(*selectedFilter);
    dialog->setOptions(options);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return QString();
    // A cancelled dialog may still report the entry it showed as selected.
    const QString file = accepted ? dialog->selectedFiles().value(0) : QString();
    dialog->deleteLater();
    return file;
}

void setButtonPressableIcon(QAbstractButton *button, const QIcon &icon)
{
    const QIcon pressed = pressedIconFrom(icon);
    // Connects once per button. The handlers look the icons up when they run, so a later call with
    // another icon only has to replace the properties.
    if (!button->property(setupPressedIconProperty).toBool()) {
        QObject::connect(button, &QAbstractButton::pressed, button,
                         [button] { showStoredIcon(button, pressedIconProperty); });
        QObject::connect(button, &QAbstractButton::released, button,
                         [button] { showStoredIcon(button, normalIconProperty); });
    }
    button->setIcon(icon);
    button->setProperty(setupPressedIconProperty, true);
    button->setProperty(normalIconProperty, icon);
    button->setProperty(pressedIconProperty, pressed);
}

void fixTabWidgetAppearanceInBigSur(QTabWidget *tabWidget)
{
    if (!foundationIsBigSurOrLater())
        return;
    // Direct children are searched first, so the widget's own bar is found before any inside its
    // pages.
    if (QTabBar *tabBar = tabWidget->findChild<QTabBar *>())
        tabBar->setStyleSheet(QString::fromLatin1(bigSurTabBarStyleSheet));
}

QFont fixedWidthSystemFont()
{
    const QFont systemFixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (systemFixed.fixedPitch())
        return systemFixed;
    QFontDatabase database;
    for (const char *family : {"Menlo", "Monaco", "Courier New"}) {
        const QFont font = database.font(QString::fromLatin1(family), QString(), fallbackPointSize);
        // An uninstalled family gives no exact match, so the loop goes on to the next name.
        if (font.exactMatch())
            return font;
    }
    // Where none of them is installed the database answers with the
    // application font; the hint lets the system substitute a fixed-pitch
    // family for Courier New instead.
    QFont courier(QStringLiteral("Courier New"), fallbackPointSize);
    courier.setStyleHint(QFont::Monospace);
    return courier;
}

// Links each named widget to the one before it, in file order. A name without a widget interrupts
// the chain: for A, missing, C, D only C and D are joined. Malformed XML ends the loop, and links
// made until then stay.
void joinFormTabOrder(QWidget *window, const QString &formFile)
{
    QFile file(formFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Warning: cannot read the form" << formFile;
        return;
    }
    QXmlStreamReader form(&file);
    QWidget *previous = nullptr;
    while (!form.atEnd()) {
        if (form.readNext() != QXmlStreamReader::StartElement || form.name() != QLatin1String("tabstop"))
            continue;
        QWidget *next = window->findChild<QWidget *>(form.readElementText());
        if (previous && next)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

} // namespace QtBugWorkarounds

// Changes the event in place; it must not be null.
void setDragEventPosition(QDropEvent *event, QPointF position)
{
    event->*DropEventPosition::member = position;
}
