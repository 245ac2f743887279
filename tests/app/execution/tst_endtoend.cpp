/*
 * Runs complete macros against a simulated desktop and compares what reaches that desktop with
 * what the macro should produce. Both tests aim a click at a button recorded by recordOkButton()
 * on a separate desktop. The first starts its macro from a menu button's action and compares the
 * posted events, then the gaps between them. The second swaps in a backend that logs reads and
 * posts, and checks what comes between the pointer's move and the press. The platform backend is a
 * global setting, so code that swaps it has to put the old one back before its own desktop goes
 * out of scope.
 */
#include "executionfixture.h"

#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "qmenuwindow.h"
#include "accessibilitydesktop.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <QFile>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <mutex>

namespace {

// The recorded OK button of Notes' Save dialog, as the user picked it at its
// centre on the desktop where it was recorded.
UIElementCollection *recordOkButton(const QString &desktopFile)
{
    SimulatedDesktop recording;
    PlatformBackend *previous = platformBackend();
    setPlatformBackend(&recording);
    QString error;
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // so do not compile in a function that returns a pointer.
    EXPECT_TRUE(loadAccessibilityDesktop(recording, testDataPath(desktopFile), &error)) << qPrintable(error);
    NativeUIElement picked;
    picked.setToElementAtScreenPosition(QPoint(634, 413), QString(), false, {}, true);
    auto *collection = new UIElementCollection;
    collection->setElements(UIElementList(QList<UIElement *>{new UIElement(picked)}));
    // Clears the local pick while the recording desktop is still the backend; left to the end of
    // the function, its destruction would come after the switch back. The collection holds its own
    // UIElement made from the pick.
    picked = NativeUIElement();
    setPlatformBackend(previous);
    return collection;
}

// One posted event in a form that can be compared and printed. Expected and actual events share
// it, but pauseBefore means something only on the expected side.
struct Entry
{
    int type;
    // -1 for mouse, wheel and modifier events, since 0 is a real key code: command+a below gives
    // 0.
    int keyCode;
    quint64 flags;
    QPointF at;
    int clicks;
    int wheel;
    double pauseBefore;   // least time since the entry before

    // Leaves pauseBefore out: the gaps are lower bounds rather than exact values, and the test
    // checks them in a loop of their own.
    friend bool operator==(const Entry &a, const Entry &b)
    {
        return a.type == b.type && a.keyCode == b.keyCode && a.flags == b.flags && a.at == b.at
            && a.clicks == b.clicks && a.wheel == b.wheel;
    }
    // GoogleTest prints entries with this when the lists differ. std::dec has to follow the flags,
    // or clicks and wheel would come out in hex too.
    friend std::ostream &operator<<(std::ostream &os, const Entry &e)
    {
        return os << "{type " << e.type << ", key " << e.keyCode << ", flags 0x" << std::hex << e.flags << std::dec
                  << ", at " << e.at.x() << "," << e.at.y() << ", clicks " << e.clicks << ", wheel " << e.wheel
                  << "}";
    }
};

} // namespace

using EndToEndTest = ExecutionTest;

