/*
 * Implements a menu button that leaves much of its work to helper objects made in the constructor:
 * click actions and image holders. Setters that announce a change share one helper, which gets the
 * field, the new value and two signals. Label and description are worked out on request from the
 * actions, and the left click alone decides the default label and the submenu state. Embedded
 * images are found by property name, and a button can be saved to a file and loaded back as a new
 * object without parent.
 */
#include "nwmenuitem.h"

#include "entityfiles.h"
#include "modeluiconstants.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwmenuitemaction.h"
#include "nwmetatyperegistrar.h"

#include <QDebug>
#include <QScopedPointer>

// Explicit instantiation makes the compiler emit both registrar classes here, although nothing
// else in this file uses them.
template class NWMetaTypeObjectRegistrar<NWMenuItem>;
template class NWMetaTypeRegistrar<NWMenuItemVector>;

NWMenuItemVector::~NWMenuItemVector() = default;

bool NWMenuItemVector::isSequentialStructure() const
{
    return true;
}

NWMenuItem::NWMenuItem(QObject *parent)
    : NWProjectEntity(parent)
    , m_leftClickMacroAction(new NWMenuItemAction(this))
    , m_rightClickMacroAction(new NWMenuItemAction(this))
    , m_doubleClickMacroAction(new NWMenuItemAction(this))
    , m_doubleRightClickMacroAction(new NWMenuItemAction(this))
    , m_icon(std::make_unique<NWMenuItemImage>(this))
    , m_backgroundImage(std::make_unique<NWMenuItemImage>(this))
    , m_backgroundPressedImage(std::make_unique<NWMenuItemImage>(this))
{
    // set keeps the flag false, so the light colour is a fallback and isDefined stays false;
    // assigning a QColor would mark it as chosen by the user.
    m_textColor.set(UIConstants::textColorLight, false);
}

NWMenuItem::~NWMenuItem() = default;

// Readers of the action fields in this file test them for null before use, here and for the other
// three clicks.
void NWMenuItem::setLeftClickMacroAction(NWMenuItemAction *value)
{
    nwSetPropertyAndNotify(this, m_leftClickMacroAction, value, &NWMenuItem::leftClickMacroActionChanged,
                           &NWMenuItem::leftClickMacroActionChangedToValue);
}

void NWMenuItem::setRightClickMacroAction(NWMenuItemAction *value)
{
    nwSetPropertyAndNotify(this, m_rightClickMacroAction, value, &NWMenuItem::rightClickMacroActionChanged,
                           &NWMenuItem::rightClickMacroActionChangedToValue);
}

void NWMenuItem::setDoubleClickMacroAction(NWMenuItemAction *value)
{
    nwSetPropertyAndNotify(this, m_doubleClickMacroAction, value, &NWMenuItem::doubleClickMacroActionChanged,
                           &NWMenuItem::doubleClickMacroActionChangedToValue);
}

void NWMenuItem::setDoubleRightClickMacroAction(NWMenuItemAction *value)
{
    nwSetPropertyAndNotify(this, m_doubleRightClickMacroAction, value,
                           &NWMenuItem::doubleRightClickMacroActionChanged,
                           &NWMenuItem::doubleRightClickMacroActionChangedToValue);
}

void NWMenuItem::setSubmenuIndicator(bool value)
{
    nwSetPropertyAndNotify(this, m_submenuIndicator, value, &NWMenuItem::submenuIndicatorChanged,
                           &NWMenuItem::submenuIndicatorChangedToValue);
}

void NWMenuItem::setTextAlignment(int value)
{
    nwSetPropertyAndNotify(this, m_textAlignment, value, &NWMenuItem::textAlignmentChanged,
                           &NWMenuItem::textAlignmentChangedToValue);
}

void NWMenuItem::setTextSize(int value)
{
    nwSetPropertyAndNotify(this, m_textSize, value, &NWMenuItem::textSizeChanged, &NWMenuItem::textSizeChangedToValue);
}

void NWMenuItem::setTextSizeDefined(bool value)
{
    nwSetPropertyAndNotify(this, m_textSizeDefined, value, &NWMenuItem::textSizeDefinedChanged,
                           &NWMenuItem::textSizeDefinedChangedToValue);
}

