/*
 * Places one search tab, shared by the whole process, in whichever pane of a window takes part in
 * search, and opens a pane's context menu. For each window index the statics remember the pane
 * that should get the tab, the pane that has it and the action that switches it. ShowSearchTab and
 * CloseSearchTab look up the pane and hand over to its slots, which also store the user's choice.
 */
#include "frame.h"

#include "kvfhooks.h"
#include "kvfsettings.h"
#include "request.h"
#include "ui_frame.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>

Frame *Frame::theFrameForSearchTab_[2] = {nullptr, nullptr};
Frame *Frame::theFrameWithSearchTab_[2] = {nullptr, nullptr};
QPointer<QAction> Frame::theSearchAction_[2];
QWidget *Frame::theSearchTab = nullptr;

namespace {

const QString kShowSearchBar = QStringLiteral("vem/showsearchbar");

void storeSearchBarWanted(bool wanted)
{
    KVFSettings store;
    store.setValue(kShowSearchBar, wanted);
}

} // namespace

Frame::Frame(QWidget *parent)
    : QFrame(parent)
    , theUi(new Ui::Frame)
{
    theUi->setupUi(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &Frame::ShowContextMenu);
}

Frame::~Frame()
{
    delete theUi;
    for (int i = 0; i < 2; ++i) {
        // The statics hold plain pointers, so a dying pane must take itself out or ShowSearchTab
        // would call a deleted object.
        if (theFrameWithSearchTab_[i] == this)
            theFrameWithSearchTab_[i] = nullptr;
        if (theFrameForSearchTab_[i] == this)
            theFrameForSearchTab_[i] = nullptr;
    }
}

int Frame::_WindowIndex(QWidget *w)
{
    QObject *window = _KVFGetMainWindow(w);
    return window && window->property("is_kvf_secondary").toBool() ? 1 : 0;
}

QObject *Frame::GetContainerFrame()
{
    for (QObject *o = parent(); o; o = o->parent()) {
        // Frame and QSplitter both derive from QFrame, so the first test alone would stop at them.
        if (qobject_cast<QFrame *>(o) && !qobject_cast<Frame *>(o) && !qobject_cast<QSplitter *>(o))
            return o;
    }
    return nullptr;
}

void Frame::ShowContextMenu(const QPoint &pos)
{
    QObject *container = GetContainerFrame();
    if (!container)
        return;
    QMenu menu(this);
    KVFMakeContextMenu(this, container->objectName(), menu);
    menu.exec(mapToGlobal(pos));
}

void Frame::OnShowSearchTab()
{
    const int i = _WindowIndex(this);
    QAction *action = theSearchAction_[i];
    Frame *previous = theFrameWithSearchTab_[i];
    // The one tab moves from the window's previous pane; a tab of the other
    // window stays where it is.
    const bool tabFree = !theSearchTab || (previous && previous != this);
    // The flag keeps a nested call from creating a second tab while KVFCreateSearchTab is still
    // running and theSearchTab is not yet set.
    if (tabFree && !theCreatingSearchTab && action && action->isChecked() && CanShowSearchTab()) {
        // Goes through _CloseTab, as OnCloseSearchTab would uncheck the action and store false.
        if (previous)
            previous->_CloseTab(i);
        theCreatingSearchTab = true;
        theSearchTab = KVFCreateSearchTab(this);
        theCreatingSearchTab = false;
        theFrameWithSearchTab_[i] = this;
    }
    // Remembered even while the action is unchecked, so a later ShowSearchTab finds this pane.
    if (CanShowSearchTab())
        theFrameForSearchTab_[i] = this;
    if (action)
        storeSearchBarWanted(action->isChecked());
}

void Frame::_CloseTab(int aWindow)
{
    if (theSearchTab) {
        KVFCloseSearchTab(theSearchTab);
        theSearchTab = nullptr;
    }
    if (theFrameWithSearchTab_[aWindow] == this)
        theFrameWithSearchTab_[aWindow] = nullptr;
}

void Frame::OnCloseSearchTab()
{
    const int i = _WindowIndex(this);
    _CloseTab(i);
    storeSearchBarWanted(false);
    if (QAction *action = theSearchAction_[i])
        action->setChecked(false);
}

void Frame::ShowSearchTab(QWidget *w)
{
    if (Frame *frame = theFrameForSearchTab_[_WindowIndex(w)])
        frame->OnShowSearchTab();
}

void Frame::CloseSearchTab(QWidget *w)
{
    if (Frame *frame = theFrameWithSearchTab_[_WindowIndex(w)])
        frame->OnCloseSearchTab();
}

void Frame::SetSearchAction(QWidget *w, QAction *action)
{
    theSearchAction_[_WindowIndex(w)] = action;
    // Both windows read the same key, and the bar counts as wanted until a choice has been stored.
    if (action)
        action->setChecked(KVFSettings().value(kShowSearchBar, true).toBool());
}

void Frame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (theSearchTab)
        KVFRepositionSearchTab(theSearchTab, this);
}
