/*
 * Declares a menu button and the sequence type that holds buttons. A button's state can be reached
 * by name through Qt properties and directly through C++ accessors, and both work on the same
 * fields. Properties with a NOTIFY signal are written through virtual setters, while MEMBER
 * properties are written straight to the field and announce nothing. Image functions forward to
 * three holder objects owned by the button, and click behaviour lies in the action objects it
 * points to.
 */
#pragma once

#include "nwdataerror.h"
#include "nwmenucolor.h"
#include "nwmenuitemimage.h"
#include "nwprojectentity.h"
#include "nwserializablestructure.h"

#include <QList>
#include <QPixmap>
#include <QSet>
#include <QVector>

#include <memory>

// NWMenuItemVector names NWMenuItem before that class is defined, so it has to be declared first;
// the other two appear in this header as pointers only.
class NWMacroAction;
class NWMenuItem;
class NWMenuItemAction;

// The buttons of a menu.
class NWMenuItemVector : public NWSerializableSequence<QVector<NWMenuItem *>>
{
    // Q_GADGET gives a class that is not a QObject its own meta-object, which the class info and
    // the invokable method below need.
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QVector<NWMenuItem *>>::NWSerializableSequence;
    // The inherited constructors leave out the default one, which Qt needs to create an empty
    // vector as a metatype.
    NWMenuItemVector() = default;
    virtual ~NWMenuItemVector();
    Q_INVOKABLE bool isSequentialStructure() const override;
};
// Lets the vector be stored in a QVariant; it has to stand outside the class, after its full
// definition.
Q_DECLARE_METATYPE(NWMenuItemVector)

// One button of a menu: label, colours, three images, text settings and the
// actions of its four kinds of click.
class NWMenuItem : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(bool null MEMBER m_null)
    Q_PROPERTY(bool enabled MEMBER m_enabled)
    Q_PROPERTY(QString label MEMBER m_label)
    Q_PROPERTY(NWMenuItemAction *leftClickMacroAction READ leftClickMacroAction WRITE setLeftClickMacroAction NOTIFY leftClickMacroActionChanged)
    Q_PROPERTY(NWMenuItemAction *rightClickMacroAction READ rightClickMacroAction WRITE setRightClickMacroAction NOTIFY rightClickMacroActionChanged)
    Q_PROPERTY(NWMenuItemAction *doubleClickMacroAction READ doubleClickMacroAction WRITE setDoubleClickMacroAction NOTIFY doubleClickMacroActionChanged)
    Q_PROPERTY(NWMenuItemAction *doubleRightClickMacroAction READ doubleRightClickMacroAction WRITE setDoubleRightClickMacroAction NOTIFY doubleRightClickMacroActionChanged)
    Q_PROPERTY(NWMenuColor backgroundColor MEMBER m_backgroundColor)
    Q_PROPERTY(NWMenuColor selectedColor MEMBER m_selectedColor)
    Q_PROPERTY(NWMenuColor textColor MEMBER m_textColor)
    Q_PROPERTY(QString info MEMBER m_info)
    Q_PROPERTY(bool labelNextToIcon MEMBER m_labelNextToIcon)
    Q_PROPERTY(bool submenuIndicator READ submenuIndicator WRITE setSubmenuIndicator NOTIFY submenuIndicatorChanged)
    Q_PROPERTY(int textAlignment READ textAlignment WRITE setTextAlignment NOTIFY textAlignmentChanged)
    Q_PROPERTY(int textSize READ textSize WRITE setTextSize NOTIFY textSizeChanged)
    Q_PROPERTY(bool textSizeDefined READ textSizeDefined WRITE setTextSizeDefined NOTIFY textSizeDefinedChanged)
    Q_PROPERTY(bool backgroundPressedImageEnabled READ backgroundPressedImageEnabled WRITE setBackgroundPressedImageEnabled NOTIFY backgroundPressedImageEnabledChanged)
    Q_PROPERTY(int backgroundImageSizingMethod READ backgroundImageSizingMethod WRITE setBackgroundImageSizingMethod NOTIFY backgroundImageSizingMethodChanged)
    Q_PROPERTY(double backgroundImageSizeAdjustment READ backgroundImageSizeAdjustment WRITE setBackgroundImageSizeAdjustment NOTIFY backgroundImageSizeAdjustmentChanged)
    Q_PROPERTY(QString iconPath READ iconPath WRITE setIconPath)
    Q_PROPERTY(QPixmap embeddedIcon READ embeddedIcon WRITE setEmbeddedIcon)
    Q_PROPERTY(QString backgroundImagePath READ backgroundImagePath WRITE setBackgroundImagePath)
    Q_PROPERTY(QPixmap embeddedBackgroundImage READ embeddedBackgroundImage WRITE setEmbeddedBackgroundImage)
    Q_PROPERTY(QString backgroundPressedImagePath READ backgroundPressedImagePath WRITE setBackgroundPressedImagePath)
    Q_PROPERTY(QPixmap embeddedBackgroundPressedImage READ embeddedBackgroundPressedImage WRITE setEmbeddedBackgroundPressedImage)
