// Which windows of a program a modal dialog of it takes the input of. The
// window manager's view (the dialog is transient for a window and modal)
// tells the window it belongs to; whether it blocks the program's other
// top-level windows as well is up to the toolkit. GTK drops the input of
// every window of the dialog's window group, all of the program's windows
// unless the program made groups, which it publishes nowhere. Qt marks a
// window-modal and an application-modal dialog alike; what tells them apart
// is that Qt hands the activation of a window that an application-modal
// dialog blocks on to the dialog. That is tried once per dialog. A dialog
// shown again at once may come without the mark: one whose states for that
// showing held the mark and were deleted by the window manager is taken as
// marked, another is tried as well (Qt) or says itself whether it is modal
// (GTK).

#include "x11windows_p.h"   // first: it includes Qt's widgets before X11

#include "x11atspinames.h"
#include "x11desktop_p.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace X11AtspiNames;
using namespace X11WindowsInternals;

namespace {

// How long a trial of a dialog waits for the window manager and the program
// to settle an activation; a busy program may take that long.
constexpr int activationTrialMs = 2000;
constexpr int activationRepeatMs = 200;

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

bool chainsMeet(const QList<Window> &a, const QList<Window> &b)
{
    return std::any_of(a.cbegin(), a.cend(), [&b](Window w) { return b.contains(w); });
}

} // namespace

bool X11Desktop::windowIsBlockedByModalWindow(const PlatformElement *window)
{
    if (!ownsElement(window))
        return m_simulated.windowIsBlockedByModalWindow(window);
    if (!window->valid || kindOf(window) != ElementKind::Window || !window->windowNumber || !isValid())
        return false;
    // A modal window takes the input of every window whose chain of owners
    // meets that of its own owner: the owner, those it belongs to, and what
    // else belongs to any of them (a tool window or a modeless dialog of the
    // owner); transient for none of the program's windows, of all of them;
    // never of a dialog that it opened in turn. Of the program's other
    // windows, it may or may not.
    const Window target = Window(window->windowNumber);
    QList<Window> undecided;
    // Dialogs of the program, shown and transient for one of its windows,
    // that are not marked modal, and whether their owners meet the target.
    QList<QPair<Window, bool>> unmarked;
    {
        WINDOWS_LOCKED;
        // A window and those it belongs to in turn, nearest first.
        const auto chainOf = [&x](Window start) {
            QList<Window> chain;
            for (Window w = start; w && !chain.contains(w) && chain.size() < 16; w = x.transientOwner(w))
                chain.append(w);
            return chain;
        };
        const QList<Window> windows = x.windowsOf(window->pid);
        const QList<Window> targetChain = chainOf(target);
        for (Window other : windows) {
            if (other == target || targetChain.contains(other))
                continue;
            const Window owner = x.transientOwner(other);
            if (!x.hasState(other, "_NET_WM_STATE_MODAL")) {
                // A dialog withdrawn and shown again at once may have lost
                // the mark (x11desktop_p.h, `Showing`).
                if (windows.contains(owner) && x.hasType(other, {"DIALOG"}) && x.viewable(other))
                    unmarked.append({other, chainsMeet(targetChain, chainOf(owner))});
                continue;
            }
            if (!windows.contains(owner) || chainsMeet(targetChain, chainOf(owner)))
                return true;
            undecided.append(other);
        }
    }
    if (undecided.isEmpty() && unmarked.isEmpty())
        return false;
    if (!unmarked.isEmpty()) {
        // One whose modal mark for this showing was lost is taken as
        // marked: nothing that Qt does tells that a window-modal dialog
        // blocks its owner.
        std::lock_guard<std::mutex> lock(d->eventMutex);
        noteEventsAhead();
        for (auto dialog = unmarked.begin(); dialog != unmarked.end();) {
            if (!d->showings.value(dialog->first).modalLost) {
                ++dialog;
                continue;
            }
            if (dialog->second)
                return true;
            undecided.append(dialog->first);
            dialog = unmarked.erase(dialog);
        }
    }
    QString toolkit;
    const AtspiReference application = atspi().applicationOfPid(window->pid);
    if (!application.isNull())
        atspi().toolkitName(application.service, toolkit);
    if (toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0) {
        // Qt tells nowhere else that a dialog is application-modal.
        for (const auto &dialog : qAsConst(unmarked)) {
            if (dialogBlocksEveryWindow(dialog.first, target, window->pid))
                return true;
        }
    } else {
        // Other toolkits tell it on the dialog's accessible object.
        for (const auto &dialog : qAsConst(unmarked)) {
            const AtspiReference object = atspiObjectOfWindow(dialog.first, window->pid);
            if (object.isNull() || !atspi().hasState(object, ATSPI_STATE_MODAL))
                continue;
            if (dialog.second)
                return true;
            undecided.append(dialog.first);
        }
    }
    if (undecided.isEmpty())
        return false;
    if (toolkitIsGtk(toolkit))
        return true;
    for (Window dialog : qAsConst(undecided)) {
        if (dialogBlocksEveryWindow(dialog, target, window->pid))
            return true;
    }
    return false;
}

