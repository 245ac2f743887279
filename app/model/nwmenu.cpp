/*
 * Holds the state of one menu, from layout, colours and screen position to its invocation and
 * desktop icon, and announces changes through signals. The button vector is grown to fit the
 * layout of the shape, and new buttons get fallback colours; calculateInvalidColors() derives
 * those of the menu itself. Last positions are kept as coordinates normalised to a display and
 * turned back into points on request; storing or clearing them can mark unsaved internal changes.
 * Renames and moves elsewhere in the project arrive through updateMenuName() and
 * updateMacroActionPath(), which pass them to the buttons before adjusting the menu's own
 * references.
 */
#include "nwmenu.h"

#include "applicationmanager.h"
#include "entityfiles.h"
#include "geometryhelpers.h"
#include "modeluiconstants.h"
#include "nwabstractlibraryitem.h"
#include "nwmenuitemaction.h"
#include "nwmetatyperegistrar.h"
#include "platform.h"

#include <QGuiApplication>
#include <QScopedPointer>

#include <algorithm>

template class NWMetaTypeObjectRegistrar<NWMenu>;
template class NWMetaTypeRegistrar<NWMenuMap>;

NWMenuMap::~NWMenuMap() = default;

bool NWMenuMap::isSequentialStructure() const
{
    return false;
}

// The desktop icon has to exist from here on: the icon setters, the embedded-image accessors and
// the image conversion dereference it without a null check.
NWMenu::NWMenu(QObject *parent)
    : NWProjectEntity(parent)
    , m_primaryColor(UIConstants::defaultMenuColor)
    , m_secondaryColor(UIConstants::defaultMenuColor)
    , m_desktopIcon(std::make_unique<NWMenuItemImage>(this))
{
    initialize();
}

NWMenu::NWMenu(const QString &name, QObject *parent)
    : NWMenu(parent)
{
    setMenuName(name);
}

NWMenu::~NWMenu() = default;

// Starts with eight buttons whatever the layout, so buttonCount() may be smaller than the vector.
// The two connections make a change of either "exists" flag also trigger the matching
// created-or-reset member.
void NWMenu::initialize()
{
    m_textColor.set(UIConstants::textColorLight, false);
    resizeMenuItems(8);
    calculateInvalidColors();
    connect(this, &NWMenu::lastPositionExistsChanged, this, &NWMenu::lastPositionCreatedOrReset);
    connect(this, &NWMenu::desktopIconLastPositionExistsChanged, this, &NWMenu::desktopIconLastPositionCreatedOrReset);
}

// The plain setters from here to setHeight() hand the member, the value and both change signals to
// one helper. The button counts after them cannot, because they clamp the value and may have to
// grow the vector first.
void NWMenu::setMenuName(const QString & value)
{
    nwSetPropertyAndNotify(this, m_menuName, value, &NWMenu::menuNameChanged, &NWMenu::menuNameChangedToValue);
}

void NWMenu::setMenuShape(int value)
{
    nwSetPropertyAndNotify(this, m_menuShape, value, &NWMenu::menuShapeChanged, &NWMenu::menuShapeChangedToValue);
}

void NWMenu::setInvokeWithApp(const QString & value)
{
    nwSetPropertyAndNotify(this, m_invokeWithApp, value, &NWMenu::invokeWithAppChanged, &NWMenu::invokeWithAppChangedToValue);
}

void NWMenu::setInvokeWithAppIdentifier(const QString & value)
{
    nwSetPropertyAndNotify(this, m_invokeWithAppIdentifier, value, &NWMenu::invokeWithAppIdentifierChanged, &NWMenu::invokeWithAppIdentifierChangedToValue);
}

void NWMenu::setOpenAtLaunch(bool value)
{
    nwSetPropertyAndNotify(this, m_openAtLaunch, value, &NWMenu::openAtLaunchChanged, &NWMenu::openAtLaunchChangedToValue);
}

void NWMenu::setCloseOnExit(bool value)
{
    nwSetPropertyAndNotify(this, m_closeOnExit, value, &NWMenu::closeOnExitChanged, &NWMenu::closeOnExitChangedToValue);
}

void NWMenu::setOpenWhenActive(bool value)
{
    nwSetPropertyAndNotify(this, m_openWhenActive, value, &NWMenu::openWhenActiveChanged, &NWMenu::openWhenActiveChangedToValue);
}

