/*
 * Launches the text entry script as a Python process and reads its state back from the lines it
 * prints. Both start() overloads only settle the environment and the backend. The queries then
 * search the printed lines from the end through lastOf(), so the newest report counts, and
 * becomesActive() and becomesInactive() repeat such a query in waitUntil().
 */
#include "gtkentrywindow.h"

#include "eventloopwait.h"
#include "xserver.h"

#include <QRegularExpression>

namespace {

bool startFixture(AccessibleFixtureProcess &process, QProcessEnvironment environment, const QString &title,
                  bool wayland, bool maximized, QString *error)
{
    // The backend is forced, so that a session offering both displays gives the one the caller
    // asked for. NO_AT_BRIDGE keeps GTK 3 from loading its accessibility bridge.
    environment.insert(QStringLiteral("GDK_BACKEND"), wayland ? QStringLiteral("wayland") : QStringLiteral("x11"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    QStringList arguments{QStringLiteral(QUINTARO_GTK_ENTRY_FIXTURE), title};
    if (maximized)
        arguments << QStringLiteral("maximized");
    // The system's Python: the one that has the toolkits' bindings.
    return process.start(QStringLiteral("/usr/bin/python3"), arguments, error, environment);
}

} // namespace

bool GtkEntryWindow::start(const WestonSession &session, const QString &title, bool wayland, bool maximized,
                           QString *error)
{
    return startFixture(m_process, session.environment(), title, wayland, maximized, error);
}

bool GtkEntryWindow::start(const QProcessEnvironment &environment, const QString &title, QString *error)
{
    return startFixture(m_process, environment, title, false, false, error);
}

bool GtkEntryWindow::isActive() const
{
    // False also while neither word has been printed, so becomesInactive() holds at once then.
    return lastOf({QStringLiteral("active"), QStringLiteral("inactive")}) == QLatin1String("active");
}

bool GtkEntryWindow::becomesActive()
{
    return waitUntil([this] { return isActive(); });
}

bool GtkEntryWindow::becomesInactive()
{
    return waitUntil([this] { return !isActive(); });
}

QString GtkEntryWindow::text()
{
    if (!m_process.command(QStringLiteral("text")))
        return QStringLiteral("(no answer)");
    // Skips the word and its blank, five characters: "text abc" gives "abc", a bare "text" an
    // empty string.
    return lastOf({QStringLiteral("text")}).mid(5);
}

int GtkEntryWindow::presses() const
{
    return int(m_process.lines().filter(QRegularExpression(QStringLiteral("^press "))).size());
}

unsigned long GtkEntryWindow::window() const
{
    return lastOf({QStringLiteral("window")}).mid(7).toULong();
}

QString GtkEntryWindow::lastOf(const QStringList &words) const
{
    const QStringList lines = m_process.lines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        for (const QString &word : words) {
            if (*it == word || it->startsWith(word + QLatin1Char(' ')))
                return *it;
        }
    }
    return {};
}