void NWMenuItem::setBackgroundPressedImageEnabled(bool value)
{
    nwSetPropertyAndNotify(this, m_backgroundPressedImageEnabled, value,
                           &NWMenuItem::backgroundPressedImageEnabledChanged,
                           &NWMenuItem::backgroundPressedImageEnabledChangedToValue);
}

void NWMenuItem::setBackgroundImageSizingMethod(int value)
{
    nwSetPropertyAndNotify(this, m_backgroundImageSizingMethod, value, &NWMenuItem::backgroundImageSizingMethodChanged,
                           &NWMenuItem::backgroundImageSizingMethodChangedToValue);
}

void NWMenuItem::setBackgroundImageSizeAdjustment(double value)
{
    nwSetPropertyAndNotify(this, m_backgroundImageSizeAdjustment, value,
                           &NWMenuItem::backgroundImageSizeAdjustmentChanged,
                           &NWMenuItem::backgroundImageSizeAdjustmentChangedToValue);
}

// The order is left, right, double, double right, and allMacroActions keeps it. Callers check each
// entry for null.
QList<NWMenuItemAction *> NWMenuItem::allMenuItemActions() const
{
    return {m_leftClickMacroAction, m_rightClickMacroAction, m_doubleClickMacroAction, m_doubleRightClickMacroAction};
}

// Maps a property name to its image holder. The strings must match the Q_PROPERTY names in the
// header exactly; any other name gives null, which sends both callers on to the base class.
NWMenuItemImage *NWMenuItem::imageOfEmbeddedProperty(const QByteArray &name) const
{
    if (name == "embeddedIcon")
        return m_icon.get();
    if (name == "embeddedBackgroundImage")
        return m_backgroundImage.get();
    if (name == "embeddedBackgroundPressedImage")
        return m_backgroundPressedImage.get();
    return nullptr;
}

const NWEmbeddedImage *NWMenuItem::embeddedImageOfProperty(const QByteArray &name) const
{
    if (const NWMenuItemImage *image = imageOfEmbeddedProperty(name))
        return &image->embeddedImage();
    return NWProjectEntity::embeddedImageOfProperty(name);
}

bool NWMenuItem::setEmbeddedImageOfProperty(const QByteArray &name, const NWEmbeddedImage &image)
{
    NWMenuItemImage *holder = imageOfEmbeddedProperty(name);
    if (!holder)
        return NWProjectEntity::setEmbeddedImageOfProperty(name, image);
    holder->setEmbeddedImage(image);
    return true;
}

// Collects the macros that the click actions resolve to, skipping null actions and actions without
// a macro. Two clicks leading to the same macro yield it twice, so the list has zero to four
// entries.
QList<NWMacroAction *> NWMenuItem::allMacroActions() const
{
    QList<NWMacroAction *> result;
    for (const NWMenuItemAction *action : allMenuItemActions()) {
        if (NWMacroAction *macro = action ? action->actionAtPath() : nullptr)
            result.append(macro);
    }
    return result;
}

// A menu opened by another kind of click does not make the button a submenu.
bool NWMenuItem::isSubmenu() const
{
    return m_leftClickMacroAction && m_leftClickMacroAction->isSubmenu();
}

bool NWMenuItem::shouldShowSubmenuIndicator() const
{
    return submenuIndicator() && isSubmenu();
}

bool NWMenuItem::isRectangularMenuItem() const
{
    // The menu must be the direct parent. A button fresh from importMenuItem has none, so until it
    // is placed in a menu this warns and answers false.
    const NWMenu *menu = qobject_cast<const NWMenu *>(parent());
    if (!menu) {
        qWarning() << "Warning: NWMenuItem does not have NWMenu as its direct parent";
        return false;
    }
    return menu->menuShape() == NWMenu::RectangularShape;
}

bool NWMenuItem::displaysDefaultLabel() const
{
    // The icon test comes first, so a button with neither icon path nor embedded icon gives true
    // without a look at the parent. With an icon, a rectangular button gives false and other
    // shapes give true.
    return (iconPath().isEmpty() && embeddedIcon().isNull()) || !isRectangularMenuItem();
}