void NWMenu::setCloseWhenInactive(bool value)
{
    nwSetPropertyAndNotify(this, m_closeWhenInactive, value, &NWMenu::closeWhenInactiveChanged, &NWMenu::closeWhenInactiveChangedToValue);
}

void NWMenu::setInvokesWhenMenuVisible(bool value)
{
    nwSetPropertyAndNotify(this, m_invokesWhenMenuVisible, value, &NWMenu::invokesWhenMenuVisibleChanged, &NWMenu::invokesWhenMenuVisibleChangedToValue);
}

void NWMenu::setInvokesWhenMenuVisibleName(const QString & value)
{
    nwSetPropertyAndNotify(this, m_invokesWhenMenuVisibleName, value, &NWMenu::invokesWhenMenuVisibleNameChanged, &NWMenu::invokesWhenMenuVisibleNameChangedToValue);
}

void NWMenu::setDividerColor(const QColor & value)
{
    nwSetPropertyAndNotify(this, m_dividerColor, value, &NWMenu::dividerColorChanged, &NWMenu::dividerColorChangedToValue);
}

void NWMenu::setTextColor(const NWMenuColor & value)
{
    nwSetPropertyAndNotify(this, m_textColor, value, &NWMenu::textColorChanged, &NWMenu::textColorChangedToValue);
}

void NWMenu::setTextSize(int value)
{
    nwSetPropertyAndNotify(this, m_textSize, value, &NWMenu::textSizeChanged, &NWMenu::textSizeChangedToValue);
}

void NWMenu::setPositionTargetMenu(const QString & value)
{
    nwSetPropertyAndNotify(this, m_positionTargetMenu, value, &NWMenu::positionTargetMenuChanged, &NWMenu::positionTargetMenuChangedToValue);
}

void NWMenu::setPositionAnchor(int value)
{
    nwSetPropertyAndNotify(this, m_positionAnchor, value, &NWMenu::positionAnchorChanged, &NWMenu::positionAnchorChangedToValue);
}

void NWMenu::setPositionTargetMenuAnchor(int value)
{
    nwSetPropertyAndNotify(this, m_positionTargetMenuAnchor, value, &NWMenu::positionTargetMenuAnchorChanged, &NWMenu::positionTargetMenuAnchorChangedToValue);
}

void NWMenu::setPositionResizeProportionally(bool value)
{
    nwSetPropertyAndNotify(this, m_positionResizeProportionally, value, &NWMenu::positionResizeProportionallyChanged, &NWMenu::positionResizeProportionallyChangedToValue);
}

void NWMenu::setRememberLastPosition(bool value)
{
    nwSetPropertyAndNotify(this, m_rememberLastPosition, value, &NWMenu::rememberLastPositionChanged, &NWMenu::rememberLastPositionChangedToValue);
}

void NWMenu::setClosesToDesktopIcon(bool value)
{
    nwSetPropertyAndNotify(this, m_closesToDesktopIcon, value, &NWMenu::closesToDesktopIconChanged, &NWMenu::closesToDesktopIconChangedToValue);
}

void NWMenu::setDesktopIconSize(int value)
{
    nwSetPropertyAndNotify(this, m_desktopIconSize, value, &NWMenu::desktopIconSizeChanged, &NWMenu::desktopIconSizeChangedToValue);
}

void NWMenu::setDesktopIconLabel(const QString & value)
{
    nwSetPropertyAndNotify(this, m_desktopIconLabel, value, &NWMenu::desktopIconLabelChanged, &NWMenu::desktopIconLabelChangedToValue);
}

void NWMenu::setDesktopIconColor(const QColor & value)
{
    nwSetPropertyAndNotify(this, m_desktopIconColor, value, &NWMenu::desktopIconColorChanged, &NWMenu::desktopIconColorChangedToValue);
}

void NWMenu::setDesktopIconShowBehavior(int value)
{
    nwSetPropertyAndNotify(this, m_desktopIconShowBehavior, value, &NWMenu::desktopIconShowBehaviorChanged, &NWMenu::desktopIconShowBehaviorChangedToValue);
}

void NWMenu::setDesktopIconPosition(int value)
{
    nwSetPropertyAndNotify(this, m_desktopIconPosition, value, &NWMenu::desktopIconPositionChanged, &NWMenu::desktopIconPositionChangedToValue);
}

