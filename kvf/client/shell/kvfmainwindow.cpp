/*
 * Assembles the framework's main window: a toolbox on the left built from registered options, a
 * right pane filled by loaders registered under page names, and a history for going back and
 * forward. A button click leads through LoadRHS to the page's loader, which can put its widget
 * into the pane with ShowWidgetInRightPane. The options must be registered before a window is
 * constructed, because init reads them then. KVFMainObjectInit chooses how the login starts, and
 * KVFMainObjectDestroy shuts down the requests and the client communication. Free functions reach
 * a widget's window through frameworkWindowOf, which yields null for other main objects.
 */
#include "kvfmainwindow.h"

#include "aboutdlg.h"
#include "clientsocket.h"
#include "kvfargs.h"
#include "kvfclientcomms.h"
#include "kvfhooks.h"
#include "kvfinit.h"
#include "kvfloginrequest.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "kvfstatusbar.h"
#include "kvfwidgethelpers.h"
#include "msgbox.h"
#include "request.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalMapper>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>

std::vector<KVFPrimaryOption> thePrimaryOptions;
std::vector<KVFSecondaryOption> theSecondaryOptions;
std::map<QString, KVFRHSLoader> theNewRHSLoaders;
QString firstRHS = QStringLiteral("UserList");
bool theNoLeftPane = false;
bool theNoLogin = false;
// Index of the shown entry in the navigation history, or -1 when there is none.
int theNavigationPos = -1;
bool theMovedOrResized = false;
KVFMainWindow *KVFMainWindow::theInstance = nullptr;
bool KVFMainWindow::theRHSDirty = false;

namespace {

constexpr int kPositionTimerMs = 5000;

QString windowText(const char *text)
{
    return QCoreApplication::translate("KVFMainWindow", text);
}

KVFMainWindow *frameworkWindowOf(QObject *anObject)
{
    return qobject_cast<KVFMainWindow *>(KVFGetMainObject(anObject));
}

} // namespace

// Read by init, so it takes effect only for windows constructed afterwards.
void KVFNoLeftPane()
{
    theNoLeftPane = true;
}

void KVFSetFirstRHS(const QString &name)
{
    firstRHS = name;
}

// Returns the index that KVFAddSecondaryOption takes as primary: 0 for the first option, 1 for the
// second.
int KVFAddPrimaryOption(const QString &caption, const QString &pixmap, const QString &extra)
{
    thePrimaryOptions.push_back({caption, pixmap, extra});
    return int(thePrimaryOptions.size()) - 1;
}

// The index is not checked; an option whose primary has no match gets no button in CreateKVFMenus.
void KVFAddSecondaryOption(int primary, const QString &text, const QString &pixmap, const QString &page)
{
    theSecondaryOptions.push_back({primary, text, pixmap, page});
}

void KVFAddRHSLoader(const QString &page, const KVFRHSLoader &loader)
{
    theNewRHSLoaders[page] = loader;
}

KVFMainWindow::KVFMainWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    setProperty("is_kvf_secondary", false);
    setProperty("kvfcomputerkey", GetComputerKeyV2());
    theNetworkAccessManager = new QNetworkAccessManager(this);
    setupUi(this);
    setWindowTitle(KVFGetProgramCaption());
    theFiveSecondTimer = new QTimer(this);
    connect(theFiveSecondTimer, &QTimer::timeout, this, &KVFMainWindow::On5SecondTimer);
    theFiveSecondTimer->start(kPositionTimerMs);
    statusBar();
    init();
}

KVFMainWindow::~KVFMainWindow()
{
    destroy();
    // A newer window may have taken over theInstance already, and its pointer must stay.
    if (theInstance == this)
        theInstance = nullptr;
}

void KVFMainWindow::init()
{
    theInstance = this;
    if (theNoLeftPane)
        theMainLeftFrame->hide();
    CreateKVFMenus();
    theRHSWidget = nullptr;
    theDerivedPointer = nullptr;
    theDerivedFlag = false;
    theDerivedValue = 0;
    theRHSDirty = false;
    SetNavigationOptions();
    // Comes last because it may hide the login screen and so load the first page; resetting
    // theRHSWidget after that would lose track of the page just shown.
    KVFMainObjectInit(this);
}

void KVFMainWindow::destroy()
{
    // The destructor calls this too, so the flag limits KVFMainObjectDestroy to one run per
    // window.
    if (theDestroyed)
        return;
    theDestroyed = true;
    KVFMainObjectDestroy(this);
}