bool X11Desktop::dialogBlocksEveryWindow(unsigned long dialog, unsigned long other, int pid)
{
    // What was found out holds while the dialog shows: hidden, it may be
    // shown again with another modality. The event thread forgets a dialog
    // once it reads that it was hidden.
    {
        std::lock_guard<std::mutex> lock(d->eventMutex);
        noteEventsAhead();
    }
    {
        std::lock_guard<std::mutex> lock(d->modalDialogMutex);
        const auto known = d->applicationModalDialogs.constFind(dialog);
        if (known != d->applicationModalDialogs.cend())
            return *known;
    }
    const std::optional<bool> comesBack = activationComesBackToDialog(dialog, other, pid);
    // Untold (the window manager or the program did not act in time): taken
    // as blocking, and tried again when asked again.
    if (!comesBack)
        return true;
    std::lock_guard<std::mutex> lock(d->modalDialogMutex);
    d->applicationModalDialogs.insert(dialog, *comesBack);
    return *comesBack;
}

void X11Desktop::noteEventsAhead()
{
    XSync(d->events, False);
    // The queued events not noted yet, as they stand: they are noted once
    // the look at the queue is over, which reads from the server.
    struct Ahead
    {
        int queued = 0;
        int noted = 0;
        std::vector<XEvent> events;
    } ahead;
    ahead.noted = d->eventsNotedAhead;
    XEvent unused;
    XCheckIfEvent(
        d->events, &unused,
        [](Display *, XEvent *event, XPointer pointer) -> Bool {
            auto *ahead = reinterpret_cast<Ahead *>(pointer);
            if (ahead->queued++ >= ahead->noted)
                ahead->events.push_back(*event);
            return False;
        },
        reinterpret_cast<XPointer>(&ahead));
    for (std::size_t i = 0; i < ahead.events.size(); ++i)
        d->noteShowing(ahead.events[i], ahead.noted + int(i) + 1);
    d->eventsNotedAhead = ahead.queued;
    // Read from the connection here, they wait for the thread, which is
    // woken for them.
    if (XEventsQueued(d->events, QueuedAlready) > 0)
        d->wake();
}

void X11Desktop::Private::noteShowing(const XEvent &event, int queuedBefore)
{
    switch (event.type) {
    case UnmapNotify: {
        // Shown again, a dialog may have another modality.
        forgetModalDialog(event.xunmap.window);
        Showing &showing = showings[event.xunmap.window];
        showing.modalBefore = showing.modalMarked || showing.modalLost;
        showing.withdrawn = true;
        showing.statesGiven = false;
        showing.modalLost = false;
        return;
    }
    case MapNotify: {
        const auto showing = showings.find(event.xmap.window);
        if (showing != showings.end())
            showing->withdrawn = false;
        return;
    }
    case PropertyNotify: {
        if (event.xproperty.atom != wmStateAtom)
            return;
        Showing &showing = showings[event.xproperty.window];
        if (event.xproperty.state == PropertyNewValue) {
            showing.statesGiven = showing.statesGiven || showing.withdrawn;
            const std::optional<bool> marked = readModalMark(event.xproperty.window, queuedBefore);
            if (marked)
                showing.modalMarked = *marked;
            else if (showing.withdrawn)
                showing.modalMarked = showing.modalBefore;
            return;
        }
        if (showing.withdrawn && showing.statesGiven)
            showing.modalLost = showing.modalMarked;
        showing.statesGiven = false;
        showing.modalMarked = false;
        return;
    }
    case DestroyNotify:
        showings.remove(event.xdestroywindow.window);
        return;
    default:
        return;
    }
}