void NWMenu::setDesktopIconDisplay(int value)
{
    nwSetPropertyAndNotify(this, m_desktopIconDisplay, value, &NWMenu::desktopIconDisplayChanged, &NWMenu::desktopIconDisplayChangedToValue);
}

void NWMenu::setDesktopIconPositionOffsetX(int value)
{
    nwSetPropertyAndNotify(this, m_desktopIconPositionOffsetX, value, &NWMenu::desktopIconPositionOffsetXChanged, &NWMenu::desktopIconPositionOffsetXChangedToValue);
}

void NWMenu::setDesktopIconPositionOffsetY(int value)
{
    nwSetPropertyAndNotify(this, m_desktopIconPositionOffsetY, value, &NWMenu::desktopIconPositionOffsetYChanged, &NWMenu::desktopIconPositionOffsetYChangedToValue);
}

void NWMenu::setDesktopIconShowWithApp(const QString & value)
{
    nwSetPropertyAndNotify(this, m_desktopIconShowWithApp, value, &NWMenu::desktopIconShowWithAppChanged, &NWMenu::desktopIconShowWithAppChangedToValue);
}

void NWMenu::setDesktopIconShowWithAppIdentifier(const QString & value)
{
    nwSetPropertyAndNotify(this, m_desktopIconShowWithAppIdentifier, value, &NWMenu::desktopIconShowWithAppIdentifierChanged, &NWMenu::desktopIconShowWithAppIdentifierChangedToValue);
}

void NWMenu::setDesktopIconRunMacroBeforeShowingMenu(bool value)
{
    nwSetPropertyAndNotify(this, m_desktopIconRunMacroBeforeShowingMenu, value, &NWMenu::desktopIconRunMacroBeforeShowingMenuChanged, &NWMenu::desktopIconRunMacroBeforeShowingMenuChangedToValue);
}

void NWMenu::setDesktopIconMacroPath(const QStringList & value)
{
    nwSetPropertyAndNotify(this, m_desktopIconMacroPath, value, &NWMenu::desktopIconMacroPathChanged, &NWMenu::desktopIconMacroPathChangedToValue);
}

void NWMenu::setDesktopIconRememberLastPosition(bool value)
{
    nwSetPropertyAndNotify(this, m_desktopIconRememberLastPosition, value, &NWMenu::desktopIconRememberLastPositionChanged, &NWMenu::desktopIconRememberLastPositionChangedToValue);
}

void NWMenu::setLastPositionX(double value)
{
    nwSetPropertyAndNotify(this, m_lastPositionX, value, &NWMenu::lastPositionXChanged, &NWMenu::lastPositionXChangedToValue);
}

void NWMenu::setLastPositionY(double value)
{
    nwSetPropertyAndNotify(this, m_lastPositionY, value, &NWMenu::lastPositionYChanged, &NWMenu::lastPositionYChangedToValue);
}

void NWMenu::setLastPositionDisplay(int value)
{
    nwSetPropertyAndNotify(this, m_lastPositionDisplay, value, &NWMenu::lastPositionDisplayChanged, &NWMenu::lastPositionDisplayChangedToValue);
}

void NWMenu::setLastPositionExists(bool value)
{
    nwSetPropertyAndNotify(this, m_lastPositionExists, value, &NWMenu::lastPositionExistsChanged, &NWMenu::lastPositionExistsChangedToValue);
}

void NWMenu::setDesktopIconLastPosition(const QPointF & value)
{
    nwSetPropertyAndNotify(this, m_desktopIconLastPosition, value, &NWMenu::desktopIconLastPositionChanged, &NWMenu::desktopIconLastPositionChangedToValue);
}

void NWMenu::setDesktopIconLastPositionExists(bool value)
{
    nwSetPropertyAndNotify(this, m_desktopIconLastPositionExists, value, &NWMenu::desktopIconLastPositionExistsChanged, &NWMenu::desktopIconLastPositionExistsChangedToValue);
}

void NWMenu::setDesktopIconLastPositionDisplay(int value)
{
    nwSetPropertyAndNotify(this, m_desktopIconLastPositionDisplay, value, &NWMenu::desktopIconLastPositionDisplayChanged, &NWMenu::desktopIconLastPositionDisplayChangedToValue);
}

void NWMenu::setDiameter(int value)
{
    nwSetPropertyAndNotify(this, m_diameter, value, &NWMenu::diameterChanged, &NWMenu::diameterChangedToValue);
}

