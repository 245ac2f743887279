/*
 * Shows the stored preferences in the form's widgets and writes each change back as soon as the
 * user makes it. The constructor loads the values, and after that the on_... slots, which Qt
 * connects to the form's widgets by their names, take one change each. They store it with
 * setAppPreference, hand the result to tellIfNotSaved and, where a running part of the program is
 * affected, have it updated too. Keystrokes pass through pickKeystroke first, which refuses
 * duplicates. The MIDI list, the reset button and the tray note follow outside state through
 * refresh methods, which the constructor also calls once.
 */
#include "qpreferenceswindow.h"

#include "apppreferences.h"
#include "columnresizer.h"
#include "eventfiltering.h"
#include "coreapplicationmanager.h"
#include "platformstartup.h"
#include "midimanager.h"
#include "periphery.h"
#include "platform.h"
#include "qkeystrokelineedit.h"
#include "windowsetup.h"
#include "windowplacement.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

QPreferencesWindow::QPreferencesWindow(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_QPreferencesWindow)
{
    // setupUi also connects the slots named on_<object>_<signal>, so renaming a widget or such a
    // slot breaks the connection without a compile error. The setChecked calls below do not emit
    // clicked, so loading the values writes nothing back.
    ui->setupUi(this);
    const auto boolPreference = [](const char *key) { return getAppPreference(QLatin1String(key)).toBool(); };
    ui->startAtLoginCheckBox->setChecked(currentApplicationIsLoginItem());
    ui->reopenLastProjectCheckBox->setChecked(boolPreference("reopenLastProjectsAtLaunch"));
    ui->showMenuBarIconCheckBox->setChecked(boolPreference("showMenuBarOrSystemTrayIcon"));
    ui->checkForUpdatesCheckBox->setChecked(boolPreference("automaticUpdates"));
    ui->automaticallyFindTranslationsCheckBox->setChecked(boolPreference("automaticallyFindTranslations"));

    // The ids are the values stored under showDockIcon: on_dockIconButtonGroup_buttonClicked
    // writes the id it receives. They must stay 1 and 2 for stored preferences to keep their
    // meaning.
    ui->dockIconButtonGroup->setId(ui->showDockIconForEditorsRadioButton, 1);
    ui->dockIconButtonGroup->setId(ui->showDockIconWhileRunningRadioButton, 2);
    // A value other than 1 or 2 finds no button, and the group then stays as the form set it up.
    if (QAbstractButton *button = ui->dockIconButtonGroup->button(getDockIconPreferenceForRunningInstance()))
        button->setChecked(true);

    // These four fields also accept keys without modifiers, as well as Escape and Backspace. The
    // two run keystrokes below do not get these permissions but have their availability checked,
    // since they are set up as global hotkeys.
    const QList<QPair<QKeystrokeLineEdit *, const char *>> picking = {
        {ui->acceptKeystrokeLineEdit, "acceptKeystroke"},
        {ui->cancelKeystrokeLineEdit, "cancelKeystroke"},
        {ui->moveUpKeystrokeLineEdit, "moveUpKeystroke"},
        {ui->moveDownKeystrokeLineEdit, "moveDownKeystroke"}};
    for (const auto &field : picking) {
        field.first->setKeystroke(getAppPreference(QLatin1String(field.second)).toString());
        field.first->setAllowEscapeBackspace(true);
        field.first->setAllowNoModifiers(true);
    }
    ui->runActionKeystrokeLineEdit->setKeystroke(getAppPreference(QStringLiteral("runActionKeystroke")).toString());
    ui->runMacroKeystrokeLineEdit->setKeystroke(getAppPreference(QStringLiteral("runMacroKeystroke")).toString());
    ui->runActionKeystrokeLineEdit->setCheckAvailability(true);
    ui->runMacroKeystrokeLineEdit->setCheckAvailability(true);

    // Column 0 of the group boxes' layouts as wide as the widest label.
    auto *resizer = new ColumnResizer(this);
    for (QGridLayout *layout : {ui->gridLayout_2, ui->gridLayout_3, ui->gridLayout_4, ui->gridLayout_5})
        resizer->addWidgetsFromLayout(layout, 0);
    resizer->updateWidth();
    keepOutFromUnderMenuBar(this);
    keepWithinScreen(this);

    // Both signals lead to the same refresh, so the button also follows warnings that are silenced
    // elsewhere while the window is open.
    ApplicationPreferencesSignaller *signaller = ApplicationPreferencesSignaller::get();
    refreshResetWarningsButton();
    connect(signaller, &ApplicationPreferencesSignaller::warningDialogPreferenceChanged, this,
            &QPreferencesWindow::refreshResetWarningsButton);
    connect(signaller, &ApplicationPreferencesSignaller::messageBoxDontShowAgainPreferencesChanged, this,
            &QPreferencesWindow::refreshResetWarningsButton);
    refreshMIDIDevices();
    connect(MIDIManager::get(), &MIDIManager::devicesChanged, this, &QPreferencesWindow::refreshMIDIDevices);
    refreshSystemTrayNote();
    // Measured last, because the device names and the visibility of the tray note change the size
    // that the contents need.
    fitToContents();
}