void KVFMainWindow::CreateKVFMenus()
{
    QToolBox *toolBox = theLHSOptions;
    while (toolBox->count() > 0) {
        QWidget *section = toolBox->widget(0);
        // removeItem only takes the section out of the toolbox and does not delete it.
        toolBox->removeItem(0);
        delete section;
    }
    auto *mapper = new QSignalMapper(this);
    for (int i = 0; i < int(thePrimaryOptions.size()); ++i) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        page->setGeometry(QRect(0, 0, 269, 808));
        auto *layout = new QVBoxLayout(page);
        layout->setObjectName(QStringLiteral("verticalLayout_2"));
        layout->setSpacing(6);
        layout->setContentsMargins(11, 11, 11, 11);
        for (const KVFSecondaryOption &option : theSecondaryOptions) {
            if (option.primary != i)
                continue;
            auto *button = new QPushButton(page);
            button->setObjectName(QStringLiteral("pushButton"));
            button->setStyleSheet(QStringLiteral("text-align: left"));
            button->setFocusPolicy(Qt::NoFocus);
            button->setIcon(QIcon(QPixmap(option.pixmap)));
            button->setFlat(false);
            button->setText(option.text);
            layout->addWidget(button);
            // A click passes through the mapper, which emits this page name to LoadRHS.
            mapper->setMapping(button, option.page);
            connect(button, &QPushButton::clicked, mapper, QOverload<>::of(&QSignalMapper::map));
        }
        // The spacer takes up the height left over, which keeps the buttons at the top.
        layout->addItem(new QSpacerItem(20, 760, QSizePolicy::Minimum, QSizePolicy::Preferred));
        const KVFPrimaryOption &primary = thePrimaryOptions[size_t(i)];
        toolBox->addItem(page, QIcon(QPixmap(primary.pixmap)), primary.caption);
    }
    connect(mapper, &QSignalMapper::mappedString, this, &KVFMainWindow::LoadRHS);
    RaiseStackPageWith(toolBox);
}

QWidget *KVFMainWindow::GetRHSPane()
{
    return splitter2;
}

QWidget *KVFMainWindow::GetRHSWidget()
{
    return theRHSWidget;
}

void KVFMainWindow::SetRHSDirty(bool dirty)
{
    theRHSDirty = dirty;
}

bool KVFMainWindow::IsRHSDirty()
{
    return theRHSDirty;
}

void KVFMainWindow::SetRHSWritable(QObject *root, bool writable)
{
    if (!root)
        return;
    for (QWidget *w : root->findChildren<QWidget *>())
        w->setEnabled(writable);
    // Labels never look disabled.
    for (QLabel *label : root->findChildren<QLabel *>())
        label->setEnabled(true);
}

void KVFMainWindow::ShowWidgetInRightPane(QWidget *widget, const std::vector<QString> &)
{
    if (theRHSWidget && theRHSWidget != widget) {
        theMainLayout->removeWidget(theRHSWidget);
        theRHSWidget->hide();
        // Deleted later, not at once, as the call may come from a handler of the old page that
        // still has to return.
        theRHSWidget->deleteLater();
    }
    theRHSWidget = widget;
    if (widget)
        theMainLayout->addWidget(widget);
    stackedWidget->setCurrentWidget(page_9);
}

// Adding cuts off the forward entries. With A, B, C and position 0, adding D leaves A, D and
// position 1; with replaceCurrent it leaves only D and position 0.
void KVFMainWindow::AddNavigationOption(const std::vector<QString> &args, bool replaceCurrent)
{
    auto &history = theNavigationHistory;
    // The position is shared by every window; it never grows this history.
    history.resize(size_t(qBound(0, theNavigationPos + 1, int(history.size()))));
    if (replaceCurrent && !history.empty())
        history.pop_back();
    history.push_back(args);
    theNavigationPos = int(history.size()) - 1;
}