void NWMenu::setWidth(int value)
{
    nwSetPropertyAndNotify(this, m_width, value, &NWMenu::widthChanged, &NWMenu::widthChangedToValue);
}

void NWMenu::setHeight(int value)
{
    nwSetPropertyAndNotify(this, m_height, value, &NWMenu::heightChanged, &NWMenu::heightChangedToValue);
}
// Shared by the four layout counts; `member` refers to the field itself. The vector grows but does
// not shrink here, so buttons beyond a reduced count keep their settings and return when the count
// rises again. The signals are emitted even when the clamped value equals the old one.
void NWMenu::setButtonCountProperty(int &member, int value, int maximum, void (NWMenu::*changed)(),
                                    void (NWMenu::*changedToValue)(const int &, const int &))
{
    // Counts come from files too: a bounded count keeps the button vector small.
    const int oldValue = member;
    // Assigned before buttonCount() is called, which reads the field. A value of 0 becomes 1; in a
    // rectangular menu with 4 columns, setting 3 rows asks for 12 buttons and so adds four to the
    // first eight.
    member = std::clamp(value, 1, maximum);
    if (m_menuItems.size() < buttonCount())
        resizeMenuItems(buttonCount());
    // Emitted after the resize, so that listeners find a button for each place of the new layout.
    emit(this->*changed)();
    emit(this->*changedToValue)(oldValue, member);
    emit numberOfButtonsChanged();
}

void NWMenu::setNumberOfRings(int value)
{
    setButtonCountProperty(m_numRings, value, maximumNumberOfRings, &NWMenu::numRingsChanged,
                           &NWMenu::numRingsChangedToValue);
}

void NWMenu::setButtonsPerRing(int value)
{
    setButtonCountProperty(m_buttonsPerRing, value, maximumButtonsPerRing, &NWMenu::buttonsPerRingChanged,
                           &NWMenu::buttonsPerRingChangedToValue);
}

void NWMenu::setRows(int value)
{
    setButtonCountProperty(m_rows, value, maximumRowsOrColumns, &NWMenu::rowsChanged, &NWMenu::rowsChangedToValue);
}

void NWMenu::setColumns(int value)
{
    setButtonCountProperty(m_columns, value, maximumRowsOrColumns, &NWMenu::columnsChanged,
                           &NWMenu::columnsChangedToValue);
}

// Rings and buttons per ring count for the round shapes, rows and columns for the rectangle; the
// pair that is not in use keeps its values but has no influence.
int NWMenu::buttonCount() const
{
    return buttonCountWith(m_numRings, m_buttonsPerRing, m_rows, m_columns);
}

int NWMenu::buttonCountWith(int rings, int buttonsPerRing, int rows, int columns) const
{
    return m_menuShape == RectangularShape ? rows * columns : rings * buttonsPerRing;
}

NWMenuItem *NWMenu::createMenuItem()
{
    // Buttons added later get the same fallback colours as the first ones:
    // an invalid colour has no file form and would come back as black.
    auto *item = new NWMenuItem(this);
    fillInvalidButtonColors(item);
    return item;
}

// A negative size is taken as 0. Items cut off by a smaller size are not deleted here; they remain
// children of the menu.
void NWMenu::resizeMenuItems(int n)
{
    const int oldSize = m_menuItems.size();
    m_menuItems.resize(std::max(n, 0));
    for (int i = oldSize; i < m_menuItems.size(); ++i)
        m_menuItems[i] = createMenuItem();
}

// setMenuShape() does not grow the vector itself, so this is the call to make after a shape
// change: going from one ring of 8 to a rectangle of 3 by 4 needs 12 items instead of 8.
void NWMenu::updateNumberOfButtons()
{
    if (m_menuItems.size() < buttonCount())
        resizeMenuItems(buttonCount());
}

// An index outside the vector is ignored. A null item is accepted, which is why loops over the
// buttons test for null. The item replaced is neither deleted nor given another parent.
void NWMenu::setMenuItem(int index, NWMenuItem *item)
{
    if (index < 0 || index >= m_menuItems.size())
        return;
    m_menuItems[index] = item;
    if (item)
        item->setParent(this);
}

