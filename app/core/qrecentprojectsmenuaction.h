#pragma once

#include <QAction>

// The "Recent Projects" entry: its submenu lists the recently opened
// projects, newest first, and follows the application's open projects.
class QRecentProjectsMenuAction : public QAction
{
    Q_OBJECT
public:
    explicit QRecentProjectsMenuAction(QObject *parent);
    QRecentProjectsMenuAction(const QString &text, QObject *parent);
    ~QRecentProjectsMenuAction() override;

    void initialize();

public slots:
    void recentProjectMenuItemTriggered();
    void setupRecentProjectsMenu();
};
