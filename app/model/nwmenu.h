/*
 * Holds the settings of one on-screen menu and exposes them as Qt properties, so they can be read
 * and written by name through the meta-object as well as through typed accessors. Geometry,
 * opening rules, remembered locations and the desktop icon use virtual setters with change
 * signals, while most colours, the display choice and the hide options are written straight to
 * their members without one. The shape code decides which counts matter, rings and buttons per
 * ring or rows and columns, and those counts determine how many buttons the list needs. Other
 * menus and macros are referred to by name or path, so renames have to be passed in. Remembered
 * locations also have an unsaved-changes flag, which is kept outside the properties.
 */
#pragma once

#include "modeluiconstants.h"
#include "nwdataerror.h"
#include "nwmenucolor.h"
#include "nwmenuitem.h"
#include "nwmenuitemimage.h"
#include "nwprojectentity.h"
#include "nwserializablestructure.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QStringList>

#include <memory>

// The map and its metatype are declared before the class itself. Both handle menus by pointer, so
// this forward declaration is enough for them.
class NWMenu;

// The menus of a project by name.
class NWMenuMap : public NWSerializableMap<NWMenu *>
{
    // Q_GADGET gives the map a meta-object, which Q_CLASSINFO needs to attach its key, without
    // making the map a QObject. A QObject cannot be copied and so could not be held by value in a
    // QVariant.
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableMap<NWMenu *>::NWSerializableMap;
    // The using line above does not bring in the base's default constructor, and generic code that
    // creates a map from its metatype starts from an empty one, so it is declared explicitly.
    NWMenuMap() = default;
    // Declaring the destructor stops the compiler from generating move operations, so moving a
    // NWMenuMap falls back to its copy constructor.
    virtual ~NWMenuMap();
    // Being invokable, this can be asked through the gadget's meta-object by code that has the map
    // only as a type-erased value.
    Q_INVOKABLE bool isSequentialStructure() const override;
};
// Lets a NWMenuMap travel in a QVariant, which is how the property system passes values of custom
// types. It must stay outside any class or namespace and after the complete definition of the map.
Q_DECLARE_METATYPE(NWMenuMap)