// The full circle allows 2 to 8 buttons per ring, a half circle 1 to 4, and any other shape code
// falls through to 1 to 2. These are limits for the caller to apply; setButtonsPerRing() clamps to
// its own maximum regardless of shape.
void NWMenu::getMinAndMaxButtonsPerRingForShape(int &min, int &max, int shape)
{
    if (shape == FullCircleShape) {
        min = 2;
        max = 8;
    } else if (isHalfCircleMenu(shape)) {
        min = 1;
        max = 4;
    } else {
        min = 1;
        max = 2;
    }
}

// The half circles have to keep the consecutive codes 1 to 4 and the quarter circles 5 to 8, as
// both tests are plain range checks.
bool NWMenu::isHalfCircleMenu(int shape)
{
    return shape >= 1 && shape <= 4;
}

bool NWMenu::isQuarterCircleMenu(int shape)
{
    return shape >= 5 && shape <= 8;
}

// True when exactly one of the two is the rectangle, which is when the count switches between
// rings and rows with columns. A full and a half circle do not differ in this sense.
bool NWMenu::differentFundamentalMenuShapes(int a, int b)
{
    return (a == RectangularShape) != (b == RectangularShape);
}

// Hue, saturation and alpha are kept. The result is rebuilt as RGB because QColor's comparison
// takes the colour model into account: an HSL colour would not equal the same colour given as RGB.
static QColor withLightness(const QColor &color, int lightness)
{
    const QColor hsl = color.toHsl();
    // 8-bit RGB components, as files store colours.
    const QColor result = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness, hsl.alpha());
    return QColor(result.red(), result.green(), result.blue(), result.alpha());
}

// Lightness moved by `step`, or the other way when it would leave 0..255.
static QColor lightenOrDarken(const QColor &color, int step)
{
    // With a step of 45, lightness 200 becomes 245, while 220 would reach 265 and becomes 175
    // instead. Only the upper end needs a test as long as the step is positive and at most 127,
    // since turning back then cannot go below 0.
    const int lightness = color.toHsl().lightness();
    return withLightness(color, lightness + step > 255 ? lightness - step : lightness + step);
}

// Darkens by 20 where there is room: lightness 21 becomes 1, but 20 becomes 40.
QColor NWMenu::calculateSubmenuColor(const QColor &color)
{
    const int lightness = color.toHsl().lightness();
    return withLightness(color, lightness > 20 ? lightness - 20 : lightness + 20);
}

QColor NWMenu::calculateSelectedColor(const QColor &color)
{
    return lightenOrDarken(color, 45);
}

// The switch at 156 keeps the result well inside the range: 155 becomes 213 and 156 becomes 98.
QColor NWMenu::calculateCenterButtonColor(const QColor &color)
{
    const int lightness = color.toHsl().lightness();
    return withLightness(color, lightness < 156 ? lightness + 58 : lightness - 58);
}

QColor NWMenu::calculateCenterButtonSelectedColor(const QColor &color)
{
    return lightenOrDarken(color, 100);
}

// The step of 42 completes the 58 of the centre button to 100. For a base lightness up to 155 this
// matches calculateCenterButtonSelectedColor() apart from rounding: 100 gives 158 and then 200.
// From 156 on the two part: 200 gives 142 and then 184 here, but 100 there.
QColor NWMenu::calculateCenterButtonSelectedColorFromCenterButtonColor(const QColor &color)
{
    return lightenOrDarken(color, 42);
}

static void fillIfInvalid(NWMenuColor &target, const QColor &color)
{
    if (!target.color.isValid())
        target.set(color, false);
}

// Colours that are already valid are left alone, so this can be repeated without overwriting
// chosen ones. It also means that a later change of the primary colour does not reach colours
// filled in before.
void NWMenu::calculateInvalidColors()
{
    fillIfInvalid(m_submenuButtonColor, calculateSubmenuColor(m_primaryColor));
    fillIfInvalid(m_centerButtonColor, calculateCenterButtonColor(m_primaryColor));
    fillIfInvalid(m_primarySelectedColor, calculateSelectedColor(m_primaryColor));
    fillIfInvalid(m_secondarySelectedColor, calculateSelectedColor(m_secondaryColor));
    // Derived from the centre button's colour, not the primary one, so it has to follow the line
    // that fills that colour in.
    fillIfInvalid(m_centerButtonSelectedColor,
                  calculateCenterButtonSelectedColorFromCenterButtonColor(m_centerButtonColor.color));
    for (NWMenuItem *item : qAsConst(m_menuItems))
        fillInvalidButtonColors(item);
}

