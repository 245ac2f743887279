// The pages of the comment, nested macro and MIDI event actions: which rows a
// comment shows, the path of a nested macro, and the MIDI device, note and
// controller lists.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "geometryhelpers.h"
#include "librarylookup.h"
#include "midimanager.h"
#include "qcolorbutton.h"
#include "qtcustomundodoublespinbox.h"
#include "qtuielementpicker.h"
#include "updatepauser.h"

#include <QCompleter>
#include <QStandardItemModel>

namespace {

// Binds the widgets of the comment and MIDI event pages to named options of the current action,
// and brings these pages and the nested macro label up to date when an action is shown. The setup
// method fills the fixed note and controller lists and makes the bindings. The refresh methods
// then read the stored options and decide which rows are visible or enabled. The MIDI device list
// is the exception: it is rebuilt on each refresh, because devices can come and go, and the stored
// device is selected again afterwards.
const QString comment = QStringLiteral("comment");
const QString midiEvent = QStringLiteral("midiEvent");

} // namespace

void QtMacroEditorWindow::setupCommentAndMIDIBindings()
{
    setupLineEditOrTextEdit(ui->commentTextEdit, comment, QStringLiteral("text"), tr("Edit Comment"), false);
    setupCheckBox(ui->commentDisplayCheckBox, comment, QStringLiteral("displayOnScreen"),
                  tr("Set Comment Display On Screen"));
    setupColorButton(ui->commentColorButton, comment, QStringLiteral("color"), tr("Set Comment Text Color"));
    // Buttons and values pair up by position: automatic width stores 0 and specific width stores
    // 1. refreshCommentActionOptions tests for that 1, so the two must change together.
    setupRadioButtonGroup(comment, QStringLiteral("widthCalculation"), tr("Set Width Calculation Method"),
                          {ui->commentAutoWidthRadioButton, ui->commentSpecificWidthRadioButton}, {0, 1});
    setupSpinBox(ui->commentWidthSpinBox, comment, QStringLiteral("width"), tr("Set Comment Width"));
    setupSpinBox(ui->commentSpinBox, comment, QStringLiteral("duration"), tr("Edit Comment Display Time"));
    setupCheckBox(ui->commentPauseCheckBox, comment, QStringLiteral("pauseDuring"), tr("Set Comment Pause"));
    setupComboBox(ui->commentTargetComboBox, comment, QStringLiteral("targetType"), tr("Edit Comment Target"));
    setupLineEditOrTextEdit(ui->commentPositionXLineEdit, comment, QStringLiteral("targetPositionX"),
                            tr("Edit Comment X"), true);
    setupLineEditOrTextEdit(ui->commentPositionYLineEdit, comment, QStringLiteral("targetPositionY"),
                            tr("Edit Comment Y"), true);
    setupScreenPositionSetButton(ui->commentPositionSetButton, comment, QStringLiteral("targetPositionX"),
                                 QStringLiteral("targetPositionY"), tr("Set Comment Position"),
                                 tr("Move the mouse cursor to where you want the comment to occur. Press {ACCEPT} to "
                                    "set it, or press {CANCEL} to cancel."));
    setupUIElementPickerWithOffset(
        ui->commentUIElementPicker, comment, QStringLiteral("targetUIElement"), tr("Set Comment UI Element"),
        tr("Editing UI element target for location of comment:"),
        tr("Move the mouse cursor over the UI element you want to pick. Press {ACCEPT} to select it, or press "
           "{CANCEL} to cancel. In an open menu, press {MENUACCEPT}: the menu would choose its item on {ACCEPT}."),
        tr("Set Comment Offset"),
        tr("Move the mouse cursor to where you want the comment to occur relative to the highlighted UI element. The "
           "UI element must currently exist in its application. Press {ACCEPT} to set it, or press {CANCEL} to "
           "cancel."),
        QString(), true, false);

    // The lists store positions, so they list every value from 0 up.
    QComboBox *notes = ui->midiEventNoteComboBox;
    notes->clear();
    // The bound is inclusive, because row number and note number must be equal. If highestNote()
    // is 127, the loop adds 128 rows and row 60 stands for note 60; skipping or sorting entries
    // would change what stored actions mean.
    for (int note = 0; note <= MIDIManager::highestNote(); ++note)
        notes->addItem(MIDIManager::noteToString(note));
    QComboBox *controllers = ui->midiEventControllerNumberComboBox;
    controllers->clear();
    // Follows the same rule as the notes: the row is the controller number, so controllers without
    // a special name still need their row.
    for (int controller = 0; controller <= MIDIManager::highestControllerNumber(); ++controller)
        controllers->addItem(MIDIManager::controllerDescription(controller));
    // Typing part of a controller's name offers every entry holding it.
    controllers->completer()->setFilterMode(Qt::MatchContains);
    // An editable combo box completes inline by default, which can only extend text from its
    // beginning. A match in the middle of a name needs a popup to be offered. The box must stay
    // editable, since completer() returns null for one that is not.
    controllers->completer()->setCompletionMode(QCompleter::PopupCompletion);

    // The device list is still unfilled here; refreshMIDIEventOptions fills it each time it shows
    // an action.
    setupComboBox(ui->midiEventDeviceComboBox, midiEvent, QStringLiteral("midiDevice"), tr("Edit MIDI Device"));
    setupComboBox(ui->midiEventEventTypeComboBox, midiEvent, QStringLiteral("midiEventType"),
                  tr("Edit MIDI Event Type"));
    setupSpinBox(ui->midiEventChannelSpinBox, midiEvent, QStringLiteral("midiChannel"), tr("Edit MIDI Channel"));
    setupComboBox(controllers, midiEvent, QStringLiteral("midiController"), tr("Edit MIDI Controller"));
    setupSpinBox(ui->midiEventControllerValueSpinBox, midiEvent, QStringLiteral("midiControllerValue"),
                 tr("Edit MIDI Controller Value"));
    setupDoubleSpinBox(ui->midiEventPitchBendValueDoubleSpinBox, midiEvent, QStringLiteral("midiPitchBendValue"),
                       tr("Edit MIDI Event Pitch Bend Value"));
    setupSpinBox(ui->midiEventProgramChangeValueSpinBox, midiEvent, QStringLiteral("midiProgramChangeValue"),
                 tr("Edit MIDI Program Change Value"));
    setupComboBox(notes, midiEvent, QStringLiteral("midiNote"), tr("Edit MIDI Note"));
    setupSpinBox(ui->midiEventVelocitySpinBox, midiEvent, QStringLiteral("midiVelocity"),
                 tr("Edit MIDI Note Velocity"));
    setupSpinBox(ui->midiEventDurationSpinBox, midiEvent, QStringLiteral("midiDuration"),
                 tr("Edit MIDI Event Duration"));
}