// One on-screen menu: its shape (full, half or quarter circle of one or two
// rings, or a rectangular grid), size, colours, buttons, how it is opened,
// where it opens, and its desktop icon.
class NWMenu : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(QString menuName READ menuName WRITE setMenuName NOTIFY menuNameChanged)
    Q_PROPERTY(int menuShape READ menuShape WRITE setMenuShape NOTIFY menuShapeChanged)
    Q_PROPERTY(QColor primaryColor MEMBER m_primaryColor)
    Q_PROPERTY(QColor secondaryColor MEMBER m_secondaryColor)
    Q_PROPERTY(NWMenuColor primarySelectedColor MEMBER m_primarySelectedColor)
    Q_PROPERTY(NWMenuColor secondarySelectedColor MEMBER m_secondarySelectedColor)
    Q_PROPERTY(NWMenuColor submenuButtonColor MEMBER m_submenuButtonColor)
    Q_PROPERTY(int defaultAlpha MEMBER m_defaultAlpha)
    Q_PROPERTY(int position MEMBER m_position)
    Q_PROPERTY(int positionOnDisplay MEMBER m_positionOnDisplay)
    Q_PROPERTY(bool hideOnTouchOutsideMenu MEMBER m_hideOnTouchOutsideMenu)
    Q_PROPERTY(bool hideOnActionPerformed MEMBER m_hideOnActionPerformed)
    Q_PROPERTY(bool submenuShownSeparately MEMBER m_submenuShownSeparately)
    Q_PROPERTY(NWMenuItemVector menuItems MEMBER m_menuItems)
    Q_PROPERTY(QString info MEMBER m_info)
    Q_PROPERTY(bool invokeWhenProjectOpened MEMBER m_invokeWhenProjectOpened)
    Q_PROPERTY(QString invokeWithApp READ invokeWithApp WRITE setInvokeWithApp NOTIFY invokeWithAppChanged)
    Q_PROPERTY(QString invokeWithAppIdentifier READ invokeWithAppIdentifier WRITE setInvokeWithAppIdentifier NOTIFY invokeWithAppIdentifierChanged)
    Q_PROPERTY(bool openAtLaunch READ openAtLaunch WRITE setOpenAtLaunch NOTIFY openAtLaunchChanged)
    Q_PROPERTY(bool closeOnExit READ closeOnExit WRITE setCloseOnExit NOTIFY closeOnExitChanged)
    Q_PROPERTY(bool openWhenActive READ openWhenActive WRITE setOpenWhenActive NOTIFY openWhenActiveChanged)
    Q_PROPERTY(bool closeWhenInactive READ closeWhenInactive WRITE setCloseWhenInactive NOTIFY closeWhenInactiveChanged)
    Q_PROPERTY(bool invokesWhenMenuVisible READ invokesWhenMenuVisible WRITE setInvokesWhenMenuVisible NOTIFY invokesWhenMenuVisibleChanged)
    Q_PROPERTY(QString invokesWhenMenuVisibleName READ invokesWhenMenuVisibleName WRITE setInvokesWhenMenuVisibleName NOTIFY invokesWhenMenuVisibleNameChanged)
    Q_PROPERTY(QColor dividerColor READ dividerColor WRITE setDividerColor NOTIFY dividerColorChanged)
    Q_PROPERTY(NWMenuColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(int textSize READ textSize WRITE setTextSize NOTIFY textSizeChanged)
    Q_PROPERTY(QString positionTargetMenu READ positionTargetMenu WRITE setPositionTargetMenu NOTIFY positionTargetMenuChanged)
    Q_PROPERTY(int positionAnchor READ positionAnchor WRITE setPositionAnchor NOTIFY positionAnchorChanged)
    Q_PROPERTY(int positionTargetMenuAnchor READ positionTargetMenuAnchor WRITE setPositionTargetMenuAnchor NOTIFY positionTargetMenuAnchorChanged)
    Q_PROPERTY(bool positionResizeProportionally READ positionResizeProportionally WRITE setPositionResizeProportionally NOTIFY positionResizeProportionallyChanged)
    Q_PROPERTY(bool rememberLastPosition READ rememberLastPosition WRITE setRememberLastPosition NOTIFY rememberLastPositionChanged)
    Q_PROPERTY(bool closesToDesktopIcon READ closesToDesktopIcon WRITE setClosesToDesktopIcon NOTIFY closesToDesktopIconChanged)
    Q_PROPERTY(int desktopIconSize READ desktopIconSize WRITE setDesktopIconSize NOTIFY desktopIconSizeChanged)
    Q_PROPERTY(QString desktopIconLabel READ desktopIconLabel WRITE setDesktopIconLabel NOTIFY desktopIconLabelChanged)
    Q_PROPERTY(QColor desktopIconColor READ desktopIconColor WRITE setDesktopIconColor NOTIFY desktopIconColorChanged)
    Q_PROPERTY(int desktopIconShowBehavior READ desktopIconShowBehavior WRITE setDesktopIconShowBehavior NOTIFY desktopIconShowBehaviorChanged)
    Q_PROPERTY(int desktopIconPosition READ desktopIconPosition WRITE setDesktopIconPosition NOTIFY desktopIconPositionChanged)
    Q_PROPERTY(int desktopIconDisplay READ desktopIconDisplay WRITE setDesktopIconDisplay NOTIFY desktopIconDisplayChanged)
    Q_PROPERTY(int desktopIconPositionOffsetX READ desktopIconPositionOffsetX WRITE setDesktopIconPositionOffsetX NOTIFY desktopIconPositionOffsetXChanged)
    Q_PROPERTY(int desktopIconPositionOffsetY READ desktopIconPositionOffsetY WRITE setDesktopIconPositionOffsetY NOTIFY desktopIconPositionOffsetYChanged)
    Q_PROPERTY(QString desktopIconShowWithApp READ desktopIconShowWithApp WRITE setDesktopIconShowWithApp NOTIFY desktopIconShowWithAppChanged)
    Q_PROPERTY(QString desktopIconShowWithAppIdentifier READ desktopIconShowWithAppIdentifier WRITE setDesktopIconShowWithAppIdentifier NOTIFY desktopIconShowWithAppIdentifierChanged)
    Q_PROPERTY(QString desktopIconIconPath READ desktopIconIconPath WRITE setDesktopIconIconPath)
    Q_PROPERTY(QPixmap desktopIconEmbeddedIcon READ desktopIconEmbeddedIcon WRITE setDesktopIconEmbeddedIcon)
    Q_PROPERTY(bool desktopIconRunMacroBeforeShowingMenu READ desktopIconRunMacroBeforeShowingMenu WRITE setDesktopIconRunMacroBeforeShowingMenu NOTIFY desktopIconRunMacroBeforeShowingMenuChanged)
    Q_PROPERTY(QStringList desktopIconMacroPath READ desktopIconMacroPath WRITE setDesktopIconMacroPath NOTIFY desktopIconMacroPathChanged)
    Q_PROPERTY(bool desktopIconRememberLastPosition READ desktopIconRememberLastPosition WRITE setDesktopIconRememberLastPosition NOTIFY desktopIconRememberLastPositionChanged)
    Q_PROPERTY(double lastPositionX READ lastPositionX WRITE setLastPositionX NOTIFY lastPositionXChanged)
    Q_PROPERTY(double lastPositionY READ lastPositionY WRITE setLastPositionY NOTIFY lastPositionYChanged)
    Q_PROPERTY(int lastPositionDisplay READ lastPositionDisplay WRITE setLastPositionDisplay NOTIFY lastPositionDisplayChanged)
    Q_PROPERTY(bool lastPositionExists READ lastPositionExists WRITE setLastPositionExists NOTIFY lastPositionExistsChanged)
    Q_PROPERTY(QPointF desktopIconLastPosition READ desktopIconLastPosition WRITE setDesktopIconLastPosition NOTIFY desktopIconLastPositionChanged)
    Q_PROPERTY(bool desktopIconLastPositionExists READ desktopIconLastPositionExists WRITE setDesktopIconLastPositionExists NOTIFY desktopIconLastPositionExistsChanged)
    Q_PROPERTY(int desktopIconLastPositionDisplay READ desktopIconLastPositionDisplay WRITE setDesktopIconLastPositionDisplay NOTIFY desktopIconLastPositionDisplayChanged)
    Q_PROPERTY(int diameter READ diameter WRITE setDiameter NOTIFY diameterChanged)
    Q_PROPERTY(NWMenuColor centerButtonColor MEMBER m_centerButtonColor)
    Q_PROPERTY(NWMenuColor centerButtonSelectedColor MEMBER m_centerButtonSelectedColor)
    Q_PROPERTY(int numRings READ numRings WRITE setNumberOfRings NOTIFY numRingsChanged)
    Q_PROPERTY(int buttonsPerRing READ buttonsPerRing WRITE setButtonsPerRing NOTIFY buttonsPerRingChanged)
    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(QString invocationKeystroke READ getInvocationKeystroke WRITE setInvocationKeystroke)
    Q_PROPERTY(QString persistentInvocationKeystroke READ getPersistentInvocationKeystroke WRITE setPersistentInvocationKeystroke)
    Q_PROPERTY(int hotCorner READ getHotCorner WRITE setHotCorner)
    Q_PROPERTY(int positionOffsetX READ getPositionOffsetX WRITE setPositionOffsetX)
    Q_PROPERTY(int positionOffsetY READ getPositionOffsetY WRITE setPositionOffsetY)
public:
    // Shapes are stored and passed as plain int, and only two codes have names here. For the half
    // and quarter circles use isHalfCircleMenu() and isQuarterCircleMenu() instead of comparing
    // numbers. The explicit values matter because menuShape is an int property: renumbering would
    // change the meaning of values already stored.
    enum Shape {
        FullCircleShape = 0,
        RectangularShape = 9,
    };
    // Named values of the int held in m_position. The numbering has gaps, so do not treat the
    // codes as a continuous range or loop over them; positionIndicatesRelativeToDisplay() is the
    // test for whether a code refers to a display.
    enum PositionCode {
        PositionAtMouse = 0,
        PositionUnanchored = 1,
        PositionCenter = 6,
        PositionRelativeToMenu = 11,
    };
    // Bounds of the button counts; counts from files are clamped to them.
    static constexpr int maximumNumberOfRings = 2;
    // Together with the ring limit this allows at most 2 * 8 = 16 places on the rings. A
    // particular shape can have narrower bounds, which getMinAndMaxButtonsPerRingForShape()
    // reports.
    static constexpr int maximumButtonsPerRing = 8;
    // Applies to rows and columns separately, so the largest grid is 64 * 64 = 4096 buttons.
    static constexpr int maximumRowsOrColumns = 64;

    // Both constructors are invokable so that a menu can be created through
    // QMetaObject::newInstance(). They are explicit so that a bare parent pointer or a name never
    // turns into a menu by implicit conversion.
    Q_INVOKABLE explicit NWMenu(QObject *parent = nullptr);
    Q_INVOKABLE explicit NWMenu(const QString &name, QObject *parent = nullptr);
    ~NWMenu() override;

    // The accessors from here to height() are virtual, so a subclass can replace them. The inline
    // getters return the member as it is, and the matching setters are where signals belong, so
    // code that assigns a member directly bypasses the listeners.
    virtual QString menuName() const { return m_menuName; }
    virtual void setMenuName(const QString & value);
    virtual int menuShape() const { return m_menuShape; }
    virtual void setMenuShape(int value);
    virtual QString invokeWithApp() const { return m_invokeWithApp; }
    virtual void setInvokeWithApp(const QString & value);
    // Kept apart from invokeWithApp(): hasValidAppInvocationIdentifier() looks at this string
    // alone, so a menu with an application set but an empty identifier does not count as having a
    // valid one.
    virtual QString invokeWithAppIdentifier() const { return m_invokeWithAppIdentifier; }
    virtual void setInvokeWithAppIdentifier(const QString & value);
    virtual bool openAtLaunch() const { return m_openAtLaunch; }
    virtual void setOpenAtLaunch(bool value);
    virtual bool closeOnExit() const { return m_closeOnExit; }
    virtual void setCloseOnExit(bool value);
    virtual bool openWhenActive() const { return m_openWhenActive; }
    virtual void setOpenWhenActive(bool value);
    virtual bool closeWhenInactive() const { return m_closeWhenInactive; }
    virtual void setCloseWhenInactive(bool value);
    virtual bool invokesWhenMenuVisible() const { return m_invokesWhenMenuVisible; }
    virtual void setInvokesWhenMenuVisible(bool value);
    virtual QString invokesWhenMenuVisibleName() const { return m_invokesWhenMenuVisibleName; }
    virtual void setInvokesWhenMenuVisibleName(const QString & value);
    virtual QColor dividerColor() const { return m_dividerColor; }
    virtual void setDividerColor(const QColor & value);
    virtual NWMenuColor textColor() const { return m_textColor; }
    virtual void setTextColor(const NWMenuColor & value);
    virtual int textSize() const { return m_textSize; }
    virtual void setTextSize(int value);
    virtual QString positionTargetMenu() const { return m_positionTargetMenu; }
    virtual void setPositionTargetMenu(const QString & value);
    virtual int positionAnchor() const { return m_positionAnchor; }
    virtual void setPositionAnchor(int value);
    virtual int positionTargetMenuAnchor() const { return m_positionTargetMenuAnchor; }
    virtual void setPositionTargetMenuAnchor(int value);
    virtual bool positionResizeProportionally() const { return m_positionResizeProportionally; }
    virtual void setPositionResizeProportionally(bool value);
    virtual bool rememberLastPosition() const { return m_rememberLastPosition; }
    virtual void setRememberLastPosition(bool value);
    virtual bool closesToDesktopIcon() const { return m_closesToDesktopIcon; }
    virtual void setClosesToDesktopIcon(bool value);
    virtual int desktopIconSize() const { return m_desktopIconSize; }
    virtual void setDesktopIconSize(int value);
    virtual QString desktopIconLabel() const { return m_desktopIconLabel; }
    virtual void setDesktopIconLabel(const QString & value);
    virtual QColor desktopIconColor() const { return m_desktopIconColor; }
    virtual void setDesktopIconColor(const QColor & value);
    virtual int desktopIconShowBehavior() const { return m_desktopIconShowBehavior; }
    virtual void setDesktopIconShowBehavior(int value);
    virtual int desktopIconPosition() const { return m_desktopIconPosition; }
    virtual void setDesktopIconPosition(int value);
    virtual int desktopIconDisplay() const { return m_desktopIconDisplay; }
    virtual void setDesktopIconDisplay(int value);
    virtual int desktopIconPositionOffsetX() const { return m_desktopIconPositionOffsetX; }
    virtual void setDesktopIconPositionOffsetX(int value);
    virtual int desktopIconPositionOffsetY() const { return m_desktopIconPositionOffsetY; }
    virtual void setDesktopIconPositionOffsetY(int value);
    virtual QString desktopIconShowWithApp() const { return m_desktopIconShowWithApp; }
    virtual void setDesktopIconShowWithApp(const QString & value);
    virtual QString desktopIconShowWithAppIdentifier() const { return m_desktopIconShowWithAppIdentifier; }
    virtual void setDesktopIconShowWithAppIdentifier(const QString & value);
    virtual bool desktopIconRunMacroBeforeShowingMenu() const { return m_desktopIconRunMacroBeforeShowingMenu; }
    virtual void setDesktopIconRunMacroBeforeShowingMenu(bool value);
    virtual QStringList desktopIconMacroPath() const { return m_desktopIconMacroPath; }
    virtual void setDesktopIconMacroPath(const QStringList & value);
    virtual bool desktopIconRememberLastPosition() const { return m_desktopIconRememberLastPosition; }
    virtual void setDesktopIconRememberLastPosition(bool value);
    // A remembered menu location is spread over four properties: x, y, display and an exists flag.
    // Read the flag first, since 0, 0 is both the initial value and a legitimate location.
    virtual double lastPositionX() const { return m_lastPositionX; }
    virtual void setLastPositionX(double value);
    virtual double lastPositionY() const { return m_lastPositionY; }
    virtual void setLastPositionY(double value);
    virtual int lastPositionDisplay() const { return m_lastPositionDisplay; }
    virtual void setLastPositionDisplay(int value);
    virtual bool lastPositionExists() const { return m_lastPositionExists; }
    virtual void setLastPositionExists(bool value);
    // The icon's location differs from the menu's in that both coordinates sit in one QPointF, so
    // they are read and written as a unit. The exists flag and the display remain separate values.
    virtual QPointF desktopIconLastPosition() const { return m_desktopIconLastPosition; }
    virtual void setDesktopIconLastPosition(const QPointF & value);
    virtual bool desktopIconLastPositionExists() const { return m_desktopIconLastPositionExists; }
    virtual void setDesktopIconLastPositionExists(bool value);
    virtual int desktopIconLastPositionDisplay() const { return m_desktopIconLastPositionDisplay; }
    virtual void setDesktopIconLastPositionDisplay(int value);
    virtual int diameter() const { return m_diameter; }
    virtual void setDiameter(int value);
    // The setters for rings, buttons per ring, rows and columns are declared among the public
    // slots below, and the one for this value is called setNumberOfRings().
    virtual int numRings() const { return m_numRings; }
    virtual int buttonsPerRing() const { return m_buttonsPerRing; }
    virtual int rows() const { return m_rows; }
    virtual int columns() const { return m_columns; }
    virtual int width() const { return m_width; }
    virtual void setWidth(int value);
    virtual int height() const { return m_height; }
    virtual void setHeight(int value);

    // The setters from here to invokeWhenProjectOpened() only assign: they neither compare, check
    // ranges nor emit a signal. The matching properties are MEMBER properties without NOTIFY, so a
    // write by name is just as silent, and whoever changes one of these values has to refresh the
    // views that depend on it.
    QColor primaryColor() const { return m_primaryColor; }
    void setPrimaryColor(const QColor &value) { m_primaryColor = value; }
    QColor secondaryColor() const { return m_secondaryColor; }
    void setSecondaryColor(const QColor &value) { m_secondaryColor = value; }
    NWMenuColor primarySelectedColor() const { return m_primarySelectedColor; }
    void setPrimarySelectedColor(const NWMenuColor &value) { m_primarySelectedColor = value; }
    NWMenuColor secondarySelectedColor() const { return m_secondarySelectedColor; }
    void setSecondarySelectedColor(const NWMenuColor &value) { m_secondarySelectedColor = value; }
    NWMenuColor submenuButtonColor() const { return m_submenuButtonColor; }
    void setSubmenuButtonColor(const NWMenuColor &value) { m_submenuButtonColor = value; }
    NWMenuColor centerButtonColor() const { return m_centerButtonColor; }
    void setCenterButtonColor(const NWMenuColor &value) { m_centerButtonColor = value; }
    NWMenuColor centerButtonSelectedColor() const { return m_centerButtonSelectedColor; }
    void setCenterButtonSelectedColor(const NWMenuColor &value) { m_centerButtonSelectedColor = value; }
    int defaultAlpha() const { return m_defaultAlpha; }
    // The value is stored unchecked. QColor expects alpha from 0 (transparent) to 255 (opaque), so
    // callers must stay in that range.
    void setDefaultAlpha(int value) { m_defaultAlpha = value; }
    int position() const { return m_position; }
    void setPosition(int value) { m_position = value; }
    int positionOnDisplay() const { return m_positionOnDisplay; }
    void setPositionOnDisplay(int value) { m_positionOnDisplay = value; }
    bool hideOnTouchOutsideMenu() const { return m_hideOnTouchOutsideMenu; }
    void setHideOnTouchOutsideMenu(bool value) { m_hideOnTouchOutsideMenu = value; }
    bool hideOnActionPerformed() const { return m_hideOnActionPerformed; }
    void setHideOnActionPerformed(bool value) { m_hideOnActionPerformed = value; }
    bool submenuShownSeparately() const { return m_submenuShownSeparately; }
    void setSubmenuShownSeparately(bool value) { m_submenuShownSeparately = value; }
    // The list is returned by value. To change the menu's own list use setMenuItem() or
    // resizeMenuItems() rather than editing the result.
    NWMenuItemVector menuItems() const { return m_menuItems; }
    QString info() const { return m_info; }
    void setInfo(const QString &value) { m_info = value; }
    bool invokeWhenProjectOpened() const { return m_invokeWhenProjectOpened; }
    void setInvokeWhenProjectOpened(bool value) { m_invokeWhenProjectOpened = value; }

    // Dereferences m_desktopIcon without a null test, as desktopIconEmbeddedIcon() and
    // hasDesktopIconIcon() do. The image object must therefore exist from construction on; a menu
    // without an icon is expressed by an object whose hasImage() is false, not by a null pointer.
    QString desktopIconIconPath() const { return m_desktopIcon->imagePath(); }
    void setDesktopIconIconPath(const QString &path);
    QPixmap desktopIconEmbeddedIcon() const { return m_desktopIcon->embeddedPixmap(); }
    void setDesktopIconEmbeddedIcon(const QPixmap &pixmap);
    // The menu keeps ownership. Callers must not delete the pointer, and it becomes invalid when
    // the menu is destroyed.
    NWMenuItemImage *desktopIconImage() const { return m_desktopIcon.get(); }
    QString getInvocationKeystroke() const { return m_invocationKeystroke; }
    QString getPersistentInvocationKeystroke() const { return m_persistentInvocationKeystroke; }
    int getHotCorner() const { return m_hotCorner; }
    int getPositionOffsetX() const { return m_positionOffsetX; }
    int getPositionOffsetY() const { return m_positionOffsetY; }

    // Takes no counts, unlike buttonCountWith(), which is const and gets them as arguments. That
    // makes it possible to ask how many buttons a planned layout would have before any member
    // changes or any signal goes out.
    int buttonCount() const;
    // The buttons the menu shows with these counts, for its shape.
    int buttonCountWith(int rings, int buttonsPerRing, int rows, int columns) const;
    // A new button under the menu, with the fallback colours of the menu's
    // own new buttons, not yet in its list.
    NWMenuItem *createMenuItem();
    // Takes the wanted length as an argument, whereas updateNumberOfButtons() takes none and has
    // only the menu's own state to work from.
    void resizeMenuItems(int n);
    void updateNumberOfButtons();
    // The bounds come back through the first two reference parameters and the shape is the last
    // argument. All three are int, so a swapped order would compile without complaint.
    static void getMinAndMaxButtonsPerRingForShape(int &min, int &max, int shape);
    // This and the next two tests are static and take shape codes, so they can judge a shape that
    // has not been set yet, for example the old and new values when a menu changes shape.
    static bool isHalfCircleMenu(int shape);
    static bool isQuarterCircleMenu(int shape);
    static bool differentFundamentalMenuShapes(int a, int b);

    // The colour calculations are static and map one colour to another, so they can run before a
    // menu exists and depend on no menu's settings. Storing a result is up to the caller.
    static QColor calculateSubmenuColor(const QColor &color);
    static QColor calculateSelectedColor(const QColor &color);
    static QColor calculateCenterButtonColor(const QColor &color);
    static QColor calculateCenterButtonSelectedColor(const QColor &color);
    static QColor calculateCenterButtonSelectedColorFromCenterButtonColor(const QColor &color);
    // Works on this menu's own colours. A default-constructed QColor is invalid, which keeps a
    // colour that was never set distinguishable from a deliberate black.
    void calculateInvalidColors();

    void updateInvokeWithAppIdentifier();
    // Valid here means no more than not empty; the content of the identifier is not examined.
    bool hasValidAppInvocationIdentifier() const { return !m_invokeWithAppIdentifier.isEmpty(); }
    bool hasDesktopIconIcon() const { return m_desktopIcon->hasImage(); }

    // The name is that of a property, which lets code that walks the properties generically reach
    // the image behind one of them. Together with the setter below it overrides the hooks of
    // NWProjectEntity.
    const NWEmbeddedImage *embeddedImageOfProperty(const QByteArray &name) const override;
    bool setEmbeddedImageOfProperty(const QByteArray &name, const NWEmbeddedImage &image) override;
    // Failing files are gathered in the caller's set, so one set can be passed through several
    // menus. Because it is a set, a file that fails for three images is still listed once.
    bool convertImagesToEmbedded(QSet<QString> &failedFiles);
    // Macros are referenced by path, not by pointer, as in m_desktopIconMacroPath. When a macro
    // moves or is renamed, its old and new paths have to be passed in here, or the stored path
    // would keep naming the old place.
    void updateMacroActionPath(const QStringList &oldPath, const QStringList &newPath);
    // Concerns references to menus by name, such as m_positionTargetMenu and
    // m_invokesWhenMenuVisibleName. Setting the name of the renamed menu itself is the job of
    // setMenuName(), so a rename within a project involves both.
    void updateMenuName(const QString &oldName, const QString &newName);

    NWDataError exportMenu(const QString &path);
    // A new menu without parent; null with `error` set when the file cannot be
    // read.
    static NWMenu *importMenu(const QString &path, NWDataError *error = nullptr);
    // Has the form std::sort expects for a list of menu pointers. Such a comparison must return
    // false for two equal names, otherwise sorting has undefined behaviour.
    static bool compareMenusByName(const NWMenu *a, const NWMenu *b);

    // Positions and remembered locations.
    static bool positionIndicatesRelativeToDisplay(int code);
    // Applies the static test to the stored code. Use the static function directly for a code that
    // this menu does not hold yet.
    bool isPositionedRelativeToDisplay() const { return positionIndicatesRelativeToDisplay(m_position); }
    // May differ from positionOnDisplay(), which returns the stored number untouched. Use the
    // stored number for editing and saving and this one for placing the menu.
    int effectivePositionOnDisplay() const;
    // The coordinates are kept as double but returned here as whole numbers, so a stored x of 10.5
    // cannot come back exactly. Check hasLastPosition() before relying on the result.
    QPoint getLastPosition() const;
    bool hasLastPosition() const { return m_lastPositionExists; }
    QPoint getDesktopIconLastPosition() const;
    bool desktopIconHasLastPosition() const { return m_desktopIconLastPositionExists; }
    // Hands out the stored point, flag and display together, without rounding to a QPoint. With
    // the setter below, a caller can take a snapshot and later put back exactly the same three
    // values.
    void getDesktopIconLastPositionRawValues(QPointF &point, bool &exists, int &display) const;
    void setDesktopIconLastPositionRawValues(const QPointF &point, bool exists, int display);
    // Takes no argument and so can only raise the flag; lowering it is left to
    // clearUnsavedInternalChanges(). The flag is not a Q_PROPERTY, which keeps it out of anything
    // that goes through the properties.
    void setHasUnsavedInternalChanges();
    bool anyUnsavedInternalChanges() const { return unsavedInternalChanges; }
    // Only the project clears the flag, after loading and saving.
    void clearUnsavedInternalChanges() { unsavedInternalChanges = false; }
    // Static, with the icon's size and the display rectangle passed in, so it works without a menu
    // or a real screen. The rectangle of a second monitor need not start at 0, 0, and
    // QRect::right() is left + width - 1: left 1920 and width 1920 give 3839, not 3840.
    static QPoint calculateDesktopIconPositionInDisplayRect(int code, int width, int height, const QRect &display);

public slots:
    // The four count setters are slots so that input widgets can be connected to them directly.
    // Counts affect the number of buttons, which listeners learn from numberOfButtonsChanged().
    virtual void setNumberOfRings(int value);
    virtual void setButtonsPerRing(int value);
    virtual void setRows(int value);
    virtual void setColumns(int value);
    void setInvocationKeystroke(const QString &keystroke);
    // A second keystroke stored independently of the first. There is no separate signal for it;
    // invocationKeystrokeChanged() is the only keystroke signal of the class.
    void setPersistentInvocationKeystroke(const QString &keystroke);
    void setMenuItem(int index, NWMenuItem *item);
    void setHotCorner(int corner);
    void setPositionOffsetX(int x);
    void setPositionOffsetY(int y);
    // Sets both offsets in one call. positionOffsetChanged() covers the pair and carries no
    // values, so a listener reads both offsets afresh.
    void setPositionOffset(int x, int y);
    // Takes whole coordinates although the members are double, and has no display parameter. Code
    // that already knows x, y, display and flag separately can use the individual property
    // setters.
    void setLastPosition(const QPoint &point);
    void clearLastPosition();
    void setDesktopIconLastPosition(const QPoint &point);
    void clearDesktopIconLastPosition();

signals:
    // Most properties have a pair of signals. The plain one serves as NOTIFY for the property
    // system, and the ChangedToValue one also carries the old and new values for listeners that
    // need both.
    void menuNameChanged();
    // The old name is what a listener needs to find an entry that is still filed under it, as in a
    // map of menus by name. After the change the menu can no longer supply it.
    void menuNameChangedToValue(const QString &oldValue, const QString &newValue);
    void menuShapeChanged();
    void menuShapeChangedToValue(const int &oldValue, const int &newValue);
    void invokeWithAppChanged();
    void invokeWithAppChangedToValue(const QString &oldValue, const QString &newValue);
    void invokeWithAppIdentifierChanged();
    void invokeWithAppIdentifierChangedToValue(const QString &oldValue, const QString &newValue);
    void openAtLaunchChanged();
    void openAtLaunchChangedToValue(const bool &oldValue, const bool &newValue);
    void closeOnExitChanged();
    void closeOnExitChangedToValue(const bool &oldValue, const bool &newValue);
    void openWhenActiveChanged();
    void openWhenActiveChangedToValue(const bool &oldValue, const bool &newValue);
    void closeWhenInactiveChanged();
    void closeWhenInactiveChangedToValue(const bool &oldValue, const bool &newValue);
    void invokesWhenMenuVisibleChanged();
    void invokesWhenMenuVisibleChangedToValue(const bool &oldValue, const bool &newValue);
    void invokesWhenMenuVisibleNameChanged();
    void invokesWhenMenuVisibleNameChangedToValue(const QString &oldValue, const QString &newValue);
    void dividerColorChanged();
    void dividerColorChangedToValue(const QColor &oldValue, const QColor &newValue);
    void textColorChanged();
    void textColorChangedToValue(const NWMenuColor &oldValue, const NWMenuColor &newValue);
    void textSizeChanged();
    void textSizeChangedToValue(const int &oldValue, const int &newValue);
    void positionTargetMenuChanged();
    void positionTargetMenuChangedToValue(const QString &oldValue, const QString &newValue);
    void positionAnchorChanged();
    void positionAnchorChangedToValue(const int &oldValue, const int &newValue);
    void positionTargetMenuAnchorChanged();
    void positionTargetMenuAnchorChangedToValue(const int &oldValue, const int &newValue);
    void positionResizeProportionallyChanged();
    void positionResizeProportionallyChangedToValue(const bool &oldValue, const bool &newValue);
    void rememberLastPositionChanged();
    void rememberLastPositionChangedToValue(const bool &oldValue, const bool &newValue);
    void closesToDesktopIconChanged();
    void closesToDesktopIconChangedToValue(const bool &oldValue, const bool &newValue);
    void desktopIconSizeChanged();
    void desktopIconSizeChangedToValue(const int &oldValue, const int &newValue);
    void desktopIconLabelChanged();
    void desktopIconLabelChangedToValue(const QString &oldValue, const QString &newValue);
    void desktopIconColorChanged();
    void desktopIconColorChangedToValue(const QColor &oldValue, const QColor &newValue);
    void desktopIconShowBehaviorChanged();
    void desktopIconShowBehaviorChangedToValue(const int &oldValue, const int &newValue);
    void desktopIconPositionChanged();
    void desktopIconPositionChangedToValue(const int &oldValue, const int &newValue);
    void desktopIconDisplayChanged();
    void desktopIconDisplayChangedToValue(const int &oldValue, const int &newValue);
    void desktopIconPositionOffsetXChanged();
    void desktopIconPositionOffsetXChangedToValue(const int &oldValue, const int &newValue);
    void desktopIconPositionOffsetYChanged();
    void desktopIconPositionOffsetYChangedToValue(const int &oldValue, const int &newValue);
    void desktopIconShowWithAppChanged();
    void desktopIconShowWithAppChangedToValue(const QString &oldValue, const QString &newValue);
    void desktopIconShowWithAppIdentifierChanged();
    void desktopIconShowWithAppIdentifierChangedToValue(const QString &oldValue, const QString &newValue);
    void desktopIconRunMacroBeforeShowingMenuChanged();
    void desktopIconRunMacroBeforeShowingMenuChangedToValue(const bool &oldValue, const bool &newValue);
    void desktopIconMacroPathChanged();
    void desktopIconMacroPathChangedToValue(const QStringList &oldValue, const QStringList &newValue);
    void desktopIconRememberLastPositionChanged();
    void desktopIconRememberLastPositionChangedToValue(const bool &oldValue, const bool &newValue);
    void diameterChanged();
    void diameterChangedToValue(const int &oldValue, const int &newValue);
    void numRingsChanged();
    // The const int & parameters are part of the type setButtonCountProperty() expects for its
    // last argument. Changing them to plain int here, or in the signals for buttons per ring, rows
    // or columns, would stop those signals from being passed to it.
    void numRingsChangedToValue(const int &oldValue, const int &newValue);
    void buttonsPerRingChanged();
    void buttonsPerRingChangedToValue(const int &oldValue, const int &newValue);
    void rowsChanged();
    void rowsChangedToValue(const int &oldValue, const int &newValue);
    void columnsChanged();
    void columnsChangedToValue(const int &oldValue, const int &newValue);
    void widthChanged();
    void widthChangedToValue(const int &oldValue, const int &newValue);
    void heightChanged();
    void heightChangedToValue(const int &oldValue, const int &newValue);
    void invocationKeystrokeChanged();
    void hotCornerChanged();
    // Carries no count; listeners ask buttonCount() for the current one.
    void numberOfButtonsChanged();
    void positionOffsetChanged();
    void desktopIconIconChanged();
    // One signal for both events, without arguments. A listener tells a new location from a
    // cleared one by calling hasLastPosition(); the icon's signal below pairs with
    // desktopIconHasLastPosition() in the same way.
    void lastPositionCreatedOrReset();
    void desktopIconLastPositionCreatedOrReset();

    // These signals report single parts of a remembered location. A listener that reacts to x
    // alone may still see the previous y or display, so it should not treat one such signal as a
    // complete move.
    void lastPositionXChanged();
    void lastPositionXChangedToValue(const double &oldValue, const double &newValue);
    void lastPositionYChanged();
    void lastPositionYChangedToValue(const double &oldValue, const double &newValue);
    void lastPositionDisplayChanged();
    void lastPositionDisplayChangedToValue(const int &oldValue, const int &newValue);
    void lastPositionExistsChanged();
    void lastPositionExistsChangedToValue(const bool &oldValue, const bool &newValue);
    void desktopIconLastPositionChanged();
    void desktopIconLastPositionChangedToValue(const QPointF &oldValue, const QPointF &newValue);
    void desktopIconLastPositionExistsChanged();
    void desktopIconLastPositionExistsChangedToValue(const bool &oldValue, const bool &newValue);
    void desktopIconLastPositionDisplayChanged();
    void desktopIconLastPositionDisplayChangedToValue(const int &oldValue, const int &newValue);

private:
    // The plain members get their defaults from the initialisers below, but m_desktopIcon has none
    // and would stay null unless construction creates it. Keeping common setup in one function
    // prevents the two constructors from drifting apart.
    void initialize();
    // Receives the member by reference and both signals as member pointers, so one body can serve
    // rings, buttons per ring, rows and columns with the same clamping. The caller passes the
    // matching limit, for example maximumRowsOrColumns for rows.
    void setButtonCountProperty(int &member, int value, int maximum, void (NWMenu::*changed)(),
                                void (NWMenu::*changedToValue)(const int &, const int &));
    // Code and flag are parameters because two such pairs exist: m_position with
    // m_rememberLastPosition for the menu, and m_desktopIconPosition with
    // m_desktopIconRememberLastPosition for the icon.
    void markLastPositionChanged(int code, bool remember);
    // Static, so it sees the button alone and none of the menu's colours.
    static void fillInvalidButtonColors(NWMenuItem *item);

    QString m_menuName;
    // Equals FullCircleShape, so a new menu starts as a full circle and uses the ring counts
    // below; the grid counts keep their defaults until the shape calls for them.
    int m_menuShape = 0;
    QString m_invokeWithApp;
    QString m_invokeWithAppIdentifier;
    bool m_openAtLaunch = false;
    bool m_closeOnExit = false;
    bool m_openWhenActive = true;
    bool m_closeWhenInactive = true;
    bool m_invokesWhenMenuVisible = false;
    // Holds a menu's name rather than a pointer. It survives the deletion of that menu, so a
    // lookup by this name has to cope with finding nothing.
    QString m_invokesWhenMenuVisibleName;
    QColor m_dividerColor = UIConstants::defaultDividerColor;
    NWMenuColor m_textColor;
    int m_textSize = 12;
    QString m_positionTargetMenu;
    int m_positionAnchor = 4;
    int m_positionTargetMenuAnchor = 4;
    bool m_positionResizeProportionally = true;
    bool m_rememberLastPosition = false;
    bool m_closesToDesktopIcon = false;
    int m_desktopIconSize = 48;
    QString m_desktopIconLabel;
    QColor m_desktopIconColor = QColor(Qt::gray);
    int m_desktopIconShowBehavior = 0;
    int m_desktopIconPosition = 11;
    int m_desktopIconDisplay = 0;
    int m_desktopIconPositionOffsetX = 0;
    int m_desktopIconPositionOffsetY = 0;
    QString m_desktopIconShowWithApp;
    QString m_desktopIconShowWithAppIdentifier;
    bool m_desktopIconRunMacroBeforeShowingMenu = false;
    QStringList m_desktopIconMacroPath;
    bool m_desktopIconRememberLastPosition = false;
    double m_lastPositionX = 0.0;
    double m_lastPositionY = 0.0;
    int m_lastPositionDisplay = 0;
    // The only mark of a remembered location. Clearing the coordinates without clearing this flag
    // would turn 0, 0 into a remembered spot.
    bool m_lastPositionExists = false;
    QPointF m_desktopIconLastPosition;
    bool m_desktopIconLastPositionExists = false;
    int m_desktopIconLastPositionDisplay = 0;
    int m_diameter = 400;
    // One ring of eight buttons, which already uses the full maximumButtonsPerRing.
    int m_numRings = 1;
    int m_buttonsPerRing = 8;
    // A new grid is 2 by 2, which gives four cells.
    int m_rows = 2;
    int m_columns = 2;
    int m_width = 150;
    int m_height = 150;
    // Left without an initialiser and therefore invalid until something sets it, unlike the
    // divider and desktop icon colours, which start with usable values.
    QColor m_primaryColor;
    QColor m_secondaryColor;
    NWMenuColor m_primarySelectedColor;
    NWMenuColor m_secondarySelectedColor;
    NWMenuColor m_submenuButtonColor;
    int m_defaultAlpha = 255;
    // Equals PositionAtMouse, so a new menu opens at the mouse pointer unless another code is set.
    int m_position = 0;
    int m_positionOnDisplay = 0;
    bool m_hideOnTouchOutsideMenu = true;
    bool m_hideOnActionPerformed = true;
    bool m_submenuShownSeparately = false;
    NWMenuItemVector m_menuItems;
    QString m_info;
    bool m_invokeWhenProjectOpened = false;
    NWMenuColor m_centerButtonColor;
    NWMenuColor m_centerButtonSelectedColor;
    QString m_invocationKeystroke;
    QString m_persistentInvocationKeystroke;
    int m_hotCorner = 0;
    int m_positionOffsetX = 0;
    int m_positionOffsetY = 0;
    // The menu is the sole owner and the image is destroyed with it. Replace the picture through
    // the setters instead of resetting this pointer, because desktopIconImage() may have handed
    // the raw pointer to others.
    std::unique_ptr<NWMenuItemImage> m_desktopIcon;
    // Starts false, so a freshly built menu reports nothing to save until
    // setHasUnsavedInternalChanges() is called.
    bool unsavedInternalChanges = false;
};
