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
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalMapper>
#include <QSplitter>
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
int theNavigationPos = -1;
bool theMovedOrResized = false;
KVFMainWindow *KVFMainWindow::theInstance = nullptr;
bool KVFMainWindow::theRHSDirty = false;

namespace {

constexpr int kPositionTimerMs = 5000;

const char *const kToolBoxStyle =
    "QToolBox::tab {\n"
    "    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(255,255,255), stop: 1.0 "
    "rgb(125,165,224));\n"
    "    border-radius: 5px;\n"
    "    font: italic bold;\n"
    "    color: black;\n"
    "}\n"
    "QToolBox::tab:selected {\n"
    "    font: italic bold;\n"
    "    color: black;\n"
    "    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(255,255,255), stop: 1.0 "
    "rgb(238,149,21));\n"
    "    icon-size: 24px;\n"
    "}\n"
    "QToolBoxButton { min-height: 40px; max-height: 40px; icon-size: 24px; }\n"
    "QPushButton {\n"
    "    min-height: 1.5em;\n"
    "    font: 1em;\n"
    "    margin: 0 1px 0 1px;\n"
    "    color: white;\n"
    "    background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 #2198c0, stop:1 #0d5ca6);\n"
    "    border-style: outset;\n"
    "    border-radius: 3px;\n"
    "    border-width: 1px;\n"
    "    border-color: #0c457e;\n"
    "}\n"
    "QPushButton:pressed {\n"
    "    background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 #0d5ca6, stop:1 #2198c0);\n"
    "}\n";

const char *const kWindowStyle = "QLineEdit[readOnly=\"false\"] { background-color: rgb(255,255,255); }\n"
                                 "QLineEdit[readOnly=\"true\"] { background-color: rgb(225,225,225); }\n"
                                 "QLineEdit[acceptableInput=\"false\"] { background-color: linen; }\n";

QString windowText(const char *text)
{
    return QCoreApplication::translate("KVFMainWindow", text);
}

QVBoxLayout *bareVBox(QWidget *parent, const char *name, int spacing)
{
    auto *layout = new QVBoxLayout(parent);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QVBoxLayout *innerVBox(QVBoxLayout *outer, const char *name)
{
    auto *layout = new QVBoxLayout;
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(6);
    outer->addLayout(layout);
    return layout;
}

KVFMainWindow *frameworkWindowOf(QObject *anObject)
{
    return qobject_cast<KVFMainWindow *>(KVFGetMainObject(anObject));
}

} // namespace

void Ui::KVFMainWindow::setupUi(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("KVFMainWindow"));
    window->resize(963, 923);
    window->setStyleSheet(QLatin1String(kWindowStyle));

    primaryWidget = new QWidget(window);
    primaryWidget->setObjectName(QStringLiteral("primaryWidget"));
    primaryWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout = new QHBoxLayout(primaryWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    splitter2 = new QSplitter(Qt::Horizontal, primaryWidget);
    splitter2->setObjectName(QStringLiteral("splitter2"));
    splitter2->setMinimumWidth(198);
    splitter2->setFrameShape(QFrame::NoFrame);
    splitter2->setFrameShadow(QFrame::Plain);

    theMainLeftFrame = new QFrame(splitter2);
    theMainLeftFrame->setObjectName(QStringLiteral("theMainLeftFrame"));
    theMainLeftFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    theMainLeftFrame->setMinimumWidth(200);
    theMainLeftFrame->setMaximumWidth(200);
    theMainLeftFrame->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    theMainLeftFrame->setFrameShape(QFrame::NoFrame);
    vboxLayout = bareVBox(theMainLeftFrame, "vboxLayout", 0);
    widgetStack5 = new QStackedWidget(theMainLeftFrame);
    widgetStack5->setObjectName(QStringLiteral("widgetStack5"));
    WStackPage = new QWidget;
    WStackPage->setObjectName(QStringLiteral("WStackPage"));
    WStackPage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    verticalLayout = bareVBox(WStackPage, "verticalLayout", 6);
    theLHSOptions = new QToolBox(WStackPage);
    theLHSOptions->setObjectName(QStringLiteral("theLHSOptions"));
    theLHSOptions->setStyleSheet(QLatin1String(kToolBoxStyle));
    // Placeholders that the navigation options replace.
    theLHSOptions->addItem(new QWidget, QStringLiteral("Page 1"));
    theLHSOptions->addItem(new QWidget, QStringLiteral("Page 2"));
    verticalLayout->addWidget(theLHSOptions);
    widgetStack5->addWidget(WStackPage);
    vboxLayout->addWidget(widgetStack5);
    splitter2->addWidget(theMainLeftFrame);

    theRHSPane = new QFrame(splitter2);
    theRHSPane->setObjectName(QStringLiteral("theRHSPane"));
    theRHSPane->setFrameShape(QFrame::NoFrame);
    vboxLayout1 = bareVBox(theRHSPane, "vboxLayout1", 0);
    stackedWidget = new QStackedWidget(theRHSPane);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    page_9 = new QWidget;
    page_9->setObjectName(QStringLiteral("page_9"));
    verticalLayout_5 = bareVBox(page_9, "verticalLayout_5", 0);
    theMainLayout = innerVBox(verticalLayout_5, "theMainLayout");
    stackedWidget->addWidget(page_9);
    page_10 = new QWidget;
    page_10->setObjectName(QStringLiteral("page_10"));
    verticalLayout_4 = bareVBox(page_10, "verticalLayout_4", 0);
    theSecondaryLayout = innerVBox(verticalLayout_4, "theSecondaryLayout");
    stackedWidget->addWidget(page_10);
    stackedWidget->setCurrentIndex(0);
    vboxLayout1->addWidget(stackedWidget);
    splitter2->addWidget(theRHSPane);
    horizontalLayout->addWidget(splitter2);
    window->setCentralWidget(primaryWidget);

    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 962, 20));
    fileMenu = new QMenu(menubar);
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->addSeparator();
    menubar->addAction(fileMenu->menuAction());
    window->setMenuBar(menubar);

    retranslateUi(window);
}

void Ui::KVFMainWindow::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(windowText("MISSING"));
    fileMenu->setTitle(windowText("&File"));
}

void KVFNoLeftPane()
{
    theNoLeftPane = true;
}

void KVFSetFirstRHS(const QString &name)
{
    firstRHS = name;
}

int KVFAddPrimaryOption(const QString &caption, const QString &pixmap, const QString &extra)
{
    thePrimaryOptions.push_back({caption, pixmap, extra});
    return int(thePrimaryOptions.size()) - 1;
}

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
    KVFMainObjectInit(this);
}

void KVFMainWindow::destroy()
{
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
            mapper->setMapping(button, option.page);
            connect(button, &QPushButton::clicked, mapper, QOverload<>::of(&QSignalMapper::map));
        }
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
        theRHSWidget->deleteLater();
    }
    theRHSWidget = widget;
    if (widget)
        theMainLayout->addWidget(widget);
    stackedWidget->setCurrentWidget(page_9);
}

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
    event->accept();
}

void KVFMainWindow::DoExit(QWidget *)
{
    ClientSocket::AbortPrimaryCommand();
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
    Q_ASSERT(edit);
    if (!edit)
        return;
    const bool acceptable = edit->hasAcceptableInput();
    if (edit->property("prevAcceptable").toBool() == acceptable)
        return;
    edit->setProperty("prevAcceptable", acceptable);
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
        KVFLoginRequest::EnterLoginMode(mainObject);
    }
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
    if (!KVFIsPrimaryThread())
        qFatal("KVFMainWindow::theMainThread == QThread::currentThreadId()");
}
