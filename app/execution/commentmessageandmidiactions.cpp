// Actions that talk to the user or to MIDI devices: comments shown as text
// bubbles, message boxes that hold the run until answered, and MIDI events.

#include "actionexecutionhandler.h"

#include "actionoptionvalues.h"
#include "geometryhelpers.h"
#include "midimanager.h"
#include "nativemessagebox.h"
#include "nwproject.h"
#include "otherwindows.h"
#include "qsettingsserializer.h"
#include "qttextwindow.h"
#include "threadhandoff.h"

#include <cmath>

using namespace ActionOptionValues;

// The action does not wait for the bubble: it ends once the main thread has been given the task.
// The bubble has no parent and deletes itself when it closes.
void ActionExecutionHandler::comment(const NWAction &action)
{
    if (!boolOption(action, "displayOnScreen"))
        return;
    QPoint point(0, 0);
    if (!getActionTargetPosition(point, action))
        return;
    const int duration = intOption(action, "duration");
    const QColor colour = colorOption(action, "color");
    const QString text = stringOption(action, "text");
    // The stored width counts only when `widthCalculation` is not 0. With calculation 0 and a
    // stored width of 300, the bubble is given 0.
    const int width = intOption(action, "widthCalculation") != 0 ? intOption(action, "width") : 0;
    executeInMainThread([point, text, colour, duration, width] {
        auto *bubble = new QtTextWindow(point, text, colour, duration, width, nullptr);
        QObject::connect(bubble, &QtTextWindow::closed, bubble, &QObject::deleteLater);
    });
}

namespace {

// Where on its display the alert's centre goes, by "displaySection".
QPointF sectionFractions(int section)
{
    // The display is cut into thirds each way, whose centres lie at 1/6, 1/2 and 5/6. On a display
    // 1440 wide, section 2 puts the centre 240 from the left edge and halfway down. Numbers
    // without a case fall to the middle.
    switch (section) {
    case 2: return {1.0 / 6, 0.5};
    case 3: return {5.0 / 6, 0.5};
    case 4: return {0.5, 1.0 / 6};
    case 5: return {0.5, 5.0 / 6};
    case 7: return {1.0 / 6, 1.0 / 6};
    case 8: return {5.0 / 6, 1.0 / 6};
    case 9: return {1.0 / 6, 5.0 / 6};
    case 10: return {5.0 / 6, 5.0 / 6};
    default: return {0.5, 0.5};
    }
}

} // namespace

namespace {

// The longest message a box shows: laying out a longer text holds the main
// thread for seconds, and no one reads it in a box.
constexpr int maximumMessageBoxText = 10000;

} // namespace

// Returns while the box is still open. The run is held by the waiting state set at the end, until
// onMessageBoxFinished brings the answer back to the handler.
void ActionExecutionHandler::messageBox(const NWAction &action)
{
    const QString title = stringOption(action, "title");
    const QString text = stringOption(action, "text");
    // Title and text share the limit: 200 and 9800 characters are still shown, one more fails. The
    // text does not change between attempts, so the failure is final.
    if (title.size() + text.size() > maximumMessageBoxText) {
        signalActionFailed(tr("The message is too long to show: %L1 characters, where a message box shows at most "
                              "%L2.")
                               .arg(title.size() + text.size())
                               .arg(maximumMessageBoxText),
                           false);
        return;
    }
    const bool cancelButton = intOption(action, "buttons") == 1;
    const int display = intOption(action, "targetDisplay");
    const QPointF fractions = sectionFractions(intOption(action, "displaySection"));
    const bool offerDontShowAgain = boolOption(action, "dontShowAgainButton");
    const QString key = stringOption(action, "uuid");
    const QString iconPath = stringOption(action, "iconPath");
    const QVariant embeddedIcon = option(action, "embeddedIcon");
    // A reference of its own keeps the project alive until the main thread has made the icon.
    const QSharedPointer<NWProject> runProject = project;

    // The box lives on the main thread; the end of the run cancels it there.
    const auto box = QSharedPointer<QPointer<NativeMessageBox>>::create();
    // The QPointer is null before the box is made and again once it is deleted, so a run that ends
    // after the answer cancels nothing. It is read on the main thread only, where the box is made
    // and deleted.
    connect(this, &ActionExecutionHandler::finished, this, [box] {
        executeInMainThread([box] {
            if (*box)
                (*box)->cancel();
        });
    });
    // The box may outlive the handler, so its answer goes through this shared link and not through
    // `this`. The task below uses local copies for the same reason: naming a member there would
    // capture `this`.
    const std::shared_ptr<Link> target = link;
    executeInMainThread([=] {
        auto *shown = new NativeMessageBox;
        *box = shown;
        QObject::connect(shown, &NativeMessageBox::finished, shown, &QObject::deleteLater);
        QObject::connect(shown, &NativeMessageBox::finished, shown, [target](int result) {
            postToHandler(target, [result](ActionExecutionHandler *handler) { handler->onMessageBoxFinished(result); });
        });
        const QIcon icon = NWAction::actionIcon(iconPath, entityVariantToIcon(embeddedIcon), runProject.data());
        const QPoint position = getProportionalScreenPosition(display, fractions.x(), fractions.y(), nullptr);
        shown->show(title, text, icon, key, cancelButton, offerDontShowAgain, position);
    });
    actionState = kActionWaiting;
}

