/*
 * Turns stored preferences into the keys of a picking session and keeps one information window per
 * pointer. The menu's accept key is not stored but worked out from the cancel and move keys. The
 * accept test, the key sets and the instruction text all go through these same functions, so they
 * agree with one another.
 */
#include "pickingkeystrokes.h"

#include "apppreferences.h"
#include "platform.h"
#include "uiutilities.h"

#include <QStringList>
#include <QWidget>

namespace PickingKeystrokes {

namespace {

QString preference(const char *key)
{
    return getAppPreference(QLatin1String(key)).toString();
}

} // namespace

QString accept()
{
    return preference("acceptKeystroke");
}

QString cancel()
{
    return preference("cancelKeystroke");
}

QString moveUp()
{
    return preference("moveUpKeystroke");
}

QString moveDown()
{
    return preference("moveDownKeystroke");
}

QString menuAccept()
{
    // Menus do nothing on these; the first that is none of the other
    // picking keys (there are three of them).
    const QStringList taken = {cancel(), moveUp(), moveDown()};
    // With cancel on F8 and move up on F9, this picks F7. Three taken keys cannot use up four
    // candidates; a fourth picking key would need a fifth candidate.
    for (const char *key : {"F8", "F9", "F7", "F6"}) {
        if (!taken.contains(QLatin1String(key)))
            return QLatin1String(key);
    }
    Q_UNREACHABLE();
}

bool accepts(const QString &keystroke)
{
    return keystroke == accept() || keystroke == menuAccept();
}

QSet<QString> acceptAndCancel()
{
    return {accept(), menuAccept(), cancel()};
}

QSet<QString> acceptCancelAndMove()
{
    return {accept(), menuAccept(), cancel(), moveUp(), moveDown()};
}

QString substituted(QString instructions)
{
    instructions.replace(QLatin1String("{ACCEPT}"), singleKeystrokeTextForDisplay(accept()));
    instructions.replace(QLatin1String("{MENUACCEPT}"), singleKeystrokeTextForDisplay(menuAccept()));
    instructions.replace(QLatin1String("{CANCEL}"), singleKeystrokeTextForDisplay(cancel()));
    return instructions;
}

void showInfoWindow(QPointer<QWidget> &window, const QString &text, QWidget *owner)
{
    dismissInfoWindow(window);
    window = createInfoWindowCenteredAndAttachedToWindow(text, owner);
}

void dismissInfoWindow(QPointer<QWidget> &window)
{
    if (!window)
        return;
    // Deletion waits for the event loop, so hiding takes the window off the screen at once.
    window->hide();
    window->deleteLater();
    window = nullptr;
}

} // namespace PickingKeystrokes