std::optional<bool> X11Desktop::Private::readModalMark(unsigned long window, int queuedBefore)
{
    std::vector<unsigned long> states;
    {
        X11ErrorTrap trap(events);   // it may have gone
        states = x11PropertyValues(events, window, wmStateAtom, XA_ATOM);
    }
    // The events that the server sent before its answer are queued now: a
    // change of the states among them came before the read.
    struct Look
    {
        Window window;
        Atom atom;
        int skipped;
        bool changed;
    } look{Window(window), Atom(wmStateAtom), queuedBefore, false};
    if (queuedBefore >= 0) {
        XEvent unused;
        XCheckIfEvent(
            events, &unused,
            [](Display *, XEvent *event, XPointer pointer) -> Bool {
                auto *look = reinterpret_cast<Look *>(pointer);
                if (look->skipped > 0)
                    --look->skipped;
                else if (event->type == PropertyNotify && event->xproperty.window == look->window
                         && event->xproperty.atom == look->atom)
                    look->changed = true;
                return False;
            },
            reinterpret_cast<XPointer>(&look));
    }
    if (look.changed)
        return std::nullopt;
    return std::find(states.cbegin(), states.cend(), modalStateAtom) != states.cend();
}

std::optional<bool> X11Desktop::activationComesBackToDialog(unsigned long dialog, unsigned long other, int pid)
{
    // A program tells which window it takes for active ("active" of its
    // object), which settles the trial at once where the other window keeps
    // the activation. Qt always tells it; another program that tells nothing
    // leaves it to the end of the trial.
    const AtspiReference otherObject = atspiObjectOfWindow(other, pid);
    QString toolkit;
    const bool qt = !otherObject.isNull() && atspi().toolkitName(otherObject.service, toolkit) == kAXErrorSuccess
        && toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0;
    const auto active = [this] {
        WINDOWS_LOCKED;
        return x.activeWindow();
    };
    const auto activate = [this](Window window) {
        WINDOWS_LOCKED;
        x.activate(window);
    };
    const QDeadlineTimer deadline(activationTrialMs);
    const Window before = active();
    // The other window must take the activation for the program to hear of it.
    if (before == other) {
        activate(dialog);
        while (active() != dialog && !deadline.hasExpired())
            pause();
    }
    // The window manager may pass over a request (one that comes while it
    // still settles the dialog's own activation), asked again then; and
    // where the program hands the activation on at once, it may never tell
    // the other window active, only that the dialog lost the activation
    // and has it again.
    Window start = active();
    activate(other);
    QElapsedTimer unchanged;
    unchanged.start();
    std::optional<bool> comesBack;
    bool reached = false;
    bool left = false;
    for (;;) {
        const Window now = active();
        left = left || now != start;
        if (now == other) {
            reached = true;
            if (!otherObject.isNull() && atspi().hasState(otherObject, ATSPI_STATE_ACTIVE)) {
                comesBack = false;
                break;
            }
        } else if (now == dialog && (reached || (left && start == dialog))) {
            comesBack = true;
            break;
        }
        if (deadline.hasExpired()) {
            if (now == other && !qt)
                comesBack = false;
            break;
        }
        if (!reached && (now == start || now == dialog) && unchanged.elapsed() >= activationRepeatMs) {
            start = now;
            left = false;
            activate(other);
            unchanged.restart();
        }
        pause();
    }

    // What was active before is active again, but for a window of the
    // program that the dialog takes the activation of (the dialog and what
    // belongs to it are not among them).
    const Window after = active();
    if (!before || before == after)
        return comesBack;
    bool beforeBlocked = false;
    if (comesBack.value_or(true) && before != dialog) {
        WINDOWS_LOCKED;
        X11ErrorTrap trap(x.display);   // it may have gone
        beforeBlocked = x.pid(before) == pid && !x.belongsTo(before, dialog);
        trap.sync();
    }
    if (!beforeBlocked) {
        activate(before);
        const QDeadlineTimer restored(activationTrialMs);
        while (active() == after && !restored.hasExpired())
            pause();
    }
    return comesBack;
}