void QPreferencesWindow::showEvent(QShowEvent *event)
{
    refreshSystemTrayNote();
    QWidget::showEvent(event);
}

// Never narrower than the contents, so that no text is cut; as high as the
// contents at that width. On a lower screen the window is kept within it
// and the contents scroll (the scroll area gives wrapped texts the height
// they need at its width).
void QPreferencesWindow::fitToContents()
{
    // Applies the style and its fonts now; the size hints read below could otherwise change when
    // the window is first shown.
    ensurePolished();
    QWidget *contents = ui->preferencesContents;
    // Room for the vertical scroll bar is added to the width, so that the bar takes none from the
    // contents when it appears: contents of 500 and a bar of 15 give a minimum of 515.
    const int scrollBar = ui->preferencesScrollArea->verticalScrollBar()->sizeHint().width();
    ui->preferencesScrollArea->setMinimumWidth(contents->minimumSizeHint().width() + scrollBar);
    // A window that is already wider keeps its width: with 640 now and a minimum of 540 it stays
    // at 640, and the height is worked out for 640.
    const int width = qMax(this->width(), minimumSizeHint().width());
    resize(width, contents->hasHeightForWidth() ? contents->heightForWidth(width) : contents->sizeHint().height());
}

void QPreferencesWindow::keyPressEvent(QKeyEvent *event)
{
    // A keystroke field that records takes every key, these too.
    const bool closing = (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
                         || (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier);
    // While a field records, the key goes on to the base class instead, so Escape can be picked as
    // a keystroke without closing the window. The modifiers must match exactly: Shift+Escape does
    // not close it.
    if (closing && !keystrokeInterceptionReceiver()) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QPreferencesWindow::refreshSystemTrayNote()
{
    ui->noSystemTrayLabel->setVisible(!QtFixedSystemTrayIcon::isSystemTrayAvailable());
}

QPreferencesWindow::~QPreferencesWindow()
{
    // Frees only the structure of pointers; the widgets are children of the window and go with it.
    delete ui;
}

// Takes the result of a write directly, so that a slot can wrap its setAppPreference call in it.
// Success stays silent; a failure shows the reason from appPreferencesWriteError.
void QPreferencesWindow::tellIfNotSaved(bool saved)
{
    if (saved)
        return;
    ApplicationManager::get()->displayErrorDialog(
        tr("The preferences could not be saved."),
        tr("%1.\n\nThe change holds until Quintaro quits.").arg(appPreferencesWriteError()), QMessageBox::Warning);
}

void QPreferencesWindow::on_startAtLoginCheckBox_clicked(bool checked)
{
    setCurrentApplicationStartAtLogin(checked);
    // The setter's outcome is judged by asking the system state again; a mismatch is only logged.
    if (currentApplicationIsLoginItem() != checked)
        qWarning() << "Could not change the start at login";
}

void QPreferencesWindow::on_reopenLastProjectCheckBox_clicked(bool checked)
{
    tellIfNotSaved(setAppPreference(QStringLiteral("reopenLastProjectsAtLaunch"), checked));
}

// Compares with what the other fields show, not with the stored values. If the accept field shows
// K and the user records K for moving up, nothing is written, and the move-up field is handed its
// stored keystroke, which is still the last accepted one.
void QPreferencesWindow::pickKeystroke(QKeystrokeLineEdit *field, const QString &key, const QString &keystroke,
                                       const QList<QKeystrokeLineEdit *> &others)
{
    for (const QKeystrokeLineEdit *other : others) {
        if (other != field && other->keystroke() == keystroke) {
            field->indicateKeystrokeUnavailable(getAppPreference(key).toString(), QString());
            return;
        }
    }
    tellIfNotSaved(setAppPreference(key, keystroke));
}

void QPreferencesWindow::on_acceptKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    // The four picking keystrokes are compared among themselves only, and the two run keystrokes
    // likewise, so one from each group may be the same. A new field must be added to the lists of
    // all the others in its group.
    pickKeystroke(ui->acceptKeystrokeLineEdit, QStringLiteral("acceptKeystroke"), keystroke,
                  {ui->cancelKeystrokeLineEdit, ui->moveUpKeystrokeLineEdit, ui->moveDownKeystrokeLineEdit});
}

void QPreferencesWindow::on_cancelKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->cancelKeystrokeLineEdit, QStringLiteral("cancelKeystroke"), keystroke,
                  {ui->acceptKeystrokeLineEdit, ui->moveUpKeystrokeLineEdit, ui->moveDownKeystrokeLineEdit});
}