// The click finds the recorded button again on a desktop where its dialog has
// moved to the second screen.
TEST_F(EndToEndTest, ButtonRunsAMacroThatTypesClicksDragsScrollsAndRunsACommand)
{
    NWAction *click = makeAction("click");
    click->options()->setOption(QStringLiteral("targetUIElement"), recordOkButton("desktops/notes.json"));
    QString error;
    ASSERT_TRUE(loadAccessibilityDesktop(desktop, testDataPath("desktops/notes-moved.json"), &error))
        << qPrintable(error);
    // The click, the drag and the scroll each put the pointer back where it was, so this position
    // returns in the expected list as home.
    desktop.setPointerLocation(QPointF(5, 5));
    // Created by the shell command, the macro's last action, so the file shows that the run got to
    // its end.
    const QString marker = folder.filePath(QStringLiteral("done"));

    // The pause=30 stands in place of the delay of 20 after command+a, while shift+b, with nothing
    // written after it, is followed by the 20. Hence the 30 before shift goes down and the 20
    // before the click's first move in the expected list.
    addMacro(QStringLiteral("Demo"), {
        keystrokes(QStringLiteral("command+a pause=30 shift+b"), 20),
        click,
        makeAction("clickAndDrag", {{"targetType", 3}, {"targetStartPositionX", 150}, {"targetStartPositionY", 250},
                                    {"targetEndPositionX", 350}, {"targetEndPositionY", 250},
                                    {"modifiersAlt", true}}),
        makeAction("scroll", {{"targetType", 1}, {"targetPositionX", 300}, {"targetPositionY", 350},
                              {"scrollY", -120}}),
        makeAction("executeShellCommand", {{"shellCommand", QStringLiteral("printf done > '%1'").arg(marker)}}),
    });

    NWMenu *menu = new NWMenu(QStringLiteral("Main"), project.data());
    NWMenuItem *button = menu->menuItems().at(0);
    button->leftClickMacroAction()->setType(NWMenuItemAction::RunMacro);
    button->leftClickMacroAction()->setMacroPath({"@project", "Demo"});
    QMenuWindow window(menu);

    // What the menu window does when the button is pressed.
    const NWMenuItemAction *pressed = button->leftClickMacroAction();
    // The last argument, false, leaves error boxes switched on; only then does the check for zero
    // dialogs below say anything.
    const int id = manager()->invokeMacroActionAtPath(pressed->macroPath(), project, pressed->shouldRepeat(), &window,
                                                      false);
    ASSERT_GT(id, 0);
    // The call above returns an id while the run may still be going on, so the marker and the
    // events can be looked at only after this.
    ASSERT_EQ(finish(id), 1);
    EXPECT_TRUE(QFile::exists(marker)) << "the run waited for the command";
    EXPECT_EQ(dialogs.count(), 0);

    const quint64 cmd = kCGEventFlagMaskCommand, shift = kCGEventFlagMaskShift, alt = kCGEventFlagMaskAlternate;
    const int fc = kCGEventFlagsChanged, kd = kCGEventKeyDown, ku = kCGEventKeyUp, mv = kCGEventMouseMoved;
    const int md = kCGEventLeftMouseDown, mu = kCGEventLeftMouseUp, dr = kCGEventLeftMouseDragged;
    // The button's centre after the move is (2434, 713). It was picked at (634, 413), so a click
    // that reused the recorded position would not match.
    const QPointF home(5, 5), save(2390 + 44, 700 + 13);
    std::vector<Entry> expected = {
        {fc, -1, cmd, home, 0, 0, 0},   {kd, 0, cmd, home, 0, 0, 0},    {ku, 0, cmd, home, 0, 0, 0},
        {fc, -1, 0, home, 0, 0, 0},
        {fc, -1, shift, home, 0, 0, 30}, {kd, 11, shift, home, 0, 0, 0}, {ku, 11, shift, home, 0, 0, 0},
        {fc, -1, 0, home, 0, 0, 0},
        {mv, -1, 0, save, 0, 0, 20},    {md, -1, 0, save, 1, 0, 12},    {mu, -1, 0, save, 1, 0, 12},
        {mv, -1, 0, home, 0, 0, 12},
        {mv, -1, 0, {150, 250}, 0, 0, 0}, {md, -1, alt, {150, 250}, 1, 0, 12},
    };
    // The drag goes in steps of 20 from its start at 150: 170, 190 and so on to 310, eight events.
    // The next one is already the end point, 350, so 330 does not occur.
    for (int x = 170; x <= 310; x += 20)
        expected.push_back({dr, -1, alt, {double(x), 250}, 1, 0, 12});
    expected.push_back({dr, -1, alt, {350, 250}, 1, 0, 12});
    expected.push_back({mu, -1, alt, {350, 250}, 1, 0, 12});
    expected.push_back({mv, -1, 0, home, 0, 0, 12});
    expected.push_back({mv, -1, 0, {300, 350}, 0, 0, 0});
    expected.push_back({kCGEventScrollWheel, -1, 0, {300, 350}, 0, -120, 12});
    expected.push_back({mv, -1, 0, home, 0, 0, 0});

    const QList<PostedEvent> events = desktop.postedEvents();
    std::vector<Entry> actual;
    for (const PostedEvent &e : events)
        actual.push_back({e.type, e.keyCode, e.flags, e.location, e.clickCount, e.wheel1, 0});
    // Has to be fatal: the loop below indexes events by the size of expected and would run past
    // the end of a shorter list.
    ASSERT_EQ(actual, expected);
    // Starts at 1 because a gap needs an entry before it. Only the least time is checked, so a
    // slow run still passes; with the slack of 0.1, a gap of 12 may be as short as 11.9.
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_GE(events.at(int(i)).timestamp - events.at(int(i) - 1).timestamp, expected[i].pauseBefore - 0.1)
            << "before entry " << i;
}

namespace {

// Records, in order, the reads of the desktop that tell what a press at a
// point would reach, and the events posted; with each read and post made on
// the main thread, how often that thread had waited so far (its voluntary
// context switches: a sleep, or a wait for anything, is one).
class ReadRecordingDesktop : public SimulatedDesktop
{
public:
    struct Entry
    {
        QString what;
        // A running total for the thread, so it says something only when compared with the total
        // in another entry.
        long mainThreadWaits;   // -1: on another thread
    };