public:
    // Q_INVOKABLE on the constructor lets QMetaObject::newInstance create a button from its class
    // information. Without a parent, the caller owns the new button.
    Q_INVOKABLE explicit NWMenuItem(QObject *parent = nullptr);
    ~NWMenuItem() override;

    // True for a new button. This class offers no setter for the flag; it can be changed by
    // writing the null property.
    bool isNull() const { return m_null; }
    bool isEnabled() const { return m_enabled; }
    // The setters from here to setLabelNextToIcon store the value without a signal, so the calling
    // code has to refresh whatever displays the button.
    void setEnabled(bool value) { m_enabled = value; }
    QString label() const { return m_label; }
    void setLabel(const QString &value) { m_label = value; }
    NWMenuColor backgroundColor() const { return m_backgroundColor; }
    // Copies the colour together with its defined flag, so a fallback stays a fallback. A QColor
    // does not convert to NWMenuColor by itself; assign it to one first. The same holds for the
    // two colours below.
    void setBackgroundColor(const NWMenuColor &value) { m_backgroundColor = value; }
    NWMenuColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const NWMenuColor &value) { m_selectedColor = value; }
    NWMenuColor textColor() const { return m_textColor; }
    void setTextColor(const NWMenuColor &value) { m_textColor = value; }
    QString info() const { return m_info; }
    void setInfo(const QString &value) { m_info = value; }
    bool labelNextToIcon() const { return m_labelNextToIcon; }
    void setLabelNextToIcon(bool value) { m_labelNextToIcon = value; }

    // These virtual accessors back the properties, so an override also changes what property
    // access sees. The functions that work on the click actions, such as labelText and isSubmenu,
    // read the fields directly and do not pass through these getters.
    virtual NWMenuItemAction *leftClickMacroAction() const { return m_leftClickMacroAction; }
    virtual void setLeftClickMacroAction(NWMenuItemAction *value);
    virtual NWMenuItemAction *rightClickMacroAction() const { return m_rightClickMacroAction; }
    virtual void setRightClickMacroAction(NWMenuItemAction *value);
    virtual NWMenuItemAction *doubleClickMacroAction() const { return m_doubleClickMacroAction; }
    virtual void setDoubleClickMacroAction(NWMenuItemAction *value);
    virtual NWMenuItemAction *doubleRightClickMacroAction() const { return m_doubleRightClickMacroAction; }
    virtual void setDoubleRightClickMacroAction(NWMenuItemAction *value);
    // Holds only the wish for an indicator. shouldShowSubmenuIndicator combines it with isSubmenu
    // and reads it through this getter, so an override counts there.
    virtual bool submenuIndicator() const { return m_submenuIndicator; }
    virtual void setSubmenuIndicator(bool value);
    virtual int textAlignment() const { return m_textAlignment; }
    virtual void setTextAlignment(int value);
    virtual int textSize() const { return m_textSize; }
    // Leaves the defined flag alone: after setTextSize(20) on a new button the size is 20 and
    // textSizeDefined is still false.
    virtual void setTextSize(int value);
    virtual bool textSizeDefined() const { return m_textSizeDefined; }
    virtual void setTextSizeDefined(bool value);
    virtual bool backgroundPressedImageEnabled() const { return m_backgroundPressedImageEnabled; }
    virtual void setBackgroundPressedImageEnabled(bool value);
    virtual int backgroundImageSizingMethod() const { return m_backgroundImageSizingMethod; }
    virtual void setBackgroundImageSizingMethod(int value);
    virtual double backgroundImageSizeAdjustment() const { return m_backgroundImageSizeAdjustment; }
    virtual void setBackgroundImageSizeAdjustment(double value);

    // The button keeps ownership of its image holders; callers must not delete these pointers or
    // use them after the button is gone.
    NWMenuItemImage *icon() const { return m_icon.get(); }
    NWMenuItemImage *backgroundImage() const { return m_backgroundImage.get(); }
    NWMenuItemImage *backgroundPressedImage() const { return m_backgroundPressedImage.get(); }

    // Path and embedded pixmap are read separately, so an empty path does not mean that there is
    // no icon; displaysDefaultLabel tests both.
    QString iconPath() const { return m_icon->imagePath(); }
    QPixmap embeddedIcon() const { return m_icon->embeddedPixmap(); }
    void setEmbeddedIcon(const QPixmap &pixmap) { m_icon->setEmbeddedPixmap(pixmap); }
    QString backgroundImagePath() const { return m_backgroundImage->imagePath(); }
    QPixmap embeddedBackgroundImage() const { return m_backgroundImage->embeddedPixmap(); }
    void setEmbeddedBackgroundImage(const QPixmap &pixmap) { m_backgroundImage->setEmbeddedPixmap(pixmap); }
    QString backgroundPressedImagePath() const { return m_backgroundPressedImage->imagePath(); }
    QPixmap embeddedBackgroundPressedImage() const { return m_backgroundPressedImage->embeddedPixmap(); }
    void setEmbeddedBackgroundPressedImage(const QPixmap &pixmap) { m_backgroundPressedImage->setEmbeddedPixmap(pixmap); }

    // Keeping the aspect ratio can give a result smaller than the size asked for: 200x100 fitted
    // into 50x50 becomes 50x25.
    QPixmap scaledIcon(const QSize &size) { return m_icon->scaledPixmap(size, Qt::KeepAspectRatio); }
    QPixmap scaledBackgroundImage(const QSize &size) { return m_backgroundImage->scaledPixmap(size, Qt::KeepAspectRatio); }
    QPixmap scaledBackgroundPressedImage(const QSize &size) { return m_backgroundPressedImage->scaledPixmap(size, Qt::KeepAspectRatio); }
    bool usingCustomIcon() const { return m_icon->usingCustomImage(); }
    bool usingCustomBackgroundImage() const { return m_backgroundImage->usingCustomImage(); }
    bool usingCustomBackgroundPressedImage() const { return m_backgroundPressedImage->usingCustomImage(); }
    QPixmap iconPixmap() { return m_icon->asPixmap(); }
    QPixmap backgroundImagePixmap() { return m_backgroundImage->asPixmap(); }
    QPixmap backgroundPressedImagePixmap() { return m_backgroundPressedImage->asPixmap(); }
    QIcon iconAsQIcon() { return m_icon->asIcon(); }
    QIcon backgroundImageAsQIcon() { return m_backgroundImage->asIcon(); }
    QIcon backgroundPressedImageAsQIcon() { return m_backgroundPressedImage->asIcon(); }
    bool hasIcon() const { return m_icon->hasImage(); }
    bool hasBackgroundImage() const { return m_backgroundImage->hasImage(); }
    bool hasBackgroundPressedImage() const { return m_backgroundPressedImage->hasImage(); }
    bool hasEmbeddedIcon() const { return m_icon->isEmbedded(); }
    bool hasEmbeddedBackgroundImage() const { return m_backgroundImage->isEmbedded(); }
    bool hasEmbeddedBackgroundPressedImage() const { return m_backgroundPressedImage->isEmbedded(); }

    QList<NWMenuItemAction *> allMenuItemActions() const;
    QList<NWMacroAction *> allMacroActions() const;

    // The name is that of a pixmap property, such as embeddedIcon, but the image travels as an
    // NWEmbeddedImage and not as a QPixmap. Names this class does not handle get the answer of the
    // base class.
    const NWEmbeddedImage *embeddedImageOfProperty(const QByteArray &name) const override;
    bool setEmbeddedImageOfProperty(const QByteArray &name, const NWEmbeddedImage &image) override;
    bool isSubmenu() const;
    bool shouldShowSubmenuIndicator() const;
    bool isRectangularMenuItem() const;
    bool displaysDefaultLabel() const;
    QString labelText() const;
    QString description() const;

    // Passes the old and new path to each click action that is not null; updateMenuName does the
    // same with menu names.
    void updateMacroActionPath(const QStringList &oldPath, const QStringList &newPath);
    void updateMenuName(const QString &oldName, const QString &newName);
    // Adds to failedFiles without clearing it, so use the return value, not the set, to learn
    // whether this button's images all succeeded.
    bool convertImagesToEmbedded(QSet<QString> &failedFiles);

    NWDataError exportMenuItem(const QString &path);
    // A new button without parent; null with `error` set when the file cannot
    // be read.
    static NWMenuItem *importMenuItem(const QString &path, NWDataError *error = nullptr);