void QPreferencesWindow::on_moveUpKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->moveUpKeystrokeLineEdit, QStringLiteral("moveUpKeystroke"), keystroke,
                  {ui->acceptKeystrokeLineEdit, ui->cancelKeystrokeLineEdit, ui->moveDownKeystrokeLineEdit});
}

void QPreferencesWindow::on_moveDownKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->moveDownKeystrokeLineEdit, QStringLiteral("moveDownKeystroke"), keystroke,
                  {ui->acceptKeystrokeLineEdit, ui->cancelKeystrokeLineEdit, ui->moveUpKeystrokeLineEdit});
}

void QPreferencesWindow::on_showMenuBarIconCheckBox_clicked(bool checked)
{
    tellIfNotSaved(setAppPreference(QStringLiteral("showMenuBarOrSystemTrayIcon"), checked));
    // The call passes no value, so the preference is written first. With an application manager of
    // another class the cast gives null and only the preference changes.
    if (auto *manager = qobject_cast<CoreApplicationManager *>(ApplicationManager::get()))
        manager->updateTrayIconVisibility();
}

void QPreferencesWindow::on_dockIconButtonGroup_buttonClicked(int id)
{
    tellIfNotSaved(setAppPreference(QStringLiteral("showDockIcon"), id));
    if (auto *manager = qobject_cast<CoreApplicationManager *>(ApplicationManager::get()))
        manager->updateDockIconVisibility(false);
}

void QPreferencesWindow::on_checkForUpdatesCheckBox_clicked(bool checked)
{
    tellIfNotSaved(setAppPreference(QStringLiteral("automaticUpdates"), checked));
    // Gets the value directly, so the choice takes effect in this run even when it could not be
    // saved.
    setAutomaticUpdates(checked);
}

void QPreferencesWindow::applyMacroEditorHotkeys()
{
    if (auto *manager = qobject_cast<CoreApplicationManager *>(ApplicationManager::get()))
        manager->setupMacroEditorGlobalHotkeys();
}