// Mode 1 appends the request to the history, 2 puts it in place of the current entry, 3 drops the
// last entry and moves to the new end, and -1 overwrites the current entry where it stands. Any
// other mode, such as the 0 from _Navigate, leaves the history alone. The loader is then looked up
// whatever the mode; a page without a loader leaves the pane as it was.
void KVFMainWindow::MakeRHSLoadRequest(const std::vector<QString> &args, int mode)
{
    auto &history = theNavigationHistory;
    switch (mode) {
    case 1:
    case 2:
        AddNavigationOption(args, mode == 2);
        break;
    case 3:
        if (!history.empty())
            history.pop_back();
        theNavigationPos = int(history.size()) - 1;
        break;
    case -1:
        // The position is shared by the windows and may lie outside this one's history.
        if (theNavigationPos >= 0 && theNavigationPos < int(history.size()))
            history[size_t(theNavigationPos)] = args;
        break;
    default:
        break;
    }
    const QString page = KVFArgs::NamedArg(args, QStringLiteral("page"));
    const auto loader = theNewRHSLoaders.find(page);
    if (loader != theNewRHSLoaders.end())
        loader->second(this, args);
    SetNavigationOptions();
    SetUpMenu();
}

void KVFMainWindow::LoadRHS(QString page)
{
    const auto loader = theNewRHSLoaders.find(page);
    if (loader != theNewRHSLoaders.end())
        loader->second(this, std::vector<QString>());
}

void KVFMainWindow::_Navigate(int step)
{
    const int target = theNavigationPos + step;
    if (target < 0 || target >= int(theNavigationHistory.size()))
        return;
    // The flag is cleared only when the page is really left.
    if (IsRHSDirty()) {
        if (!MsgBox::okCANCEL(this, windowText("Unsaved changes on this page will be discarded")))
            return;
        SetRHSDirty(false);
    }
    theNavigationPos = target;
    // Copied, because a loader may change the history while it still reads the arguments.
    const std::vector<QString> entry = theNavigationHistory[size_t(target)];
    MakeRHSLoadRequest(entry, 0);
}

void KVFMainWindow::OnBack()
{
    _Navigate(-1);
}

void KVFMainWindow::OnForward()
{
    _Navigate(1);
}

void KVFMainWindow::ShowLoginScreen()
{
    splitter2->hide();
    menuBar()->hide();
}

// More than a change of visibility: the right pane also goes back to the page named by firstRHS.
void KVFMainWindow::HideLoginScreen()
{
    splitter2->show();
    menuBar()->show();
    statusBar()->show();
    LoadRHS(firstRHS);
}

void KVFMainWindow::RecordPosition()
{
    KVFSettings store;
    const QRect frame = geometry();
    store.setValue(QStringLiteral("recent/mainwindow/x"), frame.x());
    store.setValue(QStringLiteral("recent/mainwindow/y"), frame.y());
    store.setValue(QStringLiteral("recent/mainwindow/width"), frame.width());
    store.setValue(QStringLiteral("recent/mainwindow/height"), frame.height());
    store.setValue(QStringLiteral("recent/mainwindow/maximised"), isMaximized());
}

void KVFMainWindow::On5SecondTimer()
{
    // Dragging produces many events; the flag turns them into at most one write per 5 seconds.
    if (!theMovedOrResized)
        return;
    RecordPosition();
    theMovedOrResized = false;
}

void KVFMainWindow::moveEvent(QMoveEvent *event)
{
    theMovedOrResized = true;
    QMainWindow::moveEvent(event);
}

void KVFMainWindow::resizeEvent(QResizeEvent *event)
{
    theMovedOrResized = true;
    QMainWindow::resizeEvent(event);
}

void KVFMainWindow::closeEvent(QCloseEvent *event)
{
    // Accepted without condition; _ProcessLogin relies on it when it closes the window to switch
    // the language.
    event->accept();
}

void KVFMainWindow::DoExit(QWidget *)
{
    ClientSocket::AbortPrimaryCommand();
    // quit() only asks the event loop to end, so the caller still gets control back.
    QCoreApplication::quit();
}

void KVFMainWindow::OnExit()
{
    DoExit(this);
}

void KVFMainWindow::OnAbort()
{
    KVFRequest::Abort(this);
}

void KVFMainWindow::OnCopy()
{
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        edit->copy();
}

void KVFMainWindow::OnChangePassword()
{
    KVFLoginRequest::EnterCHPMode(this);
}

void KVFMainWindow::OnHelpAbout()
{
    auto *about = new AboutDlg(this, std::vector<QString>());
    about->FetchMore(this, std::vector<QString>());
}