void QtMacroEditorWindow::refreshCommentActionOptions()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    if (!action)
        return;
    const NWActionOptions *options = action->options();
    // Target type 0 means a UI element, and any other value counts as a position. The two row
    // groups below get opposite flags, so exactly one way of giving the target is offered.
    const bool element = options->getOption(QStringLiteral("targetType")).toInt() == 0;
    const bool displayed = options->getOption(QStringLiteral("displayOnScreen")).toBool();
    ui->commentDisplayGroupBox->setVisible(displayed);
    // The pause and its length are set among the display options, which
    // do not show while nothing is displayed, yet the macro still waits.
    const bool pauses = options->getOption(QStringLiteral("pauseDuring")).toBool();
    // Of the four combinations only "not displayed, but pausing" shows the note. In the other
    // three the wait is either visible among the display options or does not happen.
    ui->commentPauseNoteLabel->setVisible(!displayed && pauses);
    // The text is rebuilt on each refresh, even while hidden, so the number follows the option: a
    // duration of 1500 reads "still waits 1500 milliseconds here".
    ui->commentPauseNoteLabel->setText(
        tr("Nothing is shown, but the macro still waits %1 milliseconds here. To change that, tick \"Display text "
           "on screen\", change the time or the pause, and untick it again.")
            .arg(options->getOption(QStringLiteral("duration")).toInt()));
    showTargetRows({ui->commentUIElementLabel, ui->commentUIElementPicker}, element);
    showTargetRows({ui->commentPositionLabel, ui->commentPositionXLineEdit, ui->commentPositionYLabel,
                    ui->commentPositionYLineEdit, ui->commentPositionSetButton},
                   !element);
    // The width box stays visible but is disabled under automatic width, so the stored width can
    // still be seen.
    ui->commentWidthSpinBox->setEnabled(options->getOption(QStringLiteral("widthCalculation")).toInt() == 1);
}