// Any answer but 0 completes the action. 0 ends the macro as cancelled; that call is queued, so it
// runs after this method has returned.
void ActionExecutionHandler::onMessageBoxFinished(int result)
{
    if (result != 0)
        actionState = kActionDone;
    else
        QMetaObject::invokeMethod(this, "endCurrentMacro", Qt::QueuedConnection,
                                  Q_ARG(int, MenuActionManager::kEndCancelled));
    // After an answer of 0 this method has left the state as it was, so the action is not marked
    // done here.
    maybeProceedToNextAction();
}

int ActionExecutionHandler::pitchBendValue(double percent)
{
    // What lies beyond -100 to 100 is kept to the range before it becomes a
    // whole number.
    const double bend = changeRange(percent, -100, 100, 0, 16383);
    // 50 becomes 12287.25 and is cut to 12287; 150 ends at 16383. NaN is caught first, because
    // converting it to int is undefined.
    return std::isnan(bend) ? 0 : int(std::trunc(clamp(bend, 0, 16383)));
}

void ActionExecutionHandler::midiEvent(const NWAction &action)
{
    MIDIManager *midi = MIDIManager::get();
    QString device = stringOption(action, "midiDevice");
    // An action without a device of its own uses the application's default. Only when that is
    // empty too does the action fail.
    if (device.isEmpty())
        device = midi->applicationDefaultMIDIDevice();
    if (device.isEmpty()) {
        signalActionFailed(tr("There are no available MIDI output devices"), false);
        return;
    }
    const int type = intOption(action, "midiEventType");
    const int channel = intOption(action, "midiChannel");
    // Filled by the send calls and used as the failure text below. Each case must therefore set
    // `sent`, or a message that went out would be reported as failed.
    QString error;
    bool sent = false;
    switch (type) {
    case 0:
        sent = midi->sendNote(device, channel, intOption(action, "midiNote"), intOption(action, "midiVelocity"),
                              intOption(action, "midiDuration"), error);
        break;
    case 1:
        sent = midi->sendControllerValue(device, channel, intOption(action, "midiController"),
                                         intOption(action, "midiControllerValue"), error);
        break;
    case 2:
        sent = midi->sendPitchBend(device, channel, pitchBendValue(doubleOption(action, "midiPitchBendValue")),
                                   intOption(action, "midiDuration"), error);
        break;
    case 3:
        sent = midi->sendProgramChange(device, channel, intOption(action, "midiProgramChangeValue"), error);
        break;
    default:
        signalActionFailed(tr("Invalid MIDI event type: %1").arg(type), false);
        return;
    }
    if (!sent)
        signalActionFailed(error, false);
}