// Works on copies of the item's colours and writes them back, whether or not they were filled. The
// selected colour comes from the default menu colour, not from the item's own background or the
// menu's primary colour.
void NWMenu::fillInvalidButtonColors(NWMenuItem *item)
{
    if (!item)
        return;
    NWMenuColor background = item->backgroundColor();
    fillIfInvalid(background, UIConstants::defaultMenuColor);
    item->setBackgroundColor(background);
    NWMenuColor selected = item->selectedColor();
    fillIfInvalid(selected, calculateSelectedColor(UIConstants::defaultMenuColor));
    item->setSelectedColor(selected);
}

// The image is changed in place rather than replaced, so there is no old value to pass on; the
// signal is emitted even when the path is the same.
void NWMenu::setDesktopIconIconPath(const QString &path)
{
    m_desktopIcon->setImagePath(path);
    emit desktopIconIconChanged();
}

void NWMenu::setDesktopIconEmbeddedIcon(const QPixmap &pixmap)
{
    m_desktopIcon->setEmbeddedPixmap(pixmap);
    emit desktopIconIconChanged();
}

// The pointer refers to the image held by the desktop icon and is not the caller's to delete.
// Names other than this one are left to the base class.
const NWEmbeddedImage *NWMenu::embeddedImageOfProperty(const QByteArray &name) const
{
    if (name == "desktopIconEmbeddedIcon")
        return &m_desktopIcon->embeddedImage();
    return NWProjectEntity::embeddedImageOfProperty(name);
}

bool NWMenu::setEmbeddedImageOfProperty(const QByteArray &name, const NWEmbeddedImage &image)
{
    if (name != "desktopIconEmbeddedIcon")
        return NWProjectEntity::setEmbeddedImageOfProperty(name, image);
    m_desktopIcon->setEmbeddedImage(image);
    emit desktopIconIconChanged();
    return true;
}

// This keystroke and the persistent one share a signal, so a listener has to read both to learn
// which has changed.
void NWMenu::setInvocationKeystroke(const QString &keystroke)
{
    m_invocationKeystroke = keystroke;
    emit invocationKeystrokeChanged();
}

void NWMenu::setPersistentInvocationKeystroke(const QString &keystroke)
{
    m_persistentInvocationKeystroke = keystroke;
    emit invocationKeystrokeChanged();
}

void NWMenu::setHotCorner(int corner)
{
    m_hotCorner = corner;
    emit hotCornerChanged();
}

void NWMenu::setPositionOffsetX(int x)
{
    m_positionOffsetX = x;
    emit positionOffsetChanged();
}

void NWMenu::setPositionOffsetY(int y)
{
    m_positionOffsetY = y;
    emit positionOffsetChanged();
}

// Stores both coordinates before the one signal. Calling the two single setters instead would
// notify twice, the first time with the new x and the old y.
void NWMenu::setPositionOffset(int x, int y)
{
    m_positionOffsetX = x;
    m_positionOffsetY = y;
    emit positionOffsetChanged();
}

// The bundle identifier of an application given by name, or by path when the
// text holds a directory separator.
static QString appIdentifierForAppNameOrPath(const QString &nameOrPath)
{
    if (nameOrPath.isEmpty())
        return QString();
    if (!nameOrPath.contains(QLatin1Char('/')))
        return applicationIdentifierForAppName(nameOrPath);
    return applicationIdentifierForPath(nameOrPath);
}

// setInvokeWithApp() does not refresh the identifier, so this has to follow a change of the
// application. An empty name clears the identifier.
void NWMenu::updateInvokeWithAppIdentifier()
{
    setInvokeWithAppIdentifier(appIdentifierForAppNameOrPath(m_invokeWithApp));
}

// Covers the desktop icon, not the buttons. On failure the full path joins the caller's set, where
// a file shared by several menus appears once.
bool NWMenu::convertImagesToEmbedded(QSet<QString> &failedFiles)
{
    if (m_desktopIcon->convertImageToEmbedded())
        return true;
    failedFiles.insert(m_desktopIcon->fullImagePath());
    return false;
}

void NWMenu::updateMacroActionPath(const QStringList &oldPath, const QStringList &newPath)
{
    for (NWMenuItem *item : qAsConst(m_menuItems)) {
        if (item)
            item->updateMacroActionPath(oldPath, newPath);
    }
    QStringList moved;
    // `moved` is used only when the helper reports that the path is affected, so an unrelated move
    // leaves the property and its signals untouched.
    if (libraryPathAfterMove(m_desktopIconMacroPath, oldPath, newPath, &moved))
        setDesktopIconMacroPath(moved);
}