public slots:
    // These are slots, so a signal carrying a QString can be connected straight to them; they also
    // serve as WRITE functions of the path properties.
    void setIconPath(const QString &path) { m_icon->setImagePath(path); }
    void setBackgroundImagePath(const QString &path) { m_backgroundImage->setImagePath(path); }
    void setBackgroundPressedImagePath(const QString &path) { m_backgroundPressedImage->setImagePath(path); }

signals:
    // Signals come in pairs: the one without arguments is the NOTIFY signal of its property, the
    // other carries the old and the new value.
    void leftClickMacroActionChanged();
    // The type is a const reference to a pointer, the same form as const bool & and const int &
    // below, so the setters can hand all these signals to one helper.
    void leftClickMacroActionChangedToValue(NWMenuItemAction *const &oldValue, NWMenuItemAction *const &newValue);
    void rightClickMacroActionChanged();
    void rightClickMacroActionChangedToValue(NWMenuItemAction *const &oldValue, NWMenuItemAction *const &newValue);
    void doubleClickMacroActionChanged();
    void doubleClickMacroActionChangedToValue(NWMenuItemAction *const &oldValue, NWMenuItemAction *const &newValue);
    void doubleRightClickMacroActionChanged();
    void doubleRightClickMacroActionChangedToValue(NWMenuItemAction *const &oldValue,
                                                   NWMenuItemAction *const &newValue);
    void submenuIndicatorChanged();
    void submenuIndicatorChangedToValue(const bool &oldValue, const bool &newValue);
    void textAlignmentChanged();
    void textAlignmentChangedToValue(const int &oldValue, const int &newValue);
    void textSizeChanged();
    void textSizeChangedToValue(const int &oldValue, const int &newValue);
    void textSizeDefinedChanged();
    void textSizeDefinedChangedToValue(const bool &oldValue, const bool &newValue);
    void backgroundPressedImageEnabledChanged();
    void backgroundPressedImageEnabledChangedToValue(const bool &oldValue, const bool &newValue);
    void backgroundImageSizingMethodChanged();
    void backgroundImageSizingMethodChangedToValue(const int &oldValue, const int &newValue);
    void backgroundImageSizeAdjustmentChanged();
    void backgroundImageSizeAdjustmentChangedToValue(const double &oldValue, const double &newValue);

