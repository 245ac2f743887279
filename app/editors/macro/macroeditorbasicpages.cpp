// The pages of the pause, keystroke, magnifier and on-screen keyboard
// actions.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "editoractionmanager.h"
#include "keystrokestrings.h"
#include "methodaction.h"
#include "onscreenkeyboards.h"
#include "platform.h"
#include "qkeystrokeeditordialog.h"

#include <QLabel>

// Binds the magnifier, keystroke delay, pause and on-screen keyboard widgets to action options,
// and fits the pages to the system they run on. The keystroke itself takes another route: its text
// box only shows a readable form, and the value is changed in a modal dialog whose result becomes
// one undoable step. The magnifier and keyboard refreshes read no action option. They only decide
// which warnings and choices are shown or enabled, so a stored value survives even where its
// button is hidden.
void QtMacroEditorWindow::setupMagnifierAndKeyboardBindings()
{
    setupDoubleSpinBox(ui->toggleMagnificationZoomBox, QStringLiteral("toggleMagnification"),
                       QStringLiteral("magnification"), tr("Edit Toggle Magnification"));
    // The option is a boolean, not a number: true goes with the circular button and false with the
    // rectangular one, paired by position.
    setupRadioButtonGroup(QStringLiteral("toggleMagnification"), QStringLiteral("ellipitcalMagnifier"),
                          tr("Edit Magnifier Shape"),
                          {ui->toggleMagnificationCircularRadioButton, ui->toggleMagnificationRectangularRadioButton},
                          {true, false});
    setupSpinBox(ui->toggleMagnificationWidthSpinBox, QStringLiteral("toggleMagnification"),
                 QStringLiteral("magnifierWidth"), tr("Edit Magnifier Width"));
    setupSpinBox(ui->toggleMagnificationHeightSpinBox, QStringLiteral("toggleMagnification"),
                 QStringLiteral("magnifierHeight"), tr("Edit Magnifier Height"));
    setupDoubleSpinBox(ui->increaseMagnificationZoomBox, QStringLiteral("increaseMagnification"),
                       QStringLiteral("magnificationIncrement"), tr("Edit Increase Magnification"));
    setupDoubleSpinBox(ui->decreaseMagnificationZoomBox, QStringLiteral("decreaseMagnification"),
                       QStringLiteral("magnificationDecrement"), tr("Edit Decrease Magnification"));
    // Each of the three labels opens the same preferences, so the link target passed by the signal
    // is ignored.
    for (QLabel *warning : {ui->toggleMagnificationScreenRecordingWarningLabel,
                            ui->increaseMagnificationScreenRecordingWarningLabel,
                            ui->decreaseMagnificationScreenRecordingWarningLabel})
        connect(warning, &QLabel::linkActivated, this, [] { openScreenRecordingPreferences(); });
    setupSpinBox(ui->performKeystrokeSpinBox, QStringLiteral("performKeystroke"), QStringLiteral("keystrokeDelay"),
                 tr("Edit Keystroke Time"));
    setupSpinBox(ui->pauseTimeSpinBox, QStringLiteral("pause"), QStringLiteral("pauseTime"), tr("Edit Pause Time"));
    // Stored values by position: 0, 1 and 2. refreshOnScreenKeyboardOptions hides or relabels
    // these buttons but does not renumber them, so a saved action keeps its value on every system.
    setupRadioButtonGroup(QStringLiteral("toggleOnScreenKeyboard"), QStringLiteral("onScreenKeyboardType"),
                          tr("Edit Toggle Keyboard"),
                          {ui->toggleKeyboardUseOSXRadioButton, ui->toggleKeyboardUseKeyUpRadioButton,
                           ui->toggleKeyboardUseAccessbilityRadioButton},
                          {0, 1, 2});
}

// Shows a converted form of the keystroke, meant for reading only. The set button starts from the
// stored option and not from this text.
void QtMacroEditorWindow::refreshPerformKeystrokeActionOptions()
{
    if (NWAction *action = currentAction())
        ui->performKeystrokeTextEdit->setPlainText(
            convertKeystrokeToDisplayKeystroke(action->options()->getOption(QStringLiteral("keystroke")).toString()));
}

void QtMacroEditorWindow::on_performKeystrokeSetButton_clicked()
{
    NWAction *action = currentAction();
    if (!isEditableAction(action) || !actionManager())
        return;
    const QPointer<NWAction> edited(action);
    // Read before the dialog opens and used twice: as the dialog's starting value and as the value
    // that undo restores.
    const QVariant before = action->options()->getOption(QStringLiteral("keystroke"));
    QKeystrokeEditorDialog dialog;
    dialog.setKeystrokes(before.toString());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The dialog ran its own event loop: the action or the project may have
    // gone meanwhile.
    if (accepted && edited && edited == currentAction())
        executeOptionStep(edited, tr("Edit Keystroke"), QStringLiteral("keystroke"), dialog.currentKeystroke(),
                          before);
    // Also runs after a cancel or a dropped result, so the page shows whatever is current once the
    // dialog has closed.
    refreshButtonActionOptions();
}

// Hides the warnings on all three magnifier pages once screen recording is permitted. Without the
// permission it leaves the labels as they are.
void QtMacroEditorWindow::refreshCommonMagnifierUI()
{
    if (!hasScreenRecordingPermission())
        return;
    for (QLabel *warning : {ui->toggleMagnificationScreenRecordingWarningLabel,
                            ui->increaseMagnificationScreenRecordingWarningLabel,
                            ui->decreaseMagnificationScreenRecordingWarningLabel})
        warning->hide();
}

void QtMacroEditorWindow::refreshOnScreenKeyboardOptions()
{
    if (isBigSurOrLater())
        ui->toggleKeyboardUseOSXRadioButton->hide();
    const bool keyUp = KeyUpIsInstalled();
    // Named after the keyboard program that stands for KeyUp here.
    const QString keyboard = KeyUpName();
    ui->toggleKeyboardUseKeyUpRadioButton->setText(tr("Use %1").arg(keyboard));
    ui->toggleKeyboardKeyUpLabel->setText(tr("%1 is not installed").arg(keyboard));
    // The button and the "not installed" label are opposites: one is usable exactly when the other
    // is hidden.
    ui->toggleKeyboardUseKeyUpRadioButton->setEnabled(keyUp);
    ui->toggleKeyboardKeyUpLabel->setVisible(!keyUp);
    // Where the system has a screen keyboard of its own, both of the
    // system's choices stand for it.
    if (!desktopScreenKeyboardName().isEmpty()) {
        // The first button is hidden and the accessibility button speaks for both. It is enabled
        // outright, and the early return keeps the version test below from disabling it again.
        ui->toggleKeyboardUseOSXRadioButton->hide();
        ui->toggleKeyboardUseAccessbilityRadioButton->setText(tr("Use the desktop's screen keyboard"));
        ui->toggleKeyboardUseAccessbilityRadioButton->setEnabled(true);
        ui->toggleKeyboardAccessibilityLabel->setText(tr("GNOME's screen keyboard on GNOME, elsewhere %1").arg(keyboard));
        ui->toggleKeyboardAccessibilityLabel->setVisible(true);
        return;
    }
    // A minor version of 12 disables the choice and shows its label; 13 and above enable it and
    // hide the label.
    const bool old = getOSXMinorVersionNumber() < 13;
    ui->toggleKeyboardUseAccessbilityRadioButton->setEnabled(!old);
    ui->toggleKeyboardAccessibilityLabel->setVisible(old);
}
