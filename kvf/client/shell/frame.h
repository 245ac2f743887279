#pragma once

#include <QFrame>
#include <QAction>
#include <QPointer>

class KVFParsedArgs;

namespace Ui {
class Frame;
} // namespace Ui

// The base of the panes that programs put into the main window's right-hand
// pane: a context menu filled by the program, and the one search tab of the
// process, which follows the pane the user works in.
class Frame : public QFrame
{
    Q_OBJECT

public:
    explicit Frame(QWidget *parent = nullptr);
    ~Frame() override;

    // Whether this pane takes part in search.
    virtual bool CanShowSearchTab() = 0;
    // Told of the notifications a database object's reply carries.
    virtual void OnNotification(const KVFParsedArgs &) {}

    // The nearest enclosing frame that is no Frame and no splitter.
    QObject *GetContainerFrame();

    static void ShowSearchTab(QWidget *w);
    static void CloseSearchTab(QWidget *w);
    static void SetSearchAction(QWidget *w, QAction *action);

    // Per window index: 0 the primary window, 1 the second test window.
    static Frame *theFrameForSearchTab_[2];
    static Frame *theFrameWithSearchTab_[2];
    static QPointer<QAction> theSearchAction_[2];
    static QWidget *theSearchTab;

public slots:
    void OnShowSearchTab();
    virtual void OnSelectionChanged() = 0;
    void ShowContextMenu(const QPoint &pos);
    void OnCloseSearchTab();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static int _WindowIndex(QWidget *w);
    // Closes the tab of this frame without changing what the user asked for.
    void _CloseTab(int aWindow);

    Ui::Frame *theUi;
    bool theCreatingSearchTab = false;
};
