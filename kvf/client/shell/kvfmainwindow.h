#pragma once

#include "ui_kvfmainwindow.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <vector>

class QFrame;
class QHBoxLayout;
class QMenu;
class QMenuBar;
class QNetworkAccessManager;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBox;
class QVBoxLayout;

// A page loader: builds the page for the main window from its arguments.
using KVFRHSLoader = std::function<void(QWidget *mainWindow, const std::vector<QString> &args)>;

struct KVFPrimaryOption
{
    QString caption;
    QString pixmap;
    QString extra;
};

struct KVFSecondaryOption
{
    int primary;
    QString text;
    QString pixmap;
    QString page;
};

// Registries that the host program fills before the window is built.
extern std::vector<KVFPrimaryOption> thePrimaryOptions;
extern std::vector<KVFSecondaryOption> theSecondaryOptions;
extern std::map<QString, KVFRHSLoader> theNewRHSLoaders;
extern QString firstRHS;
extern bool theNoLeftPane;
extern bool theNoLogin;
// The current entry of the navigation history, one for the process.
extern int theNavigationPos;
extern bool theMovedOrResized;

void KVFNoLeftPane();
void KVFSetFirstRHS(const QString &name);
int KVFAddPrimaryOption(const QString &caption, const QString &pixmap, const QString &extra);
void KVFAddSecondaryOption(int primary, const QString &text, const QString &pixmap, const QString &page);
void KVFAddRHSLoader(const QString &page, const KVFRHSLoader &loader);

// The desktop shell of a graphical framework program: navigation pane, page
// loaders with a history, a login screen and a remembered position.
class KVFMainWindow : public QMainWindow, public Ui::KVFMainWindow
{
    Q_OBJECT

public:
    explicit KVFMainWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~KVFMainWindow() override;

    virtual void init();
    virtual void destroy();
    virtual void EnableAdmin(bool) {}
    virtual void ShowCorrectScreen() {}
    virtual QWidget *GetRHSPane();
    virtual QWidget *GetRHSWidget();
    virtual void SetRHSDirty(bool dirty);
    virtual bool IsRHSDirty();
    virtual void SetRHSWritable(QObject *root, bool writable);
    virtual void PostNavigationData(const std::vector<QString> &) {}
    // Shows the widget as the page of the right-hand pane, in place of the
    // page shown before.
    virtual void ShowWidgetInRightPane(QWidget *widget, const std::vector<QString> &args);
    virtual void SetNavigationOptions() {}
    virtual void AddNavigationOption(const std::vector<QString> &args, bool replaceCurrent);
    virtual void MakeRHSLoadRequest(const std::vector<QString> &args, int mode);
    virtual void ShowLoginScreen();
    virtual void SetUpMenu() {}
    virtual void RecordPosition();

    void CreateKVFMenus();
    QNetworkAccessManager *GetNetworkAccessManager() const { return theNetworkAccessManager; }
    bool IsUserAuthorised(const int &) { return true; }
    bool AnyUnsavedChanges() { return false; }
    void SetColourScheme(QWidget *) {}
    // Aborts the command in progress and quits the program.
    static void DoExit(QWidget *widget);

    const std::vector<std::vector<QString>> &NavigationHistory() const { return theNavigationHistory; }

    static KVFMainWindow *theInstance;
    static bool theRHSDirty;

    QWidget *theRHSWidget = nullptr;
    QString theNextSelectionId;

public slots:
    virtual void OnExit();
    virtual void OnBack();
    virtual void OnForward();
    virtual void OnSelChangedItems() {}
    virtual void OnHelpAbout();
    virtual void OnChangePassword();
    virtual void OnConsole() {}
    virtual void OnAbort();
    virtual void OnCopy();
    virtual void LoadRHS(QString page);
    virtual void On5SecondTimer();
    virtual void OnManageLineEdit();
    virtual void HideLoginScreen();
    virtual void languageChange();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // For derived windows; init() clears them.
    void *theDerivedPointer = nullptr;
    bool theDerivedFlag = false;
    int theDerivedValue = 0;

private:
    // Moves in the history by `step` after the user agreed to leave a
    // changed page; nothing when there is nowhere to go.
    void _Navigate(int step);

    QNetworkAccessManager *theNetworkAccessManager;
    std::vector<std::vector<QString>> theNavigationHistory;
    QTimer *theFiveSecondTimer;
    bool theDestroyed = false;
};

// Set-up and tear-down that every main object runs, framework window or not.
void KVFMainObjectInit(QObject *mainObject);
void KVFMainObjectDestroy(QObject *mainObject);

// Reach the main window of any widget; they do nothing (and answer null)
// when its main object is no framework main window.
void KVFShowWidgetInRightPane(QWidget *w, const std::vector<QString> &args);
QWidget *KVFGetRHSPane(QWidget *w);
QWidget *KVFGetRHSWidget(QWidget *w);
void KVFSetRHSDirty(QWidget *w, bool dirty);
void KVFSetNextSelectionId(QWidget *w, const QString &id);
void KVFLoadRHS(QWidget *w, const QString &page);
void KVFHideActivePage(QWidget *w);
QNetworkAccessManager *KVFGetNetworkAccessManager(QWidget *w);

bool KVFIsLoggedInAdmin(QWidget *w);
QString KVFGetLoggedInId(QObject *o);
QString KVFGetLoggedInName(QObject *o);
void KVFAssertInPrimaryThread();
