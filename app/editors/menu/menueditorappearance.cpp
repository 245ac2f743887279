// How menus and buttons look: the menu's colours and text size (the
// Appearance page) and the selected button's enabled state, label, colours,
// text, icon and background images (the Label and Appearance boxes). Colour
// swatches edit live while their dialog is open and record one step when a
// colour is chosen.

#include "qmenueditorwindow.h"

#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "methodaction.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwproject.h"
#include "propertyaction.h"
#include "qcolorbutton.h"
#include "qmenueditorwindowform.h"
#include "qmenuinteractivewidget.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomundodoublespinbox.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedcustomundospinbox.h"
#include "qtimagebrowserdialog.h"
#include "uiutilities.h"
#include "updatepauser.h"

#include <QCheckBox>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <iterator>

namespace {

// These masks name the parts of the editor's state that go with a step. Steps on the menu carry
// the current menu and the settings page; steps on a button carry the menu, the selected button
// and the click kind, but no settings page.
constexpr int menuSettingsState = QMenuEditorWindow::CurrentMenuState | QMenuEditorWindow::SettingsPageState;
constexpr int buttonEditState = QMenuEditorWindow::CurrentMenuState | QMenuEditorWindow::SelectedButtonState
    | QMenuEditorWindow::ClickKindState;
constexpr int rectangularShape = NWMenu::RectangularShape;

// One colour of a menu or a button: its swatch, the check box that says
// whether the colour is the object's own (none for colours that always are),
// the property and the labels of its steps.
struct ColorRow
{
    // A pointer to a member and not to a widget: the tables are constant and shared, while each
    // window has its own form. The widget is reached with ui.get()->*row.swatch.
    QColorButton *Ui_QMenuEditorWindow::*swatch;
    // Null also tells the type of the property: a row without a check box holds a plain QColor, a
    // row with one holds an NWMenuColor. colorChangedLive() and refreshMenuColor() choose how to
    // read and write by this pointer alone, so it must agree with the property's declared type.
    QCheckBox *Ui_QMenuEditorWindow::*checkBox;
    // Looked up by name at run time, so the compiler does not notice a misspelling.
    const char *property;
    // Labels are stored untranslated and pass through tr() when a step is made; the context in
    // QT_TRANSLATE_NOOP must therefore stay the class name.
    const char *finalizedLabel;
    // Null where there is no check box, as nothing can be toggled there.
    const char *toggleLabel;
    // The image buttons are painted in this colour.
    bool paintsImageButtons;
};

using Ui = Ui_QMenuEditorWindow;

// The values are indexes into menuColorRows, so both must keep the same order. DividerRow, for
// example, is 7 and has to meet the eighth entry, "dividerColor".
enum MenuColorRow {
    OuterRow,
    InnerRow,
    OuterSelectedRow,
    InnerSelectedRow,
    CenterRow,
    CenterSelectedRow,
    SubmenuRow,
    DividerRow,
    TextRow,
};

// Outer, inner and divider colour are the rows without a check box: a menu always has these
// itself. The outer, inner and submenu colours are marked as painting the image buttons, so
// changing one of them also restyles those buttons.
const ColorRow menuColorRows[] = {
    {&Ui::menuColorOuterRingButton, nullptr, "primaryColor", QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Outer Colour"), nullptr, true},
    {&Ui::menuColorInnerRingButton, nullptr, "secondaryColor", QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Inner Colour"), nullptr, true},
    {&Ui::menuColorOuterRingSelectedButton, &Ui::menuColorOuterRingSelectedCheckBox, "primarySelectedColor",
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Outer Selected Colour"), QT_TRANSLATE_NOOP("QMenuEditorWindow", "Toggle Outer Ring Selected Colour"), false},
    {&Ui::menuColorInnerRingSelectedButton, &Ui::menuColorInnerRingSelectedCheckBox, "secondarySelectedColor",
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Inner Selected Colour"), QT_TRANSLATE_NOOP("QMenuEditorWindow", "Toggle Inner Ring Selected Colour"), false},
    {&Ui::menuColorCenterButton, &Ui::menuColorCenterCheckBox, "centerButtonColor", QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Center Colour"),
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Toggle Center Colour"), false},
    {&Ui::menuColorCenterSelectedButton, &Ui::menuColorCenterSelectedCheckBox, "centerButtonSelectedColor",
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Center Selected "), QT_TRANSLATE_NOOP("QMenuEditorWindow", "Toggle Center Selected Colour"), false},
    {&Ui::menuColorSubmenuButton, &Ui::menuColorSubmenuCheckBox, "submenuButtonColor",
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Submenu Colour"), QT_TRANSLATE_NOOP("QMenuEditorWindow", "Toggle Submenu Colour"), true},
    {&Ui::menuColorDividerButton, nullptr, "dividerColor", QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Divider Colour"), nullptr, false},
    {&Ui::menuColorTextButton, &Ui::menuColorTextCheckBox, "textColor", QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Menu Text Colour"),
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Toggle Menu Text Colour"), false},
};

// Indexes into buttonColorRows, in the same order as its entries.
enum ButtonColorRow { BackgroundRow, SelectedRow, ButtonTextRow };

// Each row here has a check box, and refreshButtonAppearance() relies on it: it uses the pointer
// without a null test, unlike the loops over the menu's rows.
const ColorRow buttonColorRows[] = {
    {&Ui::buttonAppearanceColorButton, &Ui::buttonAppearanceColorCheckBox, "backgroundColor",
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Button Colour"), QT_TRANSLATE_NOOP("QMenuEditorWindow", "Toggle Button Colour"), true},
    {&Ui::buttonAppearanceSelectedColorButton, &Ui::buttonAppearanceSelectedColorCheckBox, "selectedColor",
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Button Selected Colour"), QT_TRANSLATE_NOOP("QMenuEditorWindow", "Toggle Button Selected Colour"), false},
    {&Ui::buttonAppearanceTextColorButton, &Ui::buttonAppearanceTextColorCheckBox, "textColor",
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Button Text Colour"), QT_TRANSLATE_NOOP("QMenuEditorWindow", "Toggle Button Text Colour"), false},
};

// One image of a button and its browser.
struct ImageRow
{
    QPushButton *Ui_QMenuEditorWindow::*button;
    // A Qt resource path where the browser starts; the two background rows share one folder.
    const char *folder;
    const char *blankEntry;
    const char *title;
    QSize cellSize;
    // Name of the method that stores a path. chooseButtonImage() hands it to the step twice, once
    // for doing and once for undoing.
    const char *setter;
    // Name of the pixmap property for an image kept in the button itself, which is emptied when a
    // path is chosen.
    const char *embeddedProperty;
    QString (NWMenuItem::*path)() const;
    bool (NWMenuItem::*embedded)() const;
    // Unlike the two getters above, this one is not const, so it can only be called on a button
    // that may be modified.
    QIcon (NWMenuItem::*icon)();
    const char *label;
};

// Indexes into imageRows; chooseButtonImage() receives them as a plain int.
enum ImageKind { IconImage, BackgroundImage, BackgroundPressedImage };

const ImageRow imageRows[] = {
    {&Ui::buttonAppearanceIconButton, ":/icons/icons", QT_TRANSLATE_NOOP("QMenuEditorWindow", " [No icon] "), QT_TRANSLATE_NOOP("QMenuEditorWindow", "Icon Selector"),
     QSize(96, 80), "setIconPath", "embeddedIcon", &NWMenuItem::iconPath, &NWMenuItem::hasEmbeddedIcon,
     &NWMenuItem::iconAsQIcon, QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Button Icon")},
    {&Ui::buttonAppearanceBackgroundButton, ":/buttonBackgrounds", QT_TRANSLATE_NOOP("QMenuEditorWindow", " [No background] "),
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Background Selector"), QSize(160, 128), "setBackgroundImagePath", "embeddedBackgroundImage",
     &NWMenuItem::backgroundImagePath, &NWMenuItem::hasEmbeddedBackgroundImage, &NWMenuItem::backgroundImageAsQIcon,
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Button Background Image")},
    {&Ui::buttonAppearanceBackgroundPressedButton, ":/buttonBackgrounds", QT_TRANSLATE_NOOP("QMenuEditorWindow", " [No background] "),
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Background (Pressed) Selector"), QSize(160, 128), "setBackgroundPressedImagePath",
     "embeddedBackgroundPressedImage", &NWMenuItem::backgroundPressedImagePath,
     &NWMenuItem::hasEmbeddedBackgroundPressedImage, &NWMenuItem::backgroundPressedImageAsQIcon,
     QT_TRANSLATE_NOOP("QMenuEditorWindow", "Edit Button Background Pressed Image")},
};

// The row is not checked against the table, and its meaning depends on the side: 2 is
// OuterSelectedRow for the menu but ButtonTextRow for a button. Side and row must therefore always
// be passed on together.
const ColorRow &colorRow(QMenuEditorWindow::ColorSide side, int row)
{
    return side == QMenuEditorWindow::MenuColors ? menuColorRows[row] : buttonColorRows[row];
}

// A property that cannot be read as NWMenuColor gives a default-constructed value and no error, so
// use this only for rows that have a check box.
NWMenuColor menuColorOf(const QObject *object, const char *property)
{
    return object->property(property).value<NWMenuColor>();
}

// Shows a value from the model without the widget announcing it as a change. Callers name both
// template arguments, since the widgets are subclasses while the setter belongs to the Qt base
// class, and the two would not deduce to one type.
template<class Widget, class Value>
void showValue(Widget *widget, void (Widget::*setter)(Value), Value value)
{
    // Handlers of valueChanged do not run either, so whatever they keep up to date must be done by
    // the caller. The former blocking state returns at the end of the function.
    const QSignalBlocker blocker(widget);
    (widget->*setter)(value);
}

} // namespace

// ---- The colour rows of both sides ----

namespace {

// The step's action for a colour chosen for `property` of `object` and shown
// live until now: a colour that may be left to the menu keeps whether it is
// the object's own.
PropertyAction *colorChoiceAction(QObject *object, const char *property, const QColor &oldColor,
                                  const QColor &newColor)
{
    // The type found in the property decides the form of the step, so this works for any colour
    // property and needs no ColorRow.
    const QVariant current = object->property(property);
    // A plain QColor has no flag to keep, so the two colours go into the step as they are.
    if (current.userType() != qMetaTypeId<NWMenuColor>())
        return new PropertyAction(object, property, newColor, oldColor);
    // Both values start from the current one and so share its flag; only the colour differs. The
    // old colour has to come from the caller: if red was dragged to blue, the property already
    // holds blue, and reading it here would make a step from blue to blue that undoes nothing.
    NWMenuColor newValue = current.value<NWMenuColor>();
    newValue.color = newColor;
    NWMenuColor oldValue = current.value<NWMenuColor>();
    oldValue.color = oldColor;
    return new PropertyAction(object, property, QVariant::fromValue(newValue), QVariant::fromValue(oldValue));
}

} // namespace

// Meant to run once, when the form's widgets exist; a second run would connect each swatch twice.
void QMenuEditorWindow::setupColorSwatches()
{
    for (ColorSide side : {MenuColors, ButtonColors}) {
        // Taken from the tables themselves, so a new row is connected without a change here.
        const int rows = side == MenuColors ? int(std::size(menuColorRows)) : int(std::size(buttonColorRows));
        for (int row = 0; row < rows; ++row) {
            QColorButton *swatch = ui.get()->*colorRow(side, row).swatch;
            // Side and row are captured by value, because the loop variables are gone when the
            // dialog opens. The object to edit is looked up at that moment, not now.
            connect(swatch, &QColorButton::dialogAboutToShow, this,
                    [this, side, row] { beginLiveColorEdit(side, row); });
            // Only the cancelled dialog needs this connection; for a chosen colour,
            // colorFinalized() ends the live edit itself.
            connect(swatch, &QColorButton::canceled, this, &QMenuEditorWindow::endLiveColorEdit);
        }
    }
}

void QMenuEditorWindow::beginLiveColorEdit(ColorSide side, int row)
{
    // Clears what an earlier edit may have left, so that the lookup on the next line finds the
    // object now shown.
    liveColorEdit = LiveColorEdit();
    // Must come before side and row are set. With those already in place colorTarget() would take
    // the edit as running and return its own target, which is still null.
    liveColorEdit.target = colorTarget(side, row);
    liveColorEdit.side = side;
    liveColorEdit.row = row;
    // Held weakly, so an open colour dialog does not keep a closed project alive; users must go
    // through toStrongRef() or openProjectOf().
    liveColorEdit.project = currentProject();
    // Taken while the edited object is still the one shown. When the colour is chosen, the editor
    // may already show another menu or button.
    liveColorEdit.state = getUiState(side == MenuColors ? menuSettingsState : buttonEditState);
}

// A dialog that edited an object no longer shown leaves its colour on the
// swatch: the swatches show the editor's objects again.
void QMenuEditorWindow::endLiveColorEdit()
{
    // A row below zero means no live edit is recorded. Otherwise the edit was elsewhere if either
    // the object or the project differs from the one shown now, which includes an object destroyed
    // meanwhile while another is shown.
    const bool editedElsewhere = liveColorEdit.row >= 0
        && (liveColorEdit.target.data() != (liveColorEdit.side == MenuColors ? static_cast<QObject *>(currentMenu.data())
                                                                             : currentMenuItem())
            || liveColorEdit.project.toStrongRef() != currentProject());
    // Saved before the reset on the next line wipes it.
    const ColorSide side = liveColorEdit.side;
    // Cleared before the refresh, so that colorTarget() already answers with the shown objects
    // while the swatches are being set.
    liveColorEdit = LiveColorEdit();
    if (!editedElsewhere)
        return;
    if (side == MenuColors)
        refreshMenuColor();
    else
        refreshButtonSettings();
}

// While a dialog is open, its row stays tied to the object it was opened for: opened on menu A, it
// goes on colouring A after menu B is shown. Other rows follow the current selection. The result
// is null when the object is gone or nothing is selected.
QObject *QMenuEditorWindow::colorTarget(ColorSide side, int row) const
{
    if (liveColorEdit.row == row && liveColorEdit.side == side)
        return liveColorEdit.target;
    // The cast gives both branches of the conditional a common type.
    return side == MenuColors ? static_cast<QObject *>(currentMenu.data()) : currentMenuItem();
}

// While the colour dialog is open its colour goes straight into the model,
// so that the preview and the open menu follow; the step comes when the
// colour is chosen.
void QMenuEditorWindow::colorChangedLive(ColorSide side, int row)
{
    const ColorRow &entry = colorRow(side, row);
    QObject *target = colorTarget(side, row);
    if (!target)
        return;
    // The signal brings no colour, so it is read back from the swatch.
    const QColor color = (ui.get()->*entry.swatch)->color();
    // The check box marks an NWMenuColor property. The whole value is read and written back, so
    // the flag for the object's own colour survives.
    if (entry.checkBox) {
        NWMenuColor value = menuColorOf(target, entry.property);
        value.color = color;
        // Set directly and not through an action: dragging in the dialog would otherwise leave an
        // undo step for each colour passed on the way.
        target->setProperty(entry.property, QVariant::fromValue(value));
    } else {
        target->setProperty(entry.property, color);
    }
    // Must come before the image buttons are restyled, because their colour is asked from the
    // preview.
    refreshMenuPreviewAndWindow();
    if (entry.paintsImageButtons)
        updateButtonIconBackgroundColor();
}

// The step goes to the project of the object the dialog edited, also when
// another project became active meanwhile; nothing when that object went.
void QMenuEditorWindow::colorFinalized(ColorSide side, int row, const QColor &oldColor, const QColor &newColor)
{
    const ColorRow &entry = colorRow(side, row);
    const int state = side == MenuColors ? menuSettingsState : buttonEditState;
    // True when the dialog now closing is the recorded one. If not, the shown object, the current
    // project and an empty state are used instead.
    const bool live = liveColorEdit.row == row && liveColorEdit.side == side;
    // Target, project and state are copied out here because endLiveColorEdit() clears the record
    // they come from. The QPointer turns null if the object should go during the refresh that call
    // may start.
    const QPointer<QObject> target = colorTarget(side, row);
    // A project that can no longer be found gives null, and the test below then drops the step.
    const NWProjectSharedPtr project = live ? openProjectOf(liveColorEdit.project) : currentProject();
    const UIState shownState = live ? liveColorEdit.state : UIState();
    endLiveColorEdit();
    if (!target || !project)
        return;
    // Uses the manager of the edited project and not actionManager(), so the step lands in the
    // history of the object it changes. The old colour is handed over because live editing has
    // already overwritten it in the model.
    actionManagers->managerForProject(project.data())
        ->executeAction(colorChoiceAction(target, entry.property, oldColor, newColor), tr(entry.finalizedLabel),
                        getUIStateRetrieverForProject(project, state, shownState));
    refreshMenuPreviewAndWindow();
    if (entry.paintsImageButtons)
        updateButtonIconBackgroundColor();
}

// The check box says whether the colour is the object's own; its colour is
// kept either way, so that checking again brings it back.
void QMenuEditorWindow::colorDefinedToggled(ColorSide side, int row, bool checked)
{
    const ColorRow &entry = colorRow(side, row);
    // Takes the shown object and not colorTarget(): the check box concerns what is on screen, even
    // while a colour dialog is open for another object.
    QObject *target = side == MenuColors ? static_cast<QObject *>(currentMenu.data()) : currentMenuItem();
    if (!target)
        return;
    // Reads the full value so that only the flag changes and the colour goes into the step
    // unaltered.
    NWMenuColor value = menuColorOf(target, entry.property);
    value.defined = checked;
    executePropertyStep(target, side == MenuColors ? menuSettingsState : buttonEditState, tr(entry.toggleLabel),
                        {{entry.property, QVariant::fromValue(value)}});
    (ui.get()->*entry.swatch)->setEnabled(checked);
    refreshMenuPreviewAndWindow();
    if (entry.paintsImageButtons)
        updateButtonIconBackgroundColor();
}

// A way to record a colour step for any object and property, with label and retriever supplied by
// the caller. The step goes to the active project's history, so the object should belong to that
// project.
void QMenuEditorWindow::setRadialMenuColorProperty(QObject *object, const char *propertyName, const QString &label,
                                                   const UIStateRetriever &retriever, QColor oldColor,
                                                   QColor newColor)
{
    if (!object)
        return;
    // QObject::property() answers an unknown name with just an invalid value, and setProperty()
    // would add a dynamic property, so neither would reveal a misspelling. Only declared
    // properties pass this test.
    if (object->metaObject()->indexOfProperty(propertyName) < 0) {
        qWarning() << "Error: tried to set non-existent color property:" << propertyName;
        return;
    }
    actionManager()->executeAction(colorChoiceAction(object, propertyName, oldColor, newColor), label, retriever);
    refreshMenuPreviewAndWindow();
}

// ---- The menu's colours ----

void QMenuEditorWindow::refreshMenuColor()
{
    // Lives until the function returns, so it also covers the early return for a missing menu.
    UpdatePauser pauser(this);
    // Without a menu both flags are false, and the page is laid out as for a round menu with one
    // ring: inner controls hidden, centre controls shown.
    const bool rectangular = currentMenu && currentMenu->menuShape() == rectangularShape;
    // The number of rings counts only for menus that are not rectangular; a rectangular one has
    // its two colours whatever numRings() says.
    const bool twoRings = currentMenu && !rectangular && currentMenu->numRings() == 2;
    // The label beside a check box is found through the box's "label" property. If that is not set
    // the result is null, hence the tests in the two loops below.
    const auto labelOf = [](QCheckBox *box) { return box->property("label").value<QLabel *>(); };
    const QList<QWidget *> innerControls = {ui->menuColorInnerRingLabel, ui->menuColorInnerRingButton,
                                            ui->menuColorInnerRingSelectedButton,
                                            ui->menuColorInnerRingSelectedCheckBox,
                                            labelOf(ui->menuColorInnerRingSelectedCheckBox)};
    const QList<QWidget *> centreControls = {ui->menuColorCenterCheckBox, ui->menuColorCenterButton,
                                             ui->menuColorCenterSelectedCheckBox, ui->menuColorCenterSelectedButton,
                                             labelOf(ui->menuColorCenterCheckBox)};
    if (rectangular) {
        ui->menuColorOuterRingLabel->setText(tr("Primary colour:"));
        ui->menuColorInnerRingLabel->setText(tr("Secondary colour:"));
    } else if (twoRings) {
        ui->menuColorOuterRingLabel->setText(tr("Outer colour:"));
        ui->menuColorInnerRingLabel->setText(tr("Inner colour:"));
    } else {
        // The inner label keeps its old text, as it is hidden just below.
        ui->menuColorOuterRingLabel->setText(tr("Colour:"));
    }
    // A rectangular menu with one ring shows the inner controls, a round one with two rings does
    // too, and a round one with one ring hides them.
    for (QWidget *widget : innerControls) {
        if (widget)
            widget->setVisible(rectangular || twoRings);
    }
    // The centre colours are offered only for menus that are not rectangular.
    for (QWidget *widget : centreControls) {
        if (widget)
            widget->setVisible(!rectangular);
    }

    // With no menu only the check boxes are cleared; the swatches keep the colour they last
    // showed.
    if (!currentMenu) {
        for (const ColorRow &row : menuColorRows) {
            if (row.checkBox)
                (ui.get()->*row.checkBox)->setChecked(false);
        }
        return;
    }
    for (const ColorRow &row : menuColorRows) {
        QColorButton *swatch = ui.get()->*row.swatch;
        if (!row.checkBox) {
            // These colours are always the menu's own, so the swatch's enabled state is left
            // alone.
            swatch->setColor(currentMenu->property(row.property).value<QColor>());
            continue;
        }
        const NWMenuColor color = menuColorOf(currentMenu, row.property);
        // The stored colour is shown even when it is not in use, so the user sees what checking
        // the box would bring back.
        swatch->setColor(color.color);
        // Follows the same rule as colorDefinedToggled(): a swatch can be used only while its box
        // is checked.
        swatch->setEnabled(color.isDefined());
        (ui.get()->*row.checkBox)->setChecked(color.isDefined());
    }
    showValue<QSpinBox, int>(ui->menuColorTextSizeSpinBox, &QSpinBox::setValue, currentMenu->textSize());
    refreshMenuPreviewAndWindow();
}

// The slots from here on only fix side and row. Their names have the form
// QMetaObject::connectSlotsByName() matches, with the widget's name in the middle; renaming a
// swatch alone would lose such a connection without a compile error.
void QMenuEditorWindow::on_menuColorOuterRingButton_colorChanged() { colorChangedLive(MenuColors, OuterRow); }
void QMenuEditorWindow::on_menuColorInnerRingButton_colorChanged() { colorChangedLive(MenuColors, InnerRow); }
void QMenuEditorWindow::on_menuColorOuterRingSelectedButton_colorChanged()
{
    colorChangedLive(MenuColors, OuterSelectedRow);
}
void QMenuEditorWindow::on_menuColorInnerRingSelectedButton_colorChanged()
{
    colorChangedLive(MenuColors, InnerSelectedRow);
}
void QMenuEditorWindow::on_menuColorCenterButton_colorChanged() { colorChangedLive(MenuColors, CenterRow); }
void QMenuEditorWindow::on_menuColorCenterSelectedButton_colorChanged()
{
    colorChangedLive(MenuColors, CenterSelectedRow);
}
void QMenuEditorWindow::on_menuColorSubmenuButton_colorChanged() { colorChangedLive(MenuColors, SubmenuRow); }
void QMenuEditorWindow::on_menuColorDividerButton_colorChanged() { colorChangedLive(MenuColors, DividerRow); }
void QMenuEditorWindow::on_menuColorTextButton_colorChanged() { colorChangedLive(MenuColors, TextRow); }

// The old colour must be the one from before the dialog opened, since the property already holds
// the colour shown last.
void QMenuEditorWindow::on_menuColorOuterRingButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(MenuColors, OuterRow, oldColor, newColor);
}
void QMenuEditorWindow::on_menuColorInnerRingButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(MenuColors, InnerRow, oldColor, newColor);
}
void QMenuEditorWindow::on_menuColorOuterRingSelectedButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(MenuColors, OuterSelectedRow, oldColor, newColor);
}
void QMenuEditorWindow::on_menuColorInnerRingSelectedButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(MenuColors, InnerSelectedRow, oldColor, newColor);
}
void QMenuEditorWindow::on_menuColorCenterButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(MenuColors, CenterRow, oldColor, newColor);
}
void QMenuEditorWindow::on_menuColorCenterSelectedButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(MenuColors, CenterSelectedRow, oldColor, newColor);
}
void QMenuEditorWindow::on_menuColorSubmenuButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(MenuColors, SubmenuRow, oldColor, newColor);
}
void QMenuEditorWindow::on_menuColorDividerButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(MenuColors, DividerRow, oldColor, newColor);
}
void QMenuEditorWindow::on_menuColorTextButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(MenuColors, TextRow, oldColor, newColor);
}

// These answer clicked and not toggled. QCheckBox::setChecked() does not emit clicked, so
// refreshing the page from the model records no steps.
void QMenuEditorWindow::on_menuColorOuterRingSelectedCheckBox_clicked(bool checked)
{
    colorDefinedToggled(MenuColors, OuterSelectedRow, checked);
}
void QMenuEditorWindow::on_menuColorInnerRingSelectedCheckBox_clicked(bool checked)
{
    colorDefinedToggled(MenuColors, InnerSelectedRow, checked);
}
void QMenuEditorWindow::on_menuColorCenterCheckBox_clicked(bool checked)
{
    colorDefinedToggled(MenuColors, CenterRow, checked);
}
void QMenuEditorWindow::on_menuColorCenterSelectedCheckBox_clicked(bool checked)
{
    colorDefinedToggled(MenuColors, CenterSelectedRow, checked);
}
void QMenuEditorWindow::on_menuColorSubmenuCheckBox_clicked(bool checked)
{
    colorDefinedToggled(MenuColors, SubmenuRow, checked);
}
void QMenuEditorWindow::on_menuColorTextCheckBox_clicked(bool checked)
{
    colorDefinedToggled(MenuColors, TextRow, checked);
}

void QMenuEditorWindow::on_menuColorTextSizeSpinBox_editUpdated(int oldValue, int newValue)
{
    // The new value goes before the old one here, the reverse of the slot's own parameters. Both
    // are ints, so the compiler would not notice a swap. When the edit is refused, the preview is
    // left as it is.
    if (executeOpenEndedPropertyEdit(currentMenu, menuSettingsState, "textSize", newValue, oldValue,
                                     tr("Edit Menu Text Size"), ui->menuColorTextSizeSpinBox))
        refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_menuColorTextSizeSpinBox_editingFinished()
{
    // Closes the step that the updates above kept open, so that the next edit gets one of its own.
    closeOpenEndedAction();
}

// ---- The button's look ----

void QMenuEditorWindow::refreshButtonAppearanceLabel()
{
    NWMenuItem *item = currentMenuItem();
    // Leaves the field untouched when there is no button; refreshButtonAppearance() empties it in
    // that case.
    if (!item)
        return;
    ui->buttonAppearanceLabelLineEdit->setText(item->label());
    // Qt shows a placeholder only while the field is empty, so a typed label always hides this
    // hint.
    ui->buttonAppearanceLabelLineEdit->setPlaceholderText(item->displaysDefaultLabel() ? tr("Use left click action name")
                                                                                       : QString());
}

void QMenuEditorWindow::updateButtonIconBackgroundColor()
{
    if (!currentMenu)
        return;
    // Asked from the preview and not from the button, so the image buttons get the colour the
    // preview paints, whichever object supplies it. The preview must be up to date before this is
    // called.
    const QColor color =
        ui->menuPreviewWidget->getButtonColor(ui->menuPreviewWidget->selectedButtonIndex(), false);
    const QString sheet = iconButtonStyleSheetForColor(color);
    for (const ImageRow &row : imageRows)
        (ui.get()->*row.button)->setStyleSheet(sheet);
}

void QMenuEditorWindow::refreshButtonImageIcons()
{
    // Without a button each image button gets an empty icon, which removes the picture of the one
    // shown before.
    NWMenuItem *item = currentMenuItem();
    for (const ImageRow &row : imageRows)
        (ui.get()->*row.button)->setIcon(item ? (item->*row.icon)() : QIcon());
}

void QMenuEditorWindow::refreshButtonAppearance(bool readOnly, bool canEdit)
{
    UpdatePauser pauser(this);
    NWMenuItem *item = currentMenuItem();
    QDoubleSpinBox *adjustment = ui->buttonAppearanceBackgroundSizeAdjustmentSpinBox;
    // Controls that make sense only in a rectangular menu; they are hidden for other shapes and
    // when no button is selected.
    const QList<QWidget *> gridOnly = {ui->buttonAppearanceLabelNextToIconCheckBox,
                                       ui->buttonAppearanceTextAlignmentLabel,
                                       ui->buttonAppearanceTextAlignmentComboBox};
    // Comes before the test for a button because it deals with a missing one itself.
    refreshButtonImageIcons();
    if (!item) {
        ui->buttonAppearanceEnabledCheckBox->setChecked(false);
        ui->buttonAppearanceLabelLineEdit->setText(QString());
        ui->buttonAppearanceLabelLineEdit->setPlaceholderText(QString());
        for (const ColorRow &row : buttonColorRows)
            (ui.get()->*row.checkBox)->setChecked(false);
        ui->buttonAppearanceTextSizeCheckBox->setChecked(false);
        // A neutral size for the empty page; no button is involved, and with signals blocked
        // nothing is recorded.
        showValue<QSpinBox, int>(ui->buttonAppearanceTextSizeSpinBox, &QSpinBox::setValue, 12);
        for (QWidget *widget : gridOnly)
            widget->setVisible(false);
        ui->buttonAppearanceSubmenuIndicatorCheckBox->setVisible(false);
        ui->buttonAppearanceBackgroundPressedCheckBox->setChecked(false);
        // Index -1 leaves the combo box with no entry chosen.
        showValue<QComboBox, int>(ui->buttonAppearanceBackgroundSizeComboBox, &QComboBox::setCurrentIndex, -1);
        showValue<QDoubleSpinBox, double>(adjustment, &QDoubleSpinBox::setValue, 0.0);
        // Passes false whatever the caller said, as there is no button to edit.
        updateEnabledStateOfButtonSettings(readOnly, false);
        return;
    }
    // Reads the menu without a null test: a current button is taken to imply a current menu.
    const bool rectangular = currentMenu->menuShape() == rectangularShape;
    // The background image controls are shown for rectangular menus only. The branch without a
    // button does not touch their visibility, so they stay as the last button left them.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui->buttonAppearanceBackgroundLabel, ui->buttonAppearanceBackgroundButton,
             ui->buttonAppearanceBackgroundPressedCheckBox, ui->buttonAppearanceBackgroundPressedButton,
             ui->buttonAppearanceBackgroundSizeLabel, ui->buttonAppearanceBackgroundSizeComboBox, adjustment})
        widget->setVisible(rectangular);
    refreshButtonAppearanceLabel();
    updateButtonIconBackgroundColor();
    ui->buttonAppearanceBackgroundPressedCheckBox->setChecked(item->backgroundPressedImageEnabled());
    // The sizing method is used directly as the index of the entry, and the activated slot stores
    // the index back. The order of the entries must therefore match the method's numbers.
    showValue<QComboBox, int>(ui->buttonAppearanceBackgroundSizeComboBox, &QComboBox::setCurrentIndex,
                              item->backgroundImageSizingMethod());
    showValue<QDoubleSpinBox, double>(adjustment, &QDoubleSpinBox::setValue, item->backgroundImageSizeAdjustment());
    // Called by hand because showValue() blocks valueChanged, which otherwise sets the sign.
    // Without this the prefix of the previous button would remain, such as "+" in front of a
    // negative value.
    on_buttonAppearanceBackgroundSizeAdjustmentSpinBox_valueChanged(adjustment->value());
    for (const ColorRow &row : buttonColorRows) {
        const NWMenuColor color = menuColorOf(item, row.property);
        (ui.get()->*row.checkBox)->setChecked(color.isDefined());
        (ui.get()->*row.swatch)->setColor(color.color);
    }
    // The size is shown even when the button does not use its own; the check box tells which case
    // applies.
    ui->buttonAppearanceTextSizeCheckBox->setChecked(item->textSizeDefined());
    showValue<QSpinBox, int>(ui->buttonAppearanceTextSizeSpinBox, &QSpinBox::setValue, item->textSize());
    for (QWidget *widget : gridOnly)
        widget->setVisible(rectangular);
    // For other shapes these controls have just been hidden, so their contents are not brought up
    // to date.
    if (rectangular) {
        ui->buttonAppearanceLabelNextToIconCheckBox->setChecked(item->labelNextToIcon());
        showValue<QComboBox, int>(ui->buttonAppearanceTextAlignmentComboBox, &QComboBox::setCurrentIndex,
                                  item->textAlignment());
    }
    ui->buttonAppearanceSubmenuIndicatorCheckBox->setVisible(true);
    // Checked only when both hold: a button that is no submenu appears unchecked even if its
    // indicator flag is set.
    ui->buttonAppearanceSubmenuIndicatorCheckBox->setChecked(item->isSubmenu() && item->submenuIndicator());
    // Done last and with the caller's flags, so enabling is decided after all values have been
    // filled in.
    updateEnabledStateOfButtonSettings(readOnly, canEdit);
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonAppearanceEnabledCheckBox_clicked(bool checked)
{
    executeButtonStep(tr("Edit Button Enabled"), {{"enabled", checked}});
    // Refreshes all of the button's settings, where most neighbouring slots only redraw the
    // preview.
    refreshButtonSettings();
}

void QMenuEditorWindow::on_buttonAppearanceLabelLineEdit_editUpdated(const QString &oldText,
                                                                     const QString &currentText)
{
    // New text comes before old text, the reverse of the slot's parameters, and both are strings.
    // A refused edit leaves the preview and the combo box alone.
    if (!executeOpenEndedPropertyEdit(currentMenuItem(), buttonEditState, "label", currentText, oldText,
                                      tr("Edit Button Label"), ui->buttonAppearanceLabelLineEdit))
        return;
    refreshMenuPreviewAndWindow();
    // The button's entry in the combo box follows the typing as well, not only the finished label.
    refreshButtonComboBoxCurrentItem();
}

void QMenuEditorWindow::on_buttonAppearanceLabelLineEdit_editingFinished()
{
    // Closes the step first, then brings the combo box entry in line with the final label.
    closeOpenEndedAction();
    refreshButtonComboBoxCurrentItem();
}

// The button colours take the same path as the menu's; ButtonColors makes the row count in the
// button table, where BackgroundRow is 0, SelectedRow 1 and ButtonTextRow 2.
void QMenuEditorWindow::on_buttonAppearanceColorCheckBox_clicked(bool checked)
{
    colorDefinedToggled(ButtonColors, BackgroundRow, checked);
}
void QMenuEditorWindow::on_buttonAppearanceColorButton_colorChanged()
{
    colorChangedLive(ButtonColors, BackgroundRow);
}
void QMenuEditorWindow::on_buttonAppearanceColorButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(ButtonColors, BackgroundRow, oldColor, newColor);
}
void QMenuEditorWindow::on_buttonAppearanceSelectedColorCheckBox_clicked(bool checked)
{
    colorDefinedToggled(ButtonColors, SelectedRow, checked);
}
void QMenuEditorWindow::on_buttonAppearanceSelectedColorButton_colorChanged()
{
    colorChangedLive(ButtonColors, SelectedRow);
}
void QMenuEditorWindow::on_buttonAppearanceSelectedColorButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(ButtonColors, SelectedRow, oldColor, newColor);
}
void QMenuEditorWindow::on_buttonAppearanceTextColorCheckBox_clicked(bool checked)
{
    colorDefinedToggled(ButtonColors, ButtonTextRow, checked);
}
void QMenuEditorWindow::on_buttonAppearanceTextColorButton_colorChanged()
{
    colorChangedLive(ButtonColors, ButtonTextRow);
}
void QMenuEditorWindow::on_buttonAppearanceTextColorButton_colorFinalized(QColor oldColor, QColor newColor)
{
    colorFinalized(ButtonColors, ButtonTextRow, oldColor, newColor);
}

void QMenuEditorWindow::on_buttonAppearanceTextSizeCheckBox_clicked(bool checked)
{
    executeButtonStep(tr("Toggle Button Text Size"), {{"textSizeDefined", checked}});
    // Set here directly because only the preview is refreshed afterwards, not the whole page.
    ui->buttonAppearanceTextSizeSpinBox->setEnabled(checked);
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonAppearanceTextSizeSpinBox_editUpdated(int oldValue, int newValue)
{
    // Here too the new value precedes the old one. The size is a property separate from the flag
    // set by the check box, so editing one leaves the other as it is.
    if (executeOpenEndedPropertyEdit(currentMenuItem(), buttonEditState, "textSize", newValue, oldValue,
                                     tr("Edit Button Text Size"), ui->buttonAppearanceTextSizeSpinBox))
        refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonAppearanceTextSizeSpinBox_editingFinished()
{
    closeOpenEndedAction();
}

void QMenuEditorWindow::on_buttonAppearanceTextAlignmentComboBox_activated(int index)
{
    // The entry's position is stored as the alignment, matching how refreshButtonAppearance()
    // reads it; reordering the entries would change what stored numbers mean. Qt emits activated
    // only for a user's choice, so showing a value records nothing.
    executeButtonStep(tr("Edit Button Text Alignment"), {{"textAlignment", index}});
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonAppearanceLabelNextToIconCheckBox_clicked(bool checked)
{
    executeButtonStep(tr("Set Label Next To Icon"), {{"labelNextToIcon", checked}});
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonAppearanceSubmenuIndicatorCheckBox_clicked(bool checked)
{
    // Writes the flag alone; whether the button is a submenu is not changed by it.
    executeButtonStep(tr("Set Submenu Indicator"), {{"submenuIndicator", checked}});
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonAppearanceBackgroundPressedCheckBox_clicked(bool checked)
{
    executeButtonStep(tr("Toggle Background Pressed Image"), {{"backgroundPressedImageEnabled", checked}});
    // The image button is usable only while the pressed image is switched on; as above, no full
    // refresh would do this.
    ui->buttonAppearanceBackgroundPressedButton->setEnabled(checked);
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonAppearanceBackgroundSizeComboBox_activated(int index)
{
    // Stores the index as the sizing method, the counterpart of the index shown in
    // refreshButtonAppearance().
    executeButtonStep(tr("Set Background Image Sizing"), {{"backgroundImageSizingMethod", index}});
    refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonAppearanceBackgroundSizeAdjustmentSpinBox_editUpdated(double oldValue,
                                                                                       double newValue)
{
    // New value before old value, both doubles, so a swap would compile and reverse the step.
    if (executeOpenEndedPropertyEdit(currentMenuItem(), buttonEditState, "backgroundImageSizeAdjustment", newValue,
                                     oldValue, tr("Edit Button Background Image Size Adjustment"),
                                     ui->buttonAppearanceBackgroundSizeAdjustmentSpinBox))
        refreshMenuPreviewAndWindow();
}

void QMenuEditorWindow::on_buttonAppearanceBackgroundSizeAdjustmentSpinBox_editingFinished()
{
    closeOpenEndedAction();
}

// The sign is always shown: "+" before zero and positive values.
void QMenuEditorWindow::on_buttonAppearanceBackgroundSizeAdjustmentSpinBox_valueChanged(double value)
{
    // For 4 the prefix is "+", for 0 it is "+" as well, and for -4 it is empty because the spin
    // box writes the minus sign itself. It must also run when a value is shown with signals
    // blocked.
    ui->buttonAppearanceBackgroundSizeAdjustmentSpinBox->setPrefix(value >= 0 ? QStringLiteral("+") : QString());
}

void QMenuEditorWindow::on_buttonAppearanceIconButton_clicked()
{
    chooseButtonImage(IconImage);
}

void QMenuEditorWindow::on_buttonAppearanceBackgroundButton_clicked()
{
    chooseButtonImage(BackgroundImage);
}

void QMenuEditorWindow::on_buttonAppearanceBackgroundPressedButton_clicked()
{
    chooseButtonImage(BackgroundPressedImage);
}

// A choice always replaces an embedded image, so path and embedded image
// change (and come back on undo) together.
void QMenuEditorWindow::chooseButtonImage(int kind)
{
    NWMenuItem *item = currentMenuItem();
    if (!item)
        return;
    // The kind is not checked; it must be one of the ImageKind values.
    const ImageRow &row = imageRows[kind];
    QtImageBrowserDialog browser(QString::fromLatin1(row.folder), tr(row.blankEntry), tr(row.title), row.cellSize,
                                 nullptr);
    browser.setProject(currentProject());
    // Opens the browser on the button's present image, given by its path and by whether it is
    // embedded.
    browser.setSelectedImage((item->*row.path)(), (item->*row.embedded)());
    // Notes what the editor shows before the dialog runs its own event loop, to be compared once
    // it closes.
    const ShownObjects shown = shownObjects();
    // The browser runs modally: the button may go, or another be shown.
    if (browser.exec() != QDialog::Accepted || !stillShows(shown))
        return;
    const QString path = browser.getSelectedImage();
    // Fetched after the dialog, when stillShows() has confirmed the selection, so the step goes to
    // the history of the project now active.
    EditorActionManager *manager = actionManager();
    // Opens one block for both changes, so that a single undo takes back the path and the embedded
    // image.
    manager->beginUndoBlock(tr(row.label), getUIStateRetriever(buttonEditState));
    // The same setter serves both directions: the chosen path when doing, the present path when
    // undoing. The present path has to be read here, before the block is executed.
    manager->addActionToUndoBlock(new MethodAction(item, row.setter, path, row.setter, (item->*row.path)()));
    // An empty pixmap removes the embedded image. No old value is passed, as this property was not
    // changed live the way a colour is.
    manager->addActionToUndoBlock(new PropertyAction(item, row.embeddedProperty, QPixmap()));
    // Only now do the two actions run; until here they were just collected, so the getters above
    // still gave the old state.
    manager->endUndoBlockAndExecute();
    // Comes after the block, since the icons are read from the button and would otherwise still
    // show the old image.
    refreshButtonImageIcons();
    refreshMenuPreviewAndWindow();
    // The label field and its placeholder are read again only for a new icon, not for the two
    // backgrounds.
    if (kind == IconImage)
        refreshButtonAppearanceLabel();
}