private:
    NWMenuItemImage *imageOfEmbeddedProperty(const QByteArray &name) const;
    bool m_null = true;
    bool m_enabled = true;
    QString m_label;
    // The constructor replaces these nulls with four new actions that are given this button as
    // parent.
    NWMenuItemAction *m_leftClickMacroAction = nullptr;
    NWMenuItemAction *m_rightClickMacroAction = nullptr;
    NWMenuItemAction *m_doubleClickMacroAction = nullptr;
    NWMenuItemAction *m_doubleRightClickMacroAction = nullptr;
    // Starts with an invalid QColor and a false flag, so isDefined is false; m_selectedColor does
    // the same. Only m_textColor gets a fallback in the constructor.
    NWMenuColor m_backgroundColor;
    NWMenuColor m_selectedColor;
    NWMenuColor m_textColor;
    QString m_info;
    bool m_labelNextToIcon = false;
    bool m_submenuIndicator = true;
    int m_textAlignment = 1;
    int m_textSize = 12;
    bool m_textSizeDefined = false;
    bool m_backgroundPressedImageEnabled = false;
    int m_backgroundImageSizingMethod = 0;
    double m_backgroundImageSizeAdjustment = 0.0;
    // The constructor creates all three holders, so the inline accessors above use them without a
    // null test. Members are destroyed before the QObject base, so the holders are gone by the
    // time that base deletes child objects.
    std::unique_ptr<NWMenuItemImage> m_icon;
    std::unique_ptr<NWMenuItemImage> m_backgroundImage;
    std::unique_ptr<NWMenuItemImage> m_backgroundPressedImage;
};