    quint64 windowNumberAtPoint(const QPoint &point) override
    {
        // The reads call the base class first and are noted afterwards, so an entry's total
        // includes the waits made by the read itself.
        const quint64 number = SimulatedDesktop::windowNumberAtPoint(point);
        note(QStringLiteral("window at point"));
        return number;
    }
    int copyElementAtPosition(const PlatformElement *root, const QPointF &point, PlatformElement *&element) override
    {
        const int error = SimulatedDesktop::copyElementAtPosition(root, point, element);
        note(QStringLiteral("element at point"));
        return error;
    }
    int copyAttributeValue(const PlatformElement *element, const QString &attribute, QVariant &value) override
    {
        const int error = SimulatedDesktop::copyAttributeValue(element, attribute, value);
        note(QStringLiteral("attribute ") + attribute);
        return error;
    }
    int copyMultipleAttributeValues(const PlatformElement *element, const QStringList &attributes,
                                    QList<QVariant> &values) override
    {
        const int error = SimulatedDesktop::copyMultipleAttributeValues(element, attributes, values);
        note(QStringLiteral("attributes ") + attributes.join(QLatin1Char(',')));
        return error;
    }
    bool windowIsBlockedByModalWindow(const PlatformElement *window) override
    {
        const bool blocked = SimulatedDesktop::windowIsBlockedByModalWindow(window);
        note(QStringLiteral("modal block"));
        return blocked;
    }
    ClickTaker clickTakerAt(const PlatformElement *element, const QPoint &point) override
    {
        const ClickTaker taker = SimulatedDesktop::clickTakerAt(element, point);
        note(QStringLiteral("click taker"));
        return taker;
    }
    void postEvent(const PostedEvent &event) override
    {
        // Noted before the event is passed on, the reverse of the reads, so waits inside the
        // posting are left out. Equal totals on a read and the post after it therefore mean no
        // wait between the end of one and the start of the other.
        note(QStringLiteral("posted %1").arg(event.type));
        SimulatedDesktop::postEvent(event);
    }

    QList<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(m_entriesMutex);
        return m_entries;
    }

private:
    void note(const QString &what)
    {
        long waits = -1;
        // RUSAGE_THREAD reports on the calling thread alone, so the total is the main thread's
        // only when this runs there.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            rusage usage = {};
            getrusage(RUSAGE_THREAD, &usage);
            waits = usage.ru_nvcsw;
        }
        std::lock_guard<std::mutex> lock(m_entriesMutex);
        m_entries.append({what, waits});
    }

    mutable std::mutex m_entriesMutex;
    QList<Entry> m_entries;
};

} // namespace

// The check right before a click's press reads what takes a click at the
// element's point and the element's own state, and reads the window at the
// point last: a window that comes while the other reads wait for the
// element's program takes no press. The main thread posts the press right
// after that read, without waiting for anything in between.
TEST_F(EndToEndTest, TheLastCheckReadsTheWindowAtThePointLastAndThePressFollowsWithoutAWait)
{
    NWAction *click = makeAction("click");
    click->options()->setOption(QStringLiteral("targetUIElement"), recordOkButton("desktops/notes.json"));
    NWMacroAction *macro = addMacro(QStringLiteral("Click"), {click});
    ReadRecordingDesktop recording;
    QString error;
    ASSERT_TRUE(loadAccessibilityDesktop(recording, testDataPath("desktops/notes.json"), &error)) << qPrintable(error);
    recording.setPointerLocation(QPointF(5, 5));
    setPlatformBackend(&recording);
    const int status = run(macro, true);
    // Put back before the status is asserted: a failing ASSERT returns at once and would leave the
    // backend pointing at a destroyed local.
    setPlatformBackend(&desktop);
    ASSERT_EQ(status, 1);

    const QList<ReadRecordingDesktop::Entry> entries = recording.entries();
    QStringList told;
    for (const auto &entry : entries)
        told << entry.what + QStringLiteral(" (") + QString::number(entry.mainThreadWaits) + QLatin1Char(')');
    SCOPED_TRACE(qPrintable(told.join('\n')));
    // Finds the first match, or -1. The click also moves the pointer back after the press, so it
    // matters that the first move is taken.
    const auto indexOf = [&entries](const QString &what) {
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i).what == what)
                return i;
        }
        return -1;
    };
    // From the pointer's move to the element on, to the press.
    const int moved = indexOf(QStringLiteral("posted %1").arg(kCGEventMouseMoved));
    const int pressed = indexOf(QStringLiteral("posted %1").arg(kCGEventLeftMouseDown));
    ASSERT_GE(moved, 0);
    // Also fails when no press was posted, as pressed is then -1. With the move at 10 and the
    // press at 13, the smallest distance that passes, mid(11, 2) takes entries 11 and 12, so
    // constLast() below has an element to return.
    ASSERT_GT(pressed, moved + 2) << "no check between the move and the press";
    const QList<ReadRecordingDesktop::Entry> check = entries.mid(moved + 1, pressed - moved - 1);
    EXPECT_TRUE(std::any_of(check.cbegin(), check.cend(),
                            [](const ReadRecordingDesktop::Entry &e) { return e.what == QLatin1String("element at point"); }))
        << "what takes the click was not read";
    const ReadRecordingDesktop::Entry &last = check.constLast();
    EXPECT_EQ(last.what, QStringLiteral("window at point"));
    // Must come before the comparison: two entries from other threads would both hold -1 and
    // compare as equal.
    ASSERT_GE(last.mainThreadWaits, 0) << "not read on the main thread";
    EXPECT_EQ(entries.at(pressed).mainThreadWaits, last.mainThreadWaits)
        << "the main thread waited between the last read and the press";
}