// A label that is set wins. Otherwise the left click supplies the text: OpenMenu with a menu named
// Main gives "Open Main", and a type not listed in the switch gives the name of its macro. The
// result is empty for a rectangular button with an icon, for a null action and when no macro is
// found.
QString NWMenuItem::labelText() const
{
    if (!m_label.isEmpty())
        return m_label;
    if (!displaysDefaultLabel() || !m_leftClickMacroAction)
        return QString();
    const NWMenuItemAction *action = m_leftClickMacroAction;
    switch (action->type()) {
    case NWMenuItemAction::OpenMenu:
        return tr("Open %1").arg(action->menuName());
    case NWMenuItemAction::ToggleMenu:
        return tr("Toggle %1").arg(action->menuName());
    case NWMenuItemAction::CloseMenu:
        return tr("Close %1").arg(action->menuName());
    case NWMenuItemAction::CloseCurrentAndOpenMenu:
        // The doubled ampersand shows as one in Qt button texts, where a single one would mark a
        // shortcut key.
        return tr("Close Menu && Open %1").arg(action->menuName());
    case NWMenuItemAction::CloseCurrentMenu:
        return tr("Close Menu");
    default: {
        const NWMacroAction *macro = action->actionAtPath();
        return macro ? macro->name() : QString();
    }
    }
}

QString NWMenuItem::description() const
{
    // QT_TR_NOOP only marks the names for translation; tr looks them up in the loop. The table
    // order is the order of the lines and differs from allMenuItemActions.
    const struct
    {
        const char *clickName;
        NWMenuItemAction *action;
    } clicks[] = {
        {QT_TR_NOOP("Left click"), m_leftClickMacroAction},
        {QT_TR_NOOP("Double click"), m_doubleClickMacroAction},
        {QT_TR_NOOP("Right click"), m_rightClickMacroAction},
        {QT_TR_NOOP("Double right click"), m_doubleRightClickMacroAction},
    };
    QStringList lines;
    for (const auto &click : clicks) {
        QString text = click.action ? click.action->description() : QString();
        if (text.isEmpty()) {
            // The left click keeps its line even without text: if it has none and the right click
            // reads Copy, the result is "Left click: No action" followed by "Right click: Copy".
            if (click.action != m_leftClickMacroAction)
                continue;
            text = tr("No action");
        }
        // The two-argument arg fills both places in one pass, so a "%1" inside the action text is
        // left as it is.
        lines.append(tr("%1: %2").arg(tr(click.clickName), text));
    }
    return lines.join(QLatin1Char('\n'));
}

void NWMenuItem::updateMacroActionPath(const QStringList &oldPath, const QStringList &newPath)
{
    for (NWMenuItemAction *action : allMenuItemActions()) {
        if (action)
            action->updatePathIfChanged(oldPath, newPath);
    }
}

void NWMenuItem::updateMenuName(const QString &oldName, const QString &newName)
{
    for (NWMenuItemAction *action : allMenuItemActions()) {
        if (action)
            action->updateMenuName(oldName, newName);
    }
}

bool NWMenuItem::convertImagesToEmbedded(QSet<QString> &failedFiles)
{
    bool allEmbedded = true;
    // The loop goes on after a failure so that each image gets its attempt. Failed paths join the
    // caller's set, which can gather several buttons and holds a path shared by two images once.
    for (NWMenuItemImage *image : {m_icon.get(), m_backgroundImage.get(), m_backgroundPressedImage.get()}) {
        if (!image->convertImageToEmbedded()) {
            failedFiles.insert(image->fullImagePath());
            allEmbedded = false;
        }
    }
    return allEmbedded;
}

NWDataError NWMenuItem::exportMenuItem(const QString &path)
{
    return saveObjectToFile(path, this);
}

NWMenuItem *NWMenuItem::importMenuItem(const QString &path, NWDataError *error)
{
    // The scoped pointer deletes the button if loading fails; take hands it to the caller, who
    // then owns it because it has no parent.
    QScopedPointer<NWMenuItem> item(new NWMenuItem);
    // Every button file the program writes holds the button's four click
    // actions.
    const NWDataError result = loadWholeObjectFromFile(path, item.data(), [](const ItemInFile &holds) {
        for (const char *click : {"leftClickMacroAction", "rightClickMacroAction", "doubleClickMacroAction",
                                  "doubleRightClickMacroAction"}) {
            if (!holds({QLatin1String(click)}))
                return false;
        }
        return true;
    });
    // Written on success too, with NoError, so a caller may reuse its variable.
    if (error)
        *error = result;
    return result == NoError ? item.take() : nullptr;
}
