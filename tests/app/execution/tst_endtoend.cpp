#include "executionfixture.h"

#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "qmenuwindow.h"
#include "simulatedelement.h"
#include "uielement.h"
#include "uielement_p.h"
#include "uielementcollection.h"

#include <QFile>

namespace {

// Finds a recorded element by its title among the desktop's elements, and
// tells whether its centre is covered by asking the desktop's hit test.
class DesktopTitleFinder : public ActionTargetFinder
{
public:
    explicit DesktopTitleFinder(SimulatedDesktop &desktop)
        : desktop(desktop)
        , fallback(ActionTargetFinder::get())
    {
        previous = ActionTargetFinder::install(this);
    }
    ~DesktopTitleFinder() override { ActionTargetFinder::install(previous); }

    bool isNull(const UIElementIdentifier *identifier) override
    {
        const auto *collection = qobject_cast<const UIElementCollection *>(identifier);
        return !collection || collection->elements().isEmpty();
    }

    int findInteractionPoint(const UIElementIdentifier *identifier, QPoint &point, bool clickable, int,
                             const QVariant &, QObject **) override
    {
        const auto *collection = qobject_cast<const UIElementCollection *>(identifier);
        const QString title =
            collection->elements().first()->platformSpecificEntity()->property("title").toString();
        PlatformElement *element = desktop.element(title);
        if (!element || !element->frame)
            return 1;
        point = element->frame->center().toPoint();
        if (clickable) {
            PlatformElement *systemWide = desktop.createSystemWideElement();
            PlatformElement *hit = nullptr;
            desktop.copyElementAtPosition(systemWide, point, hit);
            const bool uncovered = hit == element;
            desktop.releaseElement(hit);
            desktop.releaseElement(systemWide);
            if (!uncovered)
                return 2;
        }
        return 0;
    }

    void raiseElement(QObject *, int, int) override {}
    int findWindow(const UIElementIdentifier *, QVariant &, int, const QVariant &) override { return 1; }
    QVariant focusedWindow() override { return fallback->focusedWindow(); }
    QVariant windowUnderMouse() override { return fallback->windowUnderMouse(); }
    bool isNullWindow(const QVariant &window) override { return fallback->isNullWindow(window); }
    QPoint proportionalScreenPosition(int display, double x, double y, const QVariant &window) override
    {
        return fallback->proportionalScreenPosition(display, x, y, window);
    }

private:
    SimulatedDesktop &desktop;
    ActionTargetFinder *fallback = nullptr;
    ActionTargetFinder *previous = nullptr;
};

UIElementCollection *recordedElement(const QString &title)
{
    auto *level = new UIElement_p;
    level->setProperty("title", title);
    level->setProperty("role", QStringLiteral("AXButton"));
    auto *element = new UIElement;
    element->setPlatformSpecificEntity(level);
    auto *collection = new UIElementCollection;
    collection->setElements(UIElementList(QList<UIElement *>{element}));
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

TEST_F(EndToEndTest, ButtonRunsAMacroThatTypesClicksDragsScrollsAndRunsACommand)
{
    loadDesktop("execution/notes.json");
    DesktopTitleFinder finder(desktop);
    const QString marker = folder.filePath(QStringLiteral("done"));

    NWAction *click = makeAction("click");
    click->options()->setOption(QStringLiteral("targetUIElement"), recordedElement(QStringLiteral("Save")));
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
    const QPointF home(5, 5), save(160, 125);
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