void QtMacroEditorWindow::refreshNestedMacroActionOptions()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    if (!action)
        return;
    // This is a local copy, so replacing its first entry below changes the label and not the
    // stored option.
    QStringList path = action->options()->getOption(QStringLiteral("macroActionPath")).toStringList();
    // An empty path names no library: the label stays empty.
    if (!path.isEmpty()) {
        // The one-entry path looks up the library alone. If its display name is "Library", the
        // path {"x", "Tools", "Run"} shows as "Library / Tools / Run". When the library is not
        // found, the stored first entry is shown as it is.
        if (NWAbstractLibraryItem *root = libraryItemAtPath({path.constFirst()}, currentProject(), false))
            path.first() = root->displayName();
    }
    ui->macroActionPathLabel->setText(path.join(QStringLiteral(" / ")));
}

// Rebuilds the list as row 0 for the default device, row 1 for a separator and the devices from
// row 2 on. Clearing loses the current choice, so the caller has to select a row afterwards, as
// refreshMIDIEventOptions does.
void QtMacroEditorWindow::refreshMIDIDevices()
{
    QComboBox *box = ui->midiEventDeviceComboBox;
    const QStringList devices = MIDIManager::get()->availableMIDIOutDevices();
    box->clear();
    // The default entry carries an empty device name as its data, matching the empty option value
    // that selects row 0 on refresh.
    box->addItem(tr("Default MIDI device"), QString());
    box->insertSeparator(box->count());
    if (devices.isEmpty()) {
        box->addItem(tr("No MIDI output devices found"));
        const int row = box->count() - 1;
        // Single rows can be styled and disabled only through a QStandardItemModel, which a
        // QComboBox uses unless given another model. With a different model the message row would
        // remain, but enabled and in the normal font.
        if (auto *model = qobject_cast<QStandardItemModel *>(box->model())) {
            QStandardItem *item = model->item(row);
            item->setFont(italicizedFont(box->font()));
            item->setEnabled(false);
        }
        return;
    }
    // The name is stored as text and as data: the text is for display, while the data is what the
    // stored option is compared with.
    for (const QString &device : devices)
        box->addItem(device, device);
}

void QtMacroEditorWindow::refreshMIDIEventOptions()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    if (!action)
        return;
    // Must run before the selection below, since it empties the box.
    refreshMIDIDevices();
    QComboBox *box = ui->midiEventDeviceComboBox;
    const NWActionOptions *options = action->options();
    const QString device = options->getOption(QStringLiteral("midiDevice")).toString();
    if (device.isEmpty()) {
        box->setCurrentIndex(0);
    } else {
        // Searches the data and not the visible text, so the translated "Not found" suffix cannot
        // get in the way of a match.
        int index = box->findData(device, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            // A stored device that is absent now gets a row of its own with the plain name as
            // data, so showing the action does not silently switch it to another device. With two
            // devices present it becomes row 4, after default, separator and rows 2 and 3. The
            // next refresh drops it and decides afresh.
            box->addItem(tr("%1 (%2)").arg(device, tr("Not found")), device);
            index = box->count() - 1;
        }
        box->setCurrentIndex(index);
    }

    const int type = options->getOption(QStringLiteral("midiEventType")).toInt();
    // An unknown event type leaves the rows as they were, instead of hiding all of them.
    if (type < 0 || type > 3)
        return;
    // Each entry pairs widgets with the event types that use them: 0 is a note, 1 a controller
    // change, 2 a pitch bend and 3 a program change. A new type needs its number here and in the
    // range check above.
    const QList<QPair<QList<QWidget *>, QList<int>>> rows = {
        {{ui->midiEventNoteLabel, ui->midiEventNoteComboBox, ui->midiEventVelocityLabel, ui->midiEventVelocitySpinBox},
         {0}},
        {{ui->midiEventDurationLabel, ui->midiEventDurationSpinBox}, {0, 2}},
        {{ui->midiEventControllerNumberLabel, ui->midiEventControllerNumberComboBox,
          ui->midiEventControllerValueLabel, ui->midiEventControllerValueSpinBox},
         {1}},
        {{ui->midiEventPitchBendValueLabel, ui->midiEventPitchBendValueDoubleSpinBox}, {2}},
        {{ui->midiEventProgramChangeValueLabel, ui->midiEventProgramChangeValueSpinBox}, {3}},
    };
    // For type 2 the duration and pitch bend rows get true and the other three get false. Every
    // row is set on each pass, so nothing lingers from the action shown before.
    for (const auto &row : rows)
        showTargetRows(row.first, row.second.contains(type));
}