void KVFMainWindow::OnManageLineEdit()
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // Null when the slot was not triggered by a line edit: the assertion stops a debug build, and
    // the check below covers a release build.
    Q_ASSERT(edit);
    if (!edit)
        return;
    const bool acceptable = edit->hasAcceptableInput();
    // A missing property reads as false, so a field that starts out unacceptable is not restyled
    // until its input becomes acceptable.
    if (edit->property("prevAcceptable").toBool() == acceptable)
        return;
    edit->setProperty("prevAcceptable", acceptable);
    // Qt does not apply style sheet rules that depend on a property again when it changes, so the
    // style is removed and set anew.
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
}

void KVFMainWindow::languageChange()
{
    retranslateUi(this);
}

void KVFMainObjectInit(QObject *mainObject)
{
    kvfMainObjectInitCalled = true;
    if (!qobject_cast<QMainWindow *>(mainObject))
        return;
    mainObject->installEventFilter(AltKeyMonitor::Instance());
    auto *window = qobject_cast<KVFMainWindow *>(mainObject);
    if (theNoLogin || !KVFLoginEnabled()) {
        if (window)
            window->HideLoginScreen();
    } else if (!ClientSocket::theAutoLoginAs.isEmpty()) {
        // The client connection logs in by itself once it is up.
        if (window)
            window->ShowLoginScreen();
        else
            KVFShowLoginScreenOverload(static_cast<QWidget *>(mainObject), true);
    } else {
        // For a window rebuilt after a language switch, this is also what replays the saved login.
        KVFLoginRequest::EnterLoginMode(mainObject);
    }
    // A QMainWindow that is not a KVFMainWindow has not had the key set by that class's
    // constructor.
    mainObject->setProperty("kvfcomputerkey", GetComputerKeyV2());
}

void KVFMainObjectDestroy(QObject *mainObject)
{
    ClientCommsTerminate();
    if (mainObject)
        mainObject->removeEventFilter(AltKeyMonitor::Instance());
    KVFRequest::Stop(mainObject);
}

void KVFShowWidgetInRightPane(QWidget *w, const std::vector<QString> &args)
{
    if (KVFMainWindow *window = frameworkWindowOf(w))
        window->ShowWidgetInRightPane(w, args);
}

QWidget *KVFGetRHSPane(QWidget *w)
{
    KVFMainWindow *window = frameworkWindowOf(w);
    return window ? window->GetRHSPane() : nullptr;
}

QWidget *KVFGetRHSWidget(QWidget *w)
{
    KVFMainWindow *window = frameworkWindowOf(w);
    return window ? window->GetRHSWidget() : nullptr;
}

void KVFSetRHSDirty(QWidget *w, bool dirty)
{
    if (KVFMainWindow *window = frameworkWindowOf(w))
        window->SetRHSDirty(dirty);
}

void KVFSetNextSelectionId(QWidget *w, const QString &id)
{
    if (KVFMainWindow *window = frameworkWindowOf(w))
        window->theNextSelectionId = id;
}

void KVFLoadRHS(QWidget *w, const QString &page)
{
    if (KVFMainWindow *window = frameworkWindowOf(w))
        window->LoadRHS(page);
}

void KVFHideActivePage(QWidget *w)
{
    if (KVFMainWindow *window = frameworkWindowOf(w))
        window->theRHSPane->hide();
}

QNetworkAccessManager *KVFGetNetworkAccessManager(QWidget *w)
{
    KVFMainWindow *window = frameworkWindowOf(w);
    return window ? window->GetNetworkAccessManager() : nullptr;
}

// Reads the main object's property and so works for any kind of main window; false before a login
// and after Logout.
bool KVFIsLoggedInAdmin(QWidget *w)
{
    QObject *mainObject = KVFGetMainObject(w);
    return mainObject && mainObject->property("kvfloggedinisadmin").toBool();
}

QString KVFGetLoggedInId(QObject *o)
{
    QObject *mainObject = KVFGetMainObject(o);
    return mainObject ? mainObject->property("kvfloggedindbid").toString() : QString();
}

QString KVFGetLoggedInName(QObject *o)
{
    QObject *mainObject = KVFGetMainObject(o);
    return mainObject ? mainObject->property("kvfloggedinname").toString() : QString();
}

void KVFAssertInPrimaryThread()
{
    // qFatal ends the program in release builds too, unlike Q_ASSERT.
    if (!KVFIsPrimaryThread())
        qFatal("KVFMainWindow::theMainThread == QThread::currentThreadId()");
}