void QPreferencesWindow::on_runActionKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->runActionKeystrokeLineEdit, QStringLiteral("runActionKeystroke"), keystroke,
                  {ui->runMacroKeystrokeLineEdit});
    // Runs after a refused keystroke too; the preference is then unchanged and the hotkeys are set
    // up again from the same state.
    applyMacroEditorHotkeys();
}

void QPreferencesWindow::on_runMacroKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->runMacroKeystrokeLineEdit, QStringLiteral("runMacroKeystroke"), keystroke,
                  {ui->runActionKeystrokeLineEdit});
    applyMacroEditorHotkeys();
}

void QPreferencesWindow::on_clearTrustedSourcesButton_clicked()
{
    const int answer = ApplicationManager::get()->displayQueryDialog(
        tr("Are you sure you want to clear the list of trusted sources? This cannot be undone."), QString(),
        {{tr("Cancel"), QMessageBox::RejectRole}, {tr("Clear"), QMessageBox::AcceptRole}}, 0,
        QMessageBox::Question);
    // The answer is compared as a button role, so anything but Clear leaves the list as it is.
    if (answer == QMessageBox::AcceptRole)
        tellIfNotSaved(setAppPreference(QStringLiteral("trustedSources"), QStringList()));
}

void QPreferencesWindow::on_automaticallyFindTranslationsCheckBox_clicked(bool checked)
{
    tellIfNotSaved(setAppPreference(QStringLiteral("automaticallyFindTranslations"), checked));
    // Only switching on starts work; switching off just stores the choice.
    if (checked)
        beginPreparingTranslations();
}

void QPreferencesWindow::on_resetWarningsButton_clicked()
{
    // The button is not touched here: refreshResetWarningsButton sets it when the signaller
    // reports a change.
    tellIfNotSaved(resetAllWarningDialogPreferences());
}

void QPreferencesWindow::refreshResetWarningsButton()
{
    ui->resetWarningsButton->setEnabled(anyWarningDialogPreferencesSet());
}

// Rebuilds the whole list on each device change. The selection is found again from the stored
// preference, not from the entry shown before, and nothing is written here.
void QPreferencesWindow::refreshMIDIDevices()
{
    const QStringList devices = MIDIManager::get()->availableMIDIOutDevices();
    QComboBox *box = ui->midiDevicesComboBox;
    box->clear();
    QFont font = box->font();
    if (devices.isEmpty()) {
        // The placeholder carries no device data and the box is disabled, so it cannot be picked;
        // the stored device stays and is selected again once it returns.
        box->addItem(tr("No MIDI output devices found"));
        font.setItalic(true);
        box->setFont(font);
        box->setEnabled(false);
        return;
    }
    // Undoes the italics and the disabling that an earlier pass without devices may have left.
    font.setItalic(false);
    box->setFont(font);
    box->setEnabled(true);
    for (const QString &device : devices)
        box->addItem(device, device);
    // Without a stored device the first one is shown, but it is not stored until the user picks
    // one.
    const QString stored = getAppPreference(QStringLiteral("defaultMIDIDevice")).toString();
    if (stored.isEmpty()) {
        box->setCurrentIndex(0);
        return;
    }
    const int found = box->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        box->setCurrentIndex(found);
        return;
    }
    // With devices A and B and C stored, the list becomes A, B, "C (Not found)" with index 2
    // selected. The plain name is kept as data, so picking this entry stores C and not the text
    // shown.
    box->addItem(QStringLiteral("%1 (%2)").arg(stored, QStringLiteral("Not found")), stored);
    box->setCurrentIndex(box->count() - 1);
}

void QPreferencesWindow::on_midiDevicesComboBox_activated(int index)
{
    // activated comes only from the user's choice, not from setCurrentIndex, so a refresh never
    // overwrites the preference.
    const QString device = ui->midiDevicesComboBox->itemData(index).toString();
    tellIfNotSaved(setAppPreference(QStringLiteral("defaultMIDIDevice"), device));
}
