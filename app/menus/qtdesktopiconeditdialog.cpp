/*
 * Edits how a menu's desktop icon looks, where it sits and what it does. The controls are filled
 * from the menu once; after that colour, label, size, icon, position, offsets and the remember
 * option are written to the menu as they change, so the icon can follow while the dialog is open.
 * The show behaviour, the application and the macro are not written here: they are held in the
 * controls and fields and handed out by the selected... getters. The Position button starts a mode
 * in which the desktop icon itself is moved and reports its offset back. Rejecting the dialog does
 * not put the menu's values back.
 */
#include "qtdesktopiconeditdialog.h"

#include "applicationmanager.h"
#include "dialogresponder.h"
#include "geometryhelpers.h"
#include "menuapplicationcore.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwmenuitemimage.h"
#include "periphery.h"
#include "platform.h"
#include "qcolorbutton.h"
#include "qtimagebrowserdialog.h"
#include "qtmenuwindowdesktopicon.h"
#include "uiconstants.h"
#include "uiutilities.h"
#include "viewhelpers.h"
#include "windowplacement.h"

#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

namespace {

// Text that is not a whole number in the int range counts as 0. That includes the empty field and
// a lone "-", both of which occur while a number is being typed.
int decimal(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// Returns a reference to one function shared by all dialogs, so assigning to it replaces how the
// image browser is run; by default it is run modally with exec.
std::function<int(QDialog *)> &QtDesktopIconEditDialog::imageBrowserRunner()
{
    static std::function<int(QDialog *)> runner = [](QDialog *dialog) { return dialog->exec(); };
    return runner;
}

QtDesktopIconEditDialog::QtDesktopIconEditDialog(NWMenu *menu, QtMenuWindowDesktopIcon *desktopIcon, QWidget *parent)
    : QDialog(parent)
    , menu(menu)
    , desktopIcon(desktopIcon)
    , ui(new Ui_QtDesktopIconEditDialog)
{
    ui->setupUi(this);
    keepWithinScreen(this);
    ui->okButton->setDefault(true);
    // The codes match the buttons below by index: 7 is top left, 6 the centre, 10 bottom right.
    // The property is how a stored position finds its button on loading and how selectedPosition
    // reads it back, so both lists must keep the same order.
    const int codes[] = {7, 4, 8, 2, 6, 3, 9, 5, 10};
    QRadioButton *ordered[] = {ui->positionTopLeftButton,    ui->positionTopButton,    ui->positionTopRightButton,
                               ui->positionLeftButton,       ui->positionCenterButton, ui->positionRightButton,
                               ui->positionBottomLeftButton, ui->positionBottomButton, ui->positionBottomRightButton};
    for (int i = 0; i < 9; ++i)
        ordered[i]->setProperty("windowPosition", codes[i]);
    // The validator lets through unfinished input such as "-", so the text still goes through
    // decimal when it is read.
    for (QLineEdit *edit : {ui->offsetXLineEdit, ui->offsetYLineEdit})
        edit->setValidator(new QIntValidator(-999999, 999999, edit));
    // The ids are the menu's show behaviour values themselves, used unconverted for loading and by
    // selectedShowBehavior.
    ui->behaviorButtonGroup->setId(ui->showWhenMenuClosedRadioButton, 0);
    ui->behaviorButtonGroup->setId(ui->showWhenSubmenusClosedRadioButton, 1);
    ui->behaviorButtonGroup->setId(ui->showAlwaysRadioButton, 2);
    // Names count from 1 but the stored display is the item's index: "Display 1" is display 0.
    const int displays = allScreenGeometry().size();
    for (int i = 1; i <= displays; ++i)
        ui->positionDisplayComboBox->addItem(tr("Display %1").arg(i));

    // Must follow the button ids, the position properties and the display items, since loading
    // looks values up through them.
    setUIElementValuesFromMenu(menu);

    // Filled again each time it opens: the libraries change while the
    // dialog shows.
    auto *popup = new QMenu(this);
    // Set before the first fill, because fillMacroMenu gets the popup from the button.
    ui->macroMenuButton->setMenu(popup);
    fillMacroMenu();
    connect(popup, &QMenu::aboutToShow, this, &QtDesktopIconEditDialog::fillMacroMenu);

    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    if (menu) {
        connect(menu, &NWMenu::desktopIconLastPositionCreatedOrReset, this,
                &QtDesktopIconEditDialog::refreshResetLastLocationButtonEnabled);
        // The dialog cannot outlast the menu it edits: it closes as rejected.
        connect(menu, &QObject::destroyed, this, &QDialog::reject);
    }

    // Gives all labels of the first column the width of the widest one, so that the controls
    // beside them line up.
    int widest = 0;
    const QList<QLabel *> firstColumn = {ui->label,         ui->label_2,      ui->label_3,
                                         ui->label_4,       ui->label_5,      ui->positionLabel,
                                         ui->offsetLabel,   ui->displayLabel, ui->locationOnDisplayLabel};
    for (QLabel *label : firstColumn)
        widest = qMax(widest, label->sizeHint().width());
    for (QLabel *label : firstColumn)
        label->setMinimumWidth(widest);
    setFixedHeight(sizeHint().height());
}

QtDesktopIconEditDialog::~QtDesktopIconEditDialog()
{
    delete ui;
}

// Both accept and reject end up here, so this one place covers every button and key that closes
// the dialog.
void QtDesktopIconEditDialog::done(int result)
{
    // Closing while Position is down (Escape) still leaves reposition mode.
    if (ui->positionButton->isChecked())
        endRepositioning();
    QDialog::done(result);
}

// ---- Loading and enabling ----

void QtDesktopIconEditDialog::setUIElementValuesFromMenu(NWMenu *source)
{
    // Without a menu the controls keep the state setupUi gave them.
    if (!source)
        return;
    // The colour goes in first: updateIconButtonColor reads it from the colour button, not from
    // the menu.
    ui->colorButton->setColor(source->desktopIconColor());
    ui->labelLineEdit->setText(source->desktopIconLabel());
    ui->sizeSpinBox->setValue(source->desktopIconSize());
    iconPath = source->desktopIconIconPath();
    ui->iconButton->setIcon(source->desktopIconImage()->asIcon());
    updateIconButtonColor();
    // A stored value without a button of that id leaves the choice as it was.
    if (QAbstractButton *button = ui->behaviorButtonGroup->button(source->desktopIconShowBehavior()))
        button->setChecked(true);
    // 11 is the position that is not tied to a place on a display and is the first item of the
    // box; every other value selects the second item, which onDisplay tests for. The first item
    // cannot be chosen when the menu's own position is 0.
    const int effective = QtMenuWindowDesktopIcon::effectivePositionTypeOfMenu(source);
    ui->positionComboBox->setCurrentIndex(effective == 11 ? 0 : 1);
    if (source->position() == 0)
        setComboBoxItemEnabled(ui->positionComboBox, 0, false);
    ui->positionDisplayComboBox->setCurrentIndex(source->desktopIconDisplay());
    // A stored 11 matches none of the nine buttons, so none is checked here.
    if (QAbstractButton *button = buttonInButtonGroupWithMatchingProperty(
            ui->positionDisplayLocationButtonGroup, "windowPosition", source->desktopIconPosition()))
        button->setChecked(true);
    ui->offsetXLineEdit->setText(QString::number(source->desktopIconPositionOffsetX()));
    ui->offsetYLineEdit->setText(QString::number(source->desktopIconPositionOffsetY()));
    if (!source->desktopIconShowWithApp().isEmpty()) {
        ui->applicationCheckBox->setChecked(true);
        // The text goes in before the identifier: changing it makes
        // on_applicationLineEdit_textChanged work out an identifier, which the stored one must
        // then replace. The colour is set again because it depends on the identifier.
        ui->applicationLineEdit->setText(source->desktopIconShowWithApp());
        applicationIdentifier = source->desktopIconShowWithAppIdentifier();
        updateApplicationLineEditColor();
    } else {
        ui->applicationCheckBox->setChecked(false);
    }
    ui->runMacroCheckBox->setChecked(source->desktopIconRunMacroBeforeShowingMenu());
    macroPath = source->desktopIconMacroPath();
    updateMacroButton();
    ui->rememberLocationIfMovedCheckBox->setChecked(source->desktopIconRememberLastPosition());
    // Last, as it reads the boxes and check marks set above.
    refreshEnabled();
}

bool QtDesktopIconEditDialog::onDisplay() const
{
    return ui->positionComboBox->currentIndex() == 1;
}

// Derives what can be used from the current controls alone, so it can be called at any time. The
// offsets and the Position button apply to both kinds of position; the display, the place on it
// and the remember option apply only on a display.
void QtDesktopIconEditDialog::refreshEnabled()
{
    const bool display = onDisplay();
    for (QWidget *widget : {static_cast<QWidget *>(ui->offsetLabel), static_cast<QWidget *>(ui->offsetXLineEdit),
                            static_cast<QWidget *>(ui->offsetYLineEdit), static_cast<QWidget *>(ui->positionButton)})
        widget->setEnabled(true);
    for (QWidget *widget : {static_cast<QWidget *>(ui->displayLabel),
                            static_cast<QWidget *>(ui->positionDisplayComboBox),
                            static_cast<QWidget *>(ui->locationOnDisplayLabel),
                            static_cast<QWidget *>(ui->positionDisplayLocationFrame),
                            static_cast<QWidget *>(ui->rememberLocationIfMovedCheckBox)})
        widget->setEnabled(display);
    ui->applicationLineEdit->setEnabled(ui->applicationCheckBox->isChecked());
    ui->browseButton->setEnabled(ui->applicationCheckBox->isChecked());
    ui->macroMenuButton->setEnabled(ui->runMacroCheckBox->isChecked());
    refreshResetLastLocationButtonEnabled();
}

// Apart from refreshEnabled, this runs when the menu gains or loses a remembered position, for
// instance when the icon is moved while the dialog is open.
void QtDesktopIconEditDialog::refreshResetLastLocationButtonEnabled()
{
    ui->resetRememberedLocationButton->setEnabled(onDisplay() && ui->rememberLocationIfMovedCheckBox->isChecked()
                                                  && menu && menu->desktopIconHasLastPosition());
}

// ---- Getters ----

QColor QtDesktopIconEditDialog::selectedColor() const
{
    return ui->colorButton->color();
}

int QtDesktopIconEditDialog::selectedSize() const
{
    return ui->sizeSpinBox->value();
}

QString QtDesktopIconEditDialog::selectedLabel() const
{
    return ui->labelLineEdit->text();
}

QString QtDesktopIconEditDialog::selectedIconPath() const
{
    return iconPath;
}

// checkedId is -1 when no button is checked; that becomes 0, the menu closed choice.
int QtDesktopIconEditDialog::selectedShowBehavior() const
{
    return qMax(0, ui->behaviorButtonGroup->checkedId());
}

// Gives 11 both when the first item of the position box is chosen and when no place on the display
// is checked yet; otherwise the code stored on the checked button, such as 7 for top left.
int QtDesktopIconEditDialog::selectedPosition() const
{
    QAbstractButton *checked = ui->positionDisplayLocationButtonGroup->checkedButton();
    if (!onDisplay() || !checked)
        return 11;
    return checked->property("windowPosition").toInt();
}

int QtDesktopIconEditDialog::selectedDisplay() const
{
    return ui->positionDisplayComboBox->currentIndex();
}

int QtDesktopIconEditDialog::selectedOffsetX() const
{
    return decimal(ui->offsetXLineEdit->text());
}

int QtDesktopIconEditDialog::selectedOffsetY() const
{
    return decimal(ui->offsetYLineEdit->text());
}

// Clearing the check box gives an empty name, but the typed text stays in the field and counts
// again once the box is checked. The identifier below behaves the same way.
QString QtDesktopIconEditDialog::selectedApplication() const
{
    return ui->applicationCheckBox->isChecked() ? ui->applicationLineEdit->text() : QString();
}

QString QtDesktopIconEditDialog::selectedApplicationIdentifier() const
{
    return ui->applicationCheckBox->isChecked() ? applicationIdentifier : QString();
}

bool QtDesktopIconEditDialog::selectedRunMacroBeforeShowingMenu() const
{
    return ui->runMacroCheckBox->isChecked();
}

// The path is returned even when the macro check box is off; whether it is to run is told by
// selectedRunMacroBeforeShowingMenu alone.
QStringList QtDesktopIconEditDialog::selectedMacroPath() const
{
    return macroPath;
}

bool QtDesktopIconEditDialog::selectedRememberPosition() const
{
    return ui->rememberLocationIfMovedCheckBox->isChecked();
}

// ---- Slots ----

void QtDesktopIconEditDialog::on_colorButton_colorChanged()
{
    const QColor color = ui->colorButton->color();
    // An unchanged colour is not written, so loading the controls does not set the menu's own
    // value again.
    if (!menu || color == menu->desktopIconColor())
        return;
    menu->setDesktopIconColor(color);
    updateIconButtonColor();
}

void QtDesktopIconEditDialog::on_labelLineEdit_textChanged(QString text)
{
    if (menu && text != menu->desktopIconLabel())
        menu->setDesktopIconLabel(text);
}

void QtDesktopIconEditDialog::on_sizeSpinBox_valueChanged(int value)
{
    if (menu && value != menu->desktopIconSize())
        menu->setDesktopIconSize(value);
}

// The activated signal comes only from the user's choice, not from setCurrentIndex, so loading
// does not get here. Going back to the first item stores 11 and disables the display controls.
void QtDesktopIconEditDialog::on_positionComboBox_activated(int)
{
    const int position = selectedPosition();
    if (!menu || position == menu->desktopIconPosition())
        return;
    menu->setDesktopIconPosition(position);
    refreshEnabled();
}

void QtDesktopIconEditDialog::on_positionDisplayLocationButtonGroup_buttonClicked(QAbstractButton *)
{
    // Clicking the place that is already stored stops here, so it does not wipe the offsets or the
    // remembered position.
    const int position = selectedPosition();
    if (!menu || position == menu->desktopIconPosition())
        return;
    // The remembered position and the offsets belonged to the old place. Setting the texts to 0
    // also stores the zeros, through the two textChanged slots.
    menu->clearDesktopIconLastPosition();
    menu->setDesktopIconPosition(position);
    ui->offsetXLineEdit->setText(QStringLiteral("0"));
    ui->offsetYLineEdit->setText(QStringLiteral("0"));
}

void QtDesktopIconEditDialog::on_positionDisplayComboBox_activated(int index)
{
    if (menu && index != menu->desktopIconDisplay())
        menu->setDesktopIconDisplay(index);
}

// Stored on every keystroke: typing "-12" stores 0, then -1, then -12.
void QtDesktopIconEditDialog::on_offsetXLineEdit_textChanged(QString text)
{
    if (menu)
        menu->setDesktopIconPositionOffsetX(decimal(text));
}

void QtDesktopIconEditDialog::on_offsetYLineEdit_textChanged(QString text)
{
    if (menu)
        menu->setDesktopIconPositionOffsetY(decimal(text));
}

// The button stays down while the icon is being repositioned; the second click ends the mode.
void QtDesktopIconEditDialog::on_positionButton_clicked(bool checked)
{
    if (checked)
        beginRepositioning();
    else
        endRepositioning();
}

// Everything but the Position button is disabled, so the mode ends by that button or by closing
// the dialog. The unique connection keeps one move from being reported twice.
void QtDesktopIconEditDialog::beginRepositioning()
{
    setEnabledForEntireWindowExceptOneWidget(ui->positionButton, false);
    if (desktopIcon) {
        desktopIcon->setRepositionMode(true);
        connect(desktopIcon, &QtMenuWindowDesktopIcon::repositioned, this,
                &QtDesktopIconEditDialog::onDesktopIconRepositioned, Qt::UniqueConnection);
    }
}

// Used by the button and by done. Unchecking from code does not emit clicked, so this does not
// call itself again.
void QtDesktopIconEditDialog::endRepositioning()
{
    if (desktopIcon) {
        desktopIcon->setRepositionMode(false);
        disconnect(desktopIcon, &QtMenuWindowDesktopIcon::repositioned, this,
                   &QtDesktopIconEditDialog::onDesktopIconRepositioned);
    }
    ui->positionButton->setChecked(false);
    // This enables every control, including those that do not apply to the current choices;
    // refreshEnabled has to follow to disable these again.
    setEnabledForEntireWindowExceptOneWidget(ui->positionButton, true);
    refreshEnabled();
}

// Only the fields are filled here; their textChanged slots pass the offsets on to the menu.
void QtDesktopIconEditDialog::onDesktopIconRepositioned(QPoint offset)
{
    ui->offsetXLineEdit->setText(QString::number(offset.x()));
    ui->offsetYLineEdit->setText(QString::number(offset.y()));
}

void QtDesktopIconEditDialog::on_applicationCheckBox_clicked()
{
    refreshEnabled();
}

void QtDesktopIconEditDialog::on_browseButton_clicked()
{
    const QString chosen =
        chooseApplication(this, ApplicationManager::get()->getFileBrowserDirectory(ApplicationManager::GeneralFiles));
    // An empty result leaves the present application as it is.
    if (chosen.isEmpty())
        return;
    ui->applicationLineEdit->setText(chosen);
    updateApplicationLineEditColor();
}

// Text with a slash is taken as a path and anything else as a name: "/opt/tool" is looked up by
// path, "tool" by name. An empty identifier turns the text red.
void QtDesktopIconEditDialog::on_applicationLineEdit_textChanged(QString text)
{
    applicationIdentifier =
        text.contains(QLatin1Char('/')) ? applicationIdentifierForPath(text) : applicationIdentifierForAppName(text);
    updateApplicationLineEditColor();
}

void QtDesktopIconEditDialog::on_iconButton_clicked()
{
    if (!menu)
        return;
    QtImageBrowserDialog browser(QStringLiteral(":/icons/icons"), tr(" [No icon] "),
                                 tr("Desktop Icon Image Selector"), QSize(96, 80), nullptr);
    browser.setProject(menu->openedProject());
    browser.setSelectedImage(menu->desktopIconIconPath(), !menu->desktopIconEmbeddedIcon().isNull());
    // The browser runs its own event loop, in which the menu may be destroyed, so the menu is
    // checked again before it is written to.
    if (imageBrowserRunner()(&browser) != QDialog::Accepted || !menu)
        return;
    iconPath = browser.getSelectedImage();
    menu->setDesktopIconIconPath(iconPath);
    // The embedded picture is removed so that the icon comes from the chosen path. Both are set
    // before the menu is asked for its image below, so the button shows the new icon.
    menu->setDesktopIconEmbeddedIcon(QPixmap());
    ui->iconButton->setIcon(iconPath.isEmpty() ? QIcon() : menu->desktopIconImage()->asIcon());
}

void QtDesktopIconEditDialog::on_runMacroCheckBox_clicked()
{
    ui->macroMenuButton->setEnabled(ui->runMacroCheckBox->isChecked());
}

// Clearing a QMenu does not delete its submenus, so without the explicit deletion each opening
// would leave another set behind. Only direct children are deleted, because each of them deletes
// the submenus nested in it; a list with all levels would delete those twice.
void QtDesktopIconEditDialog::fillMacroMenu()
{
    QMenu *popup = ui->macroMenuButton->menu();
    popup->clear();
    qDeleteAll(popup->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
    MenuApplicationCore::get()->createMacroActionMenu(
        popup, menu ? menu->openedProject() : NWProjectSharedPtr(), [this](QAction *action) { onMacroPicked(action); },
        [](QWidget *parentWidget) { return new QMenu(parentWidget); });
}

// The entry's item may have gone since the menu was filled: the macro is
// looked up by the entry's path, in the menu's own project.
void QtDesktopIconEditDialog::onMacroPicked(QAction *action)
{
    if (!action)
        return;
    const NWMacroAction *macro = MenuApplicationCore::get()->macroActionAtPath(
        action->data().toStringList(), menu ? menu->openedProject() : NWProjectSharedPtr(), false);
    // If the macro is not found, the earlier choice stays.
    if (!macro)
        return;
    macroPath = macro->fullPath();
    updateMacroButton();
}

void QtDesktopIconEditDialog::on_rememberLocationIfMovedCheckBox_clicked(bool checked)
{
    if (menu)
        menu->setDesktopIconRememberLastPosition(checked);
    refreshResetLastLocationButtonEnabled();
}

// The remembered position is cleared before the icon is told to move, so that it goes to its
// configured place.
void QtDesktopIconEditDialog::on_resetRememberedLocationButton_clicked()
{
    if (menu)
        menu->clearDesktopIconLastPosition();
    if (desktopIcon)
        desktopIcon->moveToPosition();
}

// ---- Decorations ----

void QtDesktopIconEditDialog::updateIconButtonColor()
{
    ui->iconButton->setStyleSheet(iconButtonStyleSheetForColor(ui->colorButton->color()));
}

void QtDesktopIconEditDialog::updateApplicationLineEditColor()
{
    ui->applicationLineEdit->setStyleSheet(applicationIdentifier.isEmpty() ? QStringLiteral("QLineEdit { color: red; }")
                                                                           : QStringLiteral("QLineEdit { color: black; }"));
}

// Shows one of three states: no macro chosen, a macro that is found, or a path that leads to none.
// For the path Tools, Backup the button reads "Backup" when it is found and "Macro not found:
// Backup" otherwise. A missing macro keeps its path, so the setting is not lost by opening the
// dialog.
void QtDesktopIconEditDialog::updateMacroButton()
{
    const QColor none = UIConstants::noActionColor;
    const QString missingStyle = QStringLiteral("QPushButton { color: rgb(%1, %2, %3); font-style: italic; "
                                                "text-align: left; }")
                                     .arg(none.red())
                                     .arg(none.green())
                                     .arg(none.blue());
    // Returning here also guarantees that the path has a last element for the texts below.
    if (macroPath.isEmpty()) {
        ui->macroMenuButton->setText(tr("No Macro"));
        ui->macroMenuButton->setStyleSheet(missingStyle);
        return;
    }
    NWMacroAction *macro =
        MenuApplicationCore::get()->macroActionAtPath(macroPath, menu ? menu->openedProject() : NWProjectSharedPtr(),
                                                      true);
    if (macro) {
        ui->macroMenuButton->setStyleSheet(
            QStringLiteral("QPushButton { font-style: normal; color: black; text-align: left; }"));
        ui->macroMenuButton->setText(macroPath.last());
    } else {
        ui->macroMenuButton->setText(tr("Macro not found: %1").arg(macroPath.last()));
        ui->macroMenuButton->setStyleSheet(missingStyle);
    }
}
