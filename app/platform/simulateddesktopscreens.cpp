// The simulated desktop's screens: their layout, the menu bar and the
// active displays.

#include "simulateddesktop.h"

#include "geometryhelpers.h"

void SimulatedDesktop::setScreenLayout(const QList<QRect> &geometries, const QList<QRect> &available,
                                       int mainScreen)
{
    {
        // The lock ends before notifyDisplayObservers(), so observers that ask for the screens do
        // so after the new layout is stored whole and this function has let go of the mutex.
        Locker locker(m_mutex);
        // The geometries go to the foundation's screen layout, so that every
        // screen function of the program sees the same displays.
        if (geometries.isEmpty()) {
            setScreenLayoutOverride(std::nullopt);
            // An empty m_screenAvailable also tells mainScreen() that no layout was set here and
            // that keyboard focus decides.
            m_screenAvailable.clear();
            m_mainScreen = 0;
        } else {
            setScreenLayoutOverride(ScreenLayout{geometries, 0});
            // A list of another length cannot be paired with the screens, so each screen then
            // counts as wholly usable. Either way the list is not empty here.
            m_screenAvailable = available.size() == geometries.size() ? available : geometries;
            m_mainScreen = mainScreen;
        }
    }
    notifyDisplayObservers();
}

// A negative height makes menuBarHeight() derive one from the primary screen; 0 is a real height
// and means no menu bar.
void SimulatedDesktop::setMenuBarHeight(int height)
{
    Locker locker(m_mutex);
    m_menuBarHeight = height;
}

// Any value but 0 makes activeDisplayBounds() fail with it; 0 lets it succeed again.
void SimulatedDesktop::setActiveDisplayListError(int error)
{
    Locker locker(m_mutex);
    m_displayListError = error;
}

QList<QRect> SimulatedDesktop::screenGeometries(QList<QRect> *available) const
{
    // Primary first, as the system lists its screens.
    const ScreenLayout layout = currentScreenLayout();
    QList<QRect> geometries = layout.geometries;
    QList<QRect> usable;
    // The stored areas count only while they match the current layout in number. Otherwise the
    // layout's own areas are used, and a screen without one gets its full geometry.
    if (!m_screenAvailable.isEmpty() && m_screenAvailable.size() == geometries.size()) {
        usable = m_screenAvailable;
    } else {
        for (int i = 0; i < geometries.size(); ++i)
            usable << layout.available.value(i, geometries.at(i));
    }
    // Both lists get the same move, so an index still means one screen in both: with primaryIndex
    // 2, A B C becomes C A B.
    if (layout.primaryIndex > 0 && layout.primaryIndex < geometries.size()) {
        geometries.move(layout.primaryIndex, 0);
        usable.move(layout.primaryIndex, 0);
    }
    if (available)
        *available = usable;
    return geometries;
}

int SimulatedDesktop::menuBarHeight() const
{
    Locker locker(m_mutex);
    if (m_menuBarHeight >= 0)
        return m_menuBarHeight;
    // Nearest thing on Linux: a panel along the top of the primary screen.
    QList<QRect> available;
    const QList<QRect> geometries = screenGeometries(&available);
    if (geometries.isEmpty())
        return 0;
    // A primary screen with top 0 and an available top of 27 gives 27; a panel at another edge
    // leaves both tops equal and gives 0.
    return qMax(0, available.first().top() - geometries.first().top());
}

int SimulatedDesktop::primaryHeight() const
{
    const QList<QRect> geometries = screenGeometries();
    return geometries.isEmpty() ? 0 : geometries.first().height();
}

QList<PlatformScreen> SimulatedDesktop::screens() const
{
    // menuBarHeight() takes the same mutex while it is held here, so the mutex must allow nested
    // locking by one thread.
    Locker locker(m_mutex);
    QList<QRect> available;
    const QList<QRect> geometries = screenGeometries(&available);
    const int h = primaryHeight();
    const int menuBar = menuBarHeight();
    // Turns Qt's downward y into one that grows upward from the primary screen's bottom edge. With
    // a primary height of 1080, a screen at y 0 that is 1200 high gets y 1080 - 1200 = -120.
    const auto flip = [h](const QRect &r) {
        return QRectF(r.x(), h - (r.y() + r.height()), r.width(), r.height());
    };
    QList<PlatformScreen> result;
    for (int i = 0; i < geometries.size(); ++i) {
        QRect visible = available.value(i, geometries.at(i));
        // Moves the top edge alone, the bottom stays. The larger top wins, so a panel already left
        // out is not subtracted twice: with a menu bar of 27, an available top of 27 stays 27.
        visible.setTop(qMax(visible.top(), geometries.at(i).top() + menuBar));
        result.append({i, flip(geometries.at(i)), flip(visible)});
    }
    return result;
}

PlatformScreen SimulatedDesktop::mainScreen() const
{
    Locker locker(m_mutex);
    const QList<PlatformScreen> all = screens();
    if (all.isEmpty())
        return {};
    int index = m_mainScreen;
    if (m_screenAvailable.isEmpty()) {
        // The screen holding the window with keyboard focus, in the order
        // of screens(): primary first.
        const ScreenLayout layout = currentScreenLayout();
        index = 0;
        if (layout.focusIndex >= 0 && layout.focusIndex < layout.geometries.size()) {
            // focusIndex counts in the layout's own order, so the screen is found again by its
            // geometry; without a match, -1 becomes 0, the primary.
            const int found = screenGeometries().indexOf(layout.geometries.at(layout.focusIndex));
            index = qMax(0, found);
        }
    }
    // An index outside the list, which setScreenLayout() accepts, falls back to the primary
    // screen.
    return all.value(index, all.first());
}

// The bounds keep Qt's top-left origin, unlike the flipped frames of screens(). On failure
// `bounds` is left as it was, on success `error` is.
bool SimulatedDesktop::activeDisplayBounds(QList<QRectF> &bounds, int &error) const
{
    Locker locker(m_mutex);
    if (m_displayListError != 0) {
        error = m_displayListError;
        return false;
    }
    bounds.clear();
    for (const QRect &r : screenGeometries())
        bounds << QRectF(r);
    return true;
}
