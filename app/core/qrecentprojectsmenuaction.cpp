/*
 * Fills a submenu with the recent projects and opens the one that is chosen. Both constructors go
 * through initialize, which builds the list and rebuilds it on each projectsChanged signal. Each
 * entry carries its full path as data, which the trigger slot reads back from the sender.
 */
#include "qrecentprojectsmenuaction.h"

#include "applicationmanager.h"
#include "apppreferences.h"
#include "uiutilities.h"

#include <QDir>
#include <QMenu>

QRecentProjectsMenuAction::QRecentProjectsMenuAction(QObject *parent)
    : QAction(parent)
{
    initialize();
}

QRecentProjectsMenuAction::QRecentProjectsMenuAction(const QString &text, QObject *parent)
    : QAction(text, parent)
{
    initialize();
}

QRecentProjectsMenuAction::~QRecentProjectsMenuAction()
{
    // The submenu has no parent: it goes with its entry.
    delete menu();
}

void QRecentProjectsMenuAction::initialize()
{
    setupRecentProjectsMenu();
    // initialize is public; the unique connection keeps a repeated call from rebuilding the list
    // twice per change.
    connect(ApplicationManager::get(), &ApplicationManager::projectsChanged, this,
            &QRecentProjectsMenuAction::setupRecentProjectsMenu, Qt::UniqueConnection);
}

void QRecentProjectsMenuAction::setupRecentProjectsMenu()
{
    const QStringList paths = getRecentProjects();
    QMenu *submenu = menu();
    const bool created = !submenu;
    if (created)
        submenu = new QMenu;
    // The menu object is reused. Its old entries are its children, so clear deletes them along
    // with their shortcuts.
    submenu->clear();
    if (paths.isEmpty()) {
        addItalicizedDisabledAction(submenu, tr("No recent projects"));
    } else {
        const QString home = QDir::homePath();
        int position = 0;
        for (const QString &path : paths) {
            ++position;
            QString text = path;
            // Whole components only: /home/xy is not under /home/x.
            if (home != QLatin1String("/") && text.startsWith(home + QLatin1Char('/')))
                text.replace(0, home.size(), QStringLiteral("~"));
            auto *entry = new QAction(text, submenu);
            // The text may be shortened, as /home/x/a to ~/a, so the path to open is kept apart.
            entry->setData(path);
            // The shortcut ends in a single digit: entries 1 to 9 get one, the tenth and later
            // none.
            if (position <= 9)
                entry->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+%1").arg(position)));
            connect(entry, &QAction::triggered, this, &QRecentProjectsMenuAction::recentProjectMenuItemTriggered);
            submenu->addAction(entry);
        }
    }
    if (created)
        setMenu(submenu);
}

void QRecentProjectsMenuAction::recentProjectMenuItemTriggered()
{
    const auto *entry = qobject_cast<QAction *>(sender());
    // There is no sender when the slot is called directly rather than by an entry's signal.
    if (!entry)
        return;
    ApplicationManager::get()->openProject(entry->data().toString(), true);
}
