#include "executionfixture.h"

#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "qmenuwindow.h"
#include "accessibilitydesktop.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <QFile>

namespace {

// The recorded OK button of Notes' Save dialog, as the user picked it at its
// centre on the desktop where it was recorded.
UIElementCollection *recordOkButton(const QString &desktopFile)
{
    SimulatedDesktop recording;
    PlatformBackend *previous = platformBackend();
    setPlatformBackend(&recording);
    QString error;
    EXPECT_TRUE(loadAccessibilityDesktop(recording, testDataPath(desktopFile), &error)) << qPrintable(error);
    NativeUIElement picked;
    picked.setToElementAtScreenPosition(QPoint(634, 413), QString(), false, {}, true);
    auto *collection = new UIElementCollection;
    collection->setElements(UIElementList(QList<UIElement *>{new UIElement(picked)}));
    picked = NativeUIElement();
    setPlatformBackend(previous);
    return collection;
}

struct Entry
{
    int type;
    int keyCode;
    quint64 flags;
    QPointF at;
    int clicks;
    int wheel;
    double pauseBefore;   // least time since the entry before

    friend bool operator==(const Entry &a, const Entry &b)
    {
        return a.type == b.type && a.keyCode == b.keyCode && a.flags == b.flags && a.at == b.at
            && a.clicks == b.clicks && a.wheel == b.wheel;
    }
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
    desktop.setPointerLocation(QPointF(5, 5));
    const QString marker = folder.filePath(QStringLiteral("done"));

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
    const int id = manager()->invokeMacroActionAtPath(pressed->macroPath(), project, pressed->shouldRepeat(), &window,
                                                      false);
    ASSERT_GT(id, 0);
    ASSERT_EQ(finish(id), 1);
    EXPECT_TRUE(QFile::exists(marker)) << "the run waited for the command";
    EXPECT_EQ(dialogs.count(), 0);

    const quint64 cmd = kCGEventFlagMaskCommand, shift = kCGEventFlagMaskShift, alt = kCGEventFlagMaskAlternate;
    const int fc = kCGEventFlagsChanged, kd = kCGEventKeyDown, ku = kCGEventKeyUp, mv = kCGEventMouseMoved;
    const int md = kCGEventLeftMouseDown, mu = kCGEventLeftMouseUp, dr = kCGEventLeftMouseDragged;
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
    ASSERT_EQ(actual, expected);
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_GE(events.at(int(i)).timestamp - events.at(int(i) - 1).timestamp, expected[i].pauseBefore - 0.1)
            << "before entry " << i;
}