// Called for the rename of another menu or of this one, but it changes references only and leaves
// menuName as it is. Names are compared exactly, including case.
void NWMenu::updateMenuName(const QString &oldName, const QString &newName)
{
    for (NWMenuItem *item : qAsConst(m_menuItems)) {
        if (item)
            item->updateMenuName(oldName, newName);
    }
    if (m_positionTargetMenu == oldName)
        setPositionTargetMenu(newName);
    // A menu that may open only beside the renamed one keeps following it.
    if (m_invokesWhenMenuVisibleName == oldName)
        setInvokesWhenMenuVisibleName(newName);
}

NWDataError NWMenu::exportMenu(const QString &path)
{
    return saveObjectToFile(path, this);
}

// The menu returned has no parent and belongs to the caller. On failure the result is null, the
// partly filled menu is deleted and the reason goes to `error`, which may be null.
NWMenu *NWMenu::importMenu(const QString &path, NWDataError *error)
{
    QScopedPointer<NWMenu> menu(new NWMenu);
    // Every menu file the program writes names the menu and holds a button
    // for each place of its layout: a file cut short lacks its last ones.
    const NWDataError result = loadWholeObjectFromFile(path, menu.data(), [&menu](const ItemInFile &holds) {
        if (!holds({QStringLiteral("menuName")}))
            return false;
        const NWMenuItemVector items = menu->menuItems();
        // The constructor has already made eight buttons, so an item in memory does not prove that
        // the file held it; the file is asked for each index as well. A rectangle of 3 by 4 needs
        // the entries 0 to 11. value() yields null past the end of the vector.
        for (int i = 0; i < menu->buttonCount(); ++i) {
            if (!items.value(i) || !holds({QStringLiteral("menuItems"), QString::number(i)}))
                return false;
        }
        return true;
    });
    if (error)
        *error = result;
    return result == NoError ? menu.take() : nullptr;
}

// Names that differ only in case count as equal, so their order after sorting depends on the sort
// used. Neither pointer may be null.
bool NWMenu::compareMenusByName(const NWMenu *a, const NWMenu *b)
{
    return a->menuName().compare(b->menuName(), Qt::CaseInsensitive) < 0;
}

// Positions and remembered locations.

bool NWMenu::positionIndicatesRelativeToDisplay(int code)
{
    return code != PositionAtMouse && code != PositionUnanchored && code != PositionRelativeToMenu;
}

// With two screens, 2 stays 2 and 3 falls back to 1, as do negative values. Zero and values from
// 10000 on pass through unchanged, whatever the number of screens.
int NWMenu::effectivePositionOnDisplay() const
{
    if (m_positionOnDisplay < 0)
        return 1;
    if (m_positionOnDisplay > allScreenGeometry().size() && m_positionOnDisplay < 10000)
        return 1;
    return m_positionOnDisplay;
}

// Computed from the display's present rectangle, so the place stays proportionally the same after
// a change of resolution. The "exists" flag is not consulted; a caller has to check it first,
// since cleared values still yield a point.
QPoint NWMenu::getLastPosition() const
{
    return normalizedCoordinatesToPointInRect(rectOfScreenWithIndex(m_lastPositionDisplay),
                                              QPointF(m_lastPositionX, m_lastPositionY));
}

QPoint NWMenu::getDesktopIconLastPosition() const
{
    return normalizedCoordinatesToPointInRect(rectOfScreenWithIndex(m_desktopIconLastPositionDisplay),
                                              m_desktopIconLastPosition);
}

// A remembered place is worth saving only if the position code refers to a display and remembering
// is on. For a menu that opens at the mouse, for instance, moving it does not mark the project as
// changed.
void NWMenu::markLastPositionChanged(int code, bool remember)
{
    if (!positionIndicatesRelativeToDisplay(code) || !remember)
        return;
    setHasUnsavedInternalChanges();
}

void NWMenu::setLastPosition(const QPoint &point)
{
    const int index = screenIndexContainingPoint(point);
    const QPointF normalized = pointInRectToNormalizedCoordinates(rectOfScreenWithIndex(index), point);
    // The display counts too: the same relative place on another display is a
    // different location.
    if (m_lastPositionExists && index == m_lastPositionDisplay && almostEquals(normalized.x(), m_lastPositionX, 1e-11)
        && almostEquals(normalized.y(), m_lastPositionY, 1e-11))
        return;
    setLastPositionX(normalized.x());
    setLastPositionY(normalized.y());
    setLastPositionDisplay(index);
    // Set after the coordinates and the display, so that whoever reacts to the flag reads a
    // complete position.
    setLastPositionExists(true);
    markLastPositionChanged(m_position, m_rememberLastPosition);
}

// Unlike storing a position, clearing one marks the change whatever the position code and the
// remember setting. Nothing is marked when no position was stored.
void NWMenu::clearLastPosition()
{
    if (!m_lastPositionExists)
        return;
    setLastPositionX(0.0);
    setLastPositionY(0.0);
    setLastPositionDisplay(0);
    setLastPositionExists(false);
    setHasUnsavedInternalChanges();
}

void NWMenu::setDesktopIconLastPosition(const QPoint &point)
{
    const int index = screenIndexContainingPoint(point);
    const QPointF normalized = pointInRectToNormalizedCoordinates(rectOfScreenWithIndex(index), point);
    // No explicit tolerance is needed as above, because QPointF's == already compares
    // approximately.
    if (m_desktopIconLastPositionExists && index == m_desktopIconLastPositionDisplay
        && normalized == m_desktopIconLastPosition)
        return;
    // The argument is a QPointF, which selects the plain property setter and not this QPoint
    // overload.
    setDesktopIconLastPosition(normalized);
    setDesktopIconLastPositionDisplay(index);
    setDesktopIconLastPositionExists(true);
    markLastPositionChanged(m_desktopIconPosition, m_desktopIconRememberLastPosition);
}

void NWMenu::clearDesktopIconLastPosition()
{
    if (!m_desktopIconLastPositionExists)
        return;
    // Has to be a QPointF: a QPoint would select the overload that takes a screen position, which
    // stores it as a new last position.
    setDesktopIconLastPosition(QPointF(0, 0));
    setDesktopIconLastPositionDisplay(0);
    setDesktopIconLastPositionExists(false);
    setHasUnsavedInternalChanges();
}

void NWMenu::getDesktopIconLastPositionRawValues(QPointF &point, bool &exists, int &display) const
{
    point = m_desktopIconLastPosition;
    exists = m_desktopIconLastPositionExists;
    display = m_desktopIconLastPositionDisplay;
}

// Takes values as returned by the getter above, already normalised. Nothing is converted and no
// unsaved change is marked, unlike with the overload for screen points.
void NWMenu::setDesktopIconLastPositionRawValues(const QPointF &point, bool exists, int display)
{
    setDesktopIconLastPosition(point);
    setDesktopIconLastPositionExists(exists);
    setDesktopIconLastPositionDisplay(display);
}

// The flag is set before the signal, so that listeners who ask for the state find it changed.
void NWMenu::setHasUnsavedInternalChanges()
{
    unsavedInternalChanges = true;
    ApplicationManager::get()->signalUnsavedChangesStateChanged();
}

// Returns the top left corner of an icon of the given size. QRect's right() and bottom() are one
// less than origin plus size: on a display of 1920 by 1080 at the origin they are 1919 and 1079,
// so a 64 by 64 icon with code 10 goes to (1855, 1015).
QPoint NWMenu::calculateDesktopIconPositionInDisplayRect(int code, int width, int height, const QRect &display)
{
    const int left = display.left();
    const int top = display.top();
    const int right = display.right();
    const int bottom = display.bottom();
    // The edges are averaged, not the size halved, so a display that does not start at 0 works
    // too: edges 1920 and 3839 give 2879.
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    switch (code) {
    case 2:
        return QPoint(left, cy - height / 2);
    case 3:
        return QPoint(right - width, cy - height / 2);
    case 4:
        return QPoint(cx - width / 2, top);
    case 5:
        return QPoint(cx - width / 2, bottom - height);
    case 7:
        return QPoint(left, top);
    case 8:
        return QPoint(right - width, top);
    case 9:
        return QPoint(left, bottom - height);
    case 10:
        return QPoint(right - width, bottom - height);
    // Codes without a case of their own, 6 among them, centre the icon: (927, 507) in the example
    // above.
    default:
        return QPoint(cx - width / 2, cy - height / 2);
    }
}
