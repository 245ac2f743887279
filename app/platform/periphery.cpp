/*
 * Runs the tray icon, the help window and the export and open dialogs, and moves or shrinks a
 * colour dialog that does not fit its screen. The tray icon picks pixmaps that suit the menu bar's
 * thickness and keeps its own record of menu and visibility. Help links and the start address pass
 * through navigate(), which shows local pages and hands other addresses to the platform; the last
 * local address is shared by all help windows. The dialog functions fill a DialogRequest and turn
 * the reply into a path and options. For colour dialogs, an event filter starts a zero-length
 * timer that triggers the position fix.
 */
#include "periphery.h"
#include "applicationmanager.h"

#include "geometryhelpers.h"
#include "platform.h"

#include "dialogresponder.h"
#include "windowplacement.h"

#include "ui_qtdocumentationbrowser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QColorDialog>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <utility>

// ---- Menu-bar icon ----

QtFixedSystemTrayIcon::QtFixedSystemTrayIcon(QObject *parent)
    : QSystemTrayIcon(parent)
{
    // A click anywhere on the icon opens its menu.
    connect(this, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activation reasons, such as a middle click or a request for the context menu, open
        // nothing here.
        if (reason == QSystemTrayIcon::Trigger && menu)
            menu->popup(QCursor::pos());
    });
}

QtFixedSystemTrayIcon::~QtFixedSystemTrayIcon() = default;

void QtFixedSystemTrayIcon::setContextMenu(QMenu *contextMenu)
{
    QSystemTrayIcon::setContextMenu(contextMenu);
    // A second reference besides the base class's: the click handler pops this one up, and
    // setVisible() hands it to the base class again before showing.
    menu = contextMenu;
}

QMenu *QtFixedSystemTrayIcon::contextMenu() const
{
    return QSystemTrayIcon::contextMenu();
}

int QtFixedSystemTrayIcon::barThickness()
{
    const int height = systemMenuBarHeight();
    // Falls back to 22 when the platform reports no bar height, so setIcon() still has a usable
    // size to work from.
    return height > 0 ? height : 22;
}

bool QtFixedSystemTrayIcon::isSystemTrayAvailable()
{
    return platformBackend()->systemTrayAvailable();
}

// Picks the tallest size that fits, or the smallest one when none fits. With heights 16, 22 and
// 32, a limit of 20 gives 16, a limit of 40 gives 32 and a limit of 10 gives 16. An empty list
// gives an invalid size.
QSize QtFixedSystemTrayIcon::chooseSize(QList<QSize> sizes, int maxPixelHeight)
{
    // The loop relies on ascending heights: it can stop at the first size that is too tall. Of
    // several fitting sizes with equal height, the last in the list wins.
    std::stable_sort(sizes.begin(), sizes.end(), [](const QSize &a, const QSize &b) { return a.height() < b.height(); });
    QSize chosen;
    for (const QSize &size : qAsConst(sizes)) {
        if (size.height() <= maxPixelHeight) {
            chosen = size;
            continue;
        }
        // Nothing smaller fitted, so the first size that is too tall is the nearest one available.
        if (!chosen.isValid())
            chosen = size;
        break;
    }
    return chosen;
}

void QtFixedSystemTrayIcon::setIcon(const QIcon &icon)
{
    const int thickness = barThickness();
    // The ratio turns points into pixels; 1.0 stands in while there is no application object.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QList<QSize> sizes = icon.isNull() ? QList<QSize>() : icon.availableSizes(QIcon::Normal, QIcon::Off);
    // Leaves before any member changes, so the previous icon stays in place.
    if (icon.isNull() || sizes.isEmpty()) {
        qWarning() << "Error: Trying to set the tray icon to a null icon!";
        return;
    }
    isTemplate = icon.isMask();
    representations.clear();
    // Four points less than the bar. A bar of 22 gives 18 points, which at a ratio of 2 allows 36
    // pixels for the main pixmap and 18 for the second.
    const int pointHeight = thickness - 4;
    auto pixmapFor = [&](int maxPixelHeight) {
        QSize size = chooseSize(sizes, maxPixelHeight);
        if (!size.isValid())
            size = icon.actualSize(QSize(maxPixelHeight, maxPixelHeight));
        return icon.pixmap(size);
    };
    const QPixmap main = pixmapFor(int(pointHeight * ratio));
    if (main.isNull()) {
        qWarning() << "Could not make an image of the tray icon";
    } else {
        // Back from pixels to points: a pixmap 36 pixels high at a ratio of 2 counts as 18 points.
        pointSize = QSizeF(main.width() / ratio, main.height() / ratio);
        representations << main;
    }
    // Exactly at double density a rendition at single density is added; at other ratios the icon
    // has the main pixmap alone.
    if (ratio == 2.0) {
        const QPixmap second = pixmapFor(pointHeight);
        if (second.isNull())
            qWarning() << "Could not make an image of the tray icon";
        else
            representations << second;
    }
    QIcon drawn;
    for (const QPixmap &pixmap : qAsConst(representations))
        drawn.addPixmap(pixmap);
    QSystemTrayIcon::setIcon(drawn);
}

// Answers with the value last given to setVisible(), not with what the system tray is showing.
bool QtFixedSystemTrayIcon::isVisible() const
{
    return visible;
}

void QtFixedSystemTrayIcon::setVisible(bool show)
{
    if (show == visible)
        return;
    visible = show;
    // The base class gets the menu again before it shows the icon, so the icon does not appear
    // without it.
    if (show && menu)
        QSystemTrayIcon::setContextMenu(menu);
    QSystemTrayIcon::setVisible(show);
}

void QtFixedSystemTrayIcon::showMessage(const QString &title, const QString &message,
                                        QSystemTrayIcon::MessageIcon icon, int millisecondsTimeoutHint)
{
    QSystemTrayIcon::showMessage(title, message, icon, millisecondsTimeoutHint);
}

void QtFixedSystemTrayIcon::showMessage(const QString &title, const QString &message,
                                        QSystemTrayIcon::MessageIcon icon)
{
    QSystemTrayIcon::showMessage(title, message, icon, 10000);
}

void QtFixedSystemTrayIcon::showMessage(const QString &title, const QString &message)
{
    QSystemTrayIcon::showMessage(title, message, QSystemTrayIcon::Information, 10000);
}

// ---- Documentation browser ----

namespace {

// Created on first use and kept for the rest of the process, so it outlives each help window. It
// stays empty until a local address has been visited.
QUrl &lastAddress()
{
    static QUrl address;
    return address;
}

} // namespace

QUrl QtDocumentationBrowser::lastDocumentationAddress()
{
    return lastAddress();
}

void QtDocumentationBrowser::resetLastDocumentationAddress()
{
    // With the address empty, the next help window starts at the index page of its own folder.
    lastAddress() = QUrl();
}

QtDocumentationBrowser::QtDocumentationBrowser(const QString &documentationFolder, QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_QtDocumentationBrowser>())
    , folder(documentationFolder)
{
    ui->setupUi(this);
    keepWithinScreen(this);
    QTextBrowser *browser = ui->view;
    QAction *back = ui->backAction;
    QAction *forward = ui->forwardAction;
    // The menus every window of the program has; Edit's Copy copies the
    // selected help text.
    ApplicationManager::get()->createCommonMenus(ui->menuBar, nullptr, nullptr, nullptr, &copy);
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));

    // Every link is decided here; remote ones never load inside.
    connect(browser, &QTextBrowser::anchorClicked, this, &QtDocumentationBrowser::navigate);
    // Going back or forward moves the last address too.
    connect(browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        // navigate() sets the flag around setSource(), whose signal carries the page actually
        // loaded. Without this test that page would replace the address that was asked for.
        if (!navigating)
            webViewUrlChanged(url);
    });
    connect(back, &QAction::triggered, browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser, &QTextBrowser::forward);
    connect(copy, &QAction::triggered, browser, &QTextBrowser::copy);
    // From here on the view's own signals decide whether the copy, back and forward actions are
    // enabled.
    connect(browser, &QTextBrowser::copyAvailable, copy, &QAction::setEnabled);
    connect(browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    // A remembered address takes precedence over the folder given to this window, even if it was
    // visited in another one.
    const QUrl start = lastAddress().isEmpty() ? QUrl::fromLocalFile(QDir(folder).filePath("index.html"))
                                               : lastAddress();
    // Runs after the connections, so the actions and the remembered address follow the very first
    // page as well.
    navigate(start);
}

// Defined here, where the Ui class is complete, because the unique_ptr needs the full type to
// delete it.
QtDocumentationBrowser::~QtDocumentationBrowser() = default;

QTextBrowser *QtDocumentationBrowser::view() const
{
    return ui->view;
}

QAction *QtDocumentationBrowser::backAction() const
{
    return ui->backAction;
}

QAction *QtDocumentationBrowser::forwardAction() const
{
    return ui->forwardAction;
}

QAction *QtDocumentationBrowser::copyAction() const
{
    return copy;
}

// Builds the address in the form navigate() resolves: page "menus.html" with anchor "colors"
// becomes index.html?menus.html#colors, which is shown as menus.html#colors if the folder has that
// file.
void QtDocumentationBrowser::goToAnchor(const QString &page, const QString &anchor)
{
    QUrl url = QUrl::fromLocalFile(QDir(folder).filePath("index.html"));
    url.setQuery(page);
    url.setFragment(anchor);
    navigate(url);
}

// Returns true when the address was given to the view and false when it was passed to the
// platform. In the second case the view keeps its page, and a failure is reported later through
// the callback.
bool QtDocumentationBrowser::navigate(const QUrl &url)
{
    // A link within a page comes relative to it.
    QUrl target = url.isRelative() ? ui->view->source().resolved(url) : url;
    // Done before the address is sorted into local or remote; webViewUrlChanged() ignores anything
    // but file addresses, so a web link does not become the next start page.
    webViewUrlChanged(target);
    // A relative link has an empty scheme and would look remote without the second condition.
    if (url.scheme() != QLatin1String("file") && !url.isRelative()) {
        // The callback holds its own copy of the address and does not depend on the caller's
        // reference.
        platformBackend()->openURL(url.toString(), [url](bool opened, const QString &failure) {
            if (!opened)
                displayWebPageNotOpened(url, failure);
        });
        return false;
    }
    // The index page picks its page from the query; without scripts here,
    // a page of that name in the folder is shown directly.
    if (target.hasQuery()) {
        const QString page = QDir(folder).filePath(target.query());
        // The page must be an existing file directly in the folder. If it is missing or lies in a
        // subfolder, the index page itself is loaded, query included.
        if (QFileInfo(page).isFile() && QFileInfo(page).absolutePath() == QFileInfo(folder).absoluteFilePath()) {
            QUrl direct = QUrl::fromLocalFile(page);
            // The query is used up by choosing the page, but the anchor has to be carried over or
            // the view would open at the top.
            direct.setFragment(target.fragment());
            target = direct;
        }
    }
    // The address asked for is remembered, not the page it resolved to.
    navigating = true;
    ui->view->setSource(target);
    navigating = false;
    return true;
}

// Reached from navigate() with the address asked for, and from the view's signal when the user
// goes back or forward.
void QtDocumentationBrowser::webViewUrlChanged(const QUrl &url)
{
    if (url.scheme() == QLatin1String("file"))
        lastAddress() = url;
}

void QtDocumentationBrowser::closeEvent(QCloseEvent *event)
{
    event->accept();
    hide();
    // Emitted after hide(), so whoever listens finds the window already hidden.
    emit closed();
}

// ---- File and export dialogs ----

QString macroExportPath(QString path, bool includeNested)
{
    // Swaps a suffix of the other kind before adding the right one: "Fade.qnmacro" with nested
    // macros becomes "Fade.qnmacros", not "Fade.qnmacro.qnmacros". The longer suffix ends in "s",
    // so neither test matches the other kind by mistake.
    const QString nested = QStringLiteral(".qnmacros");
    const QString single = QStringLiteral(".qnmacro");
    // The importer knows a macro file by its suffix, in lower case.
    if (path.endsWith(includeNested ? single : nested))
        path.chop(includeNested ? single.size() : nested.size());
    const QString &suffix = includeNested ? nested : single;
    // The comparison is case-sensitive: "Fade.QNMACRO" does not count as having the suffix and
    // becomes "Fade.QNMACRO.qnmacro".
    return path.endsWith(suffix) ? path : path + suffix;
}

void showExportNestedMacroDialog(const QString &name, const QString &directory,
                                 std::function<void(const QString &, bool)> done)
{
    // Returns at once and opens the dialog on a later pass of the event loop. The arguments are
    // captured by value because the caller's references may be gone by then.
    QTimer::singleShot(0, [name, directory, done] {
        DialogRequest request;
        request.title = QCoreApplication::translate("ExportDialogs", "Export macro as:");
        request.directory = QDir(directory).filePath(name);
        // The file type follows the box: a macro with its nested macros, or alone.
        request.fileFilter = QStringLiteral("Quintaro macros (*.qnmacros)");
        request.fileFilterWhenUnchecked = QStringLiteral("Quintaro macro (*.qnmacro)");
        request.checkBoxes = QStringList{QCoreApplication::translate("ExportDialogs", "Include nested macros")};
        request.checked = {true};
        // A reply without a check state counts as checked, matching the box's initial state.
        const auto nested = [](const DialogReply &reply) { return reply.checked.value(0, true); };
        // Gives the dialog the same rule for the final path, so the suffix follows the box as it
        // stands at that moment.
        const DialogReply reply = askSaveFile(request, [&nested](const DialogReply &chosen) {
            return macroExportPath(chosen.text, nested(chosen));
        });
        // The callback runs in both cases; an empty path tells it that nothing was chosen.
        if (reply.text.isEmpty())
            done(QString(), false);
        else
            done(reply.text, nested(reply));
    });
}

QString showExportProjectDialog(bool &exportGlobalMacros, bool &embedCustomIcons, bool &resetPositions,
                                const QString &name, const QString &directory)
{
    DialogRequest request;
    request.kind = DialogRequest::SaveFile;
    request.title = QCoreApplication::translate("ExportDialogs", "Export project as:");
    request.directory = QDir(directory).filePath(name);
    request.checkBoxes = QStringList{QCoreApplication::translate("ExportDialogs", "Export global macros"),
                                     QCoreApplication::translate("ExportDialogs", "Embed custom icons and backgrounds"),
                                     QCoreApplication::translate("ExportDialogs",
                                                                 "Reset last positions of menus and desktop icons")};
    request.checked = {true, true, true};
    // Repeats until the user cancels or names a path that does not exist yet.
    for (;;) {
        const DialogReply reply = askDialog(request);
        // The three at() calls below need exactly these entries, so a reply with another number of
        // states keeps the previous ones. Storing them in the request also preserves the user's
        // choices for the next round.
        request.checked = reply.checked.size() == 3 ? reply.checked : request.checked;
        exportGlobalMacros = request.checked.at(0);
        embedCustomIcons = request.checked.at(1);
        resetPositions = request.checked.at(2);
        // The three output flags are already set by now, even when an empty string is returned.
        if (reply.text.isEmpty())
            return QString();
        if (!QFileInfo::exists(reply.text))
            return reply.text;
        // The project goes into a new folder of that name: ask again.
        DialogRequest alert;
        alert.icon = QMessageBox::Critical;
        alert.title = QCoreApplication::translate("ExportDialogs", "A file or folder with the name \"%1\" already exists.")
                          .arg(QFileInfo(reply.text).fileName());
        alert.text = QCoreApplication::translate(
            "ExportDialogs",
            "Quintaro needs to create a new folder with the same name as your exported project, so there can't be any "
            "files or folders with a conflicting name in the directory you want to export to.");
        alert.buttons = QMessageBox::Ok;
        alert.defaultButton = QMessageBox::Ok;
        showDialog(alert);
        // The next round starts from the refused path, so the user can alter the name instead of
        // entering everything again.
        request.directory = reply.text;
    }
}

QString showOpenFileOrFolderDialog(const QString &message, const QString &prompt, const QString &directory)
{
    DialogRequest request;
    request.kind = DialogRequest::OpenFileOrFolder;
    request.title = message;
    // The prompt travels in the request's inputText field, while the message becomes the title.
    request.inputText = prompt;
    request.directory = directory;
    return askDialog(request).text;
}

QString chooseApplication(QWidget *parent, const QString &directory)
{
    DialogRequest request;
    request.kind = DialogRequest::OpenFile;
    request.title = QCoreApplication::translate("QObject", "Select an application");
    request.directory = directory;
    request.fileFilter = QCoreApplication::translate("QObject", "Application (*.desktop)");
    request.places = getApplicationsFolders();
    request.parent = parent;
    return askDialog(request).text;
}

// ---- Colour dialog adjustments ----

QRect adjustedColorPanelRect(const QRect &window, int menuBarHeight, const QRect &screen)
{
    // A window starting at or above the bar's lower edge goes one pixel below it: a bar of 25 and
    // a top of 10 give a top of 26.
    QRect adjusted = window;
    if (menuBarHeight >= window.top())
        adjusted.moveTopLeft(QPoint(window.left(), menuBarHeight + 1));
    // QRect::bottom() is top + height - 1, hence the + 1. On a screen from 0 to 1079, a window at
    // 300 has 1079 - 0 + 1 - 300 = 780 pixels, so a height of 900 is cut to 780.
    const int available = screen.bottom() - screen.top() + 1 - window.top();
    if (window.height() > available)
        adjusted.setHeight(available);
    return adjusted;
}

// Handles the first visible colour dialog it finds and then returns. Geometry is set only if it
// differs, so the move and resize events this causes lead to no further change once the dialog
// fits.
void fixColorDialogPosition()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QColorDialog *>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        const QRect frame = dialog->frameGeometry();
        const QRect adjusted =
            adjustedColorPanelRect(frame, systemMenuBarHeight(), rectOfScreenContainingPoint(frame.topLeft()));
        if (adjusted.topLeft() != frame.topLeft())
            dialog->move(adjusted.topLeft());
        // The rectangles include the window frame but resize() takes the size without it, so the
        // difference is subtracted: a frame cut from 900 to 780 takes 120 off the dialog's own
        // height.
        if (adjusted.height() != frame.height())
            dialog->resize(dialog->width(), dialog->height() - (frame.height() - adjusted.height()));
        return;
    }
}

namespace {

// Runs the position fix on the next pass of the event loop after the dialog
// was shown, moved or resized; several such events in one pass fix once.
class ColorDialogPositionKeeper : public QObject
{
public:
    // Doubles as a marker: fixColorDialogPositionWhenShown() looks for a child of this name to see
    // whether a dialog already has its keeper.
    static constexpr const char *name = "colorDialogPositionKeeper";

    // The dialog is the parent and deletes the keeper, so m_dialog stays valid as long as events
    // arrive.
    explicit ColorDialogPositionKeeper(QWidget *dialog) : QObject(dialog), m_dialog(dialog)
    {
        setObjectName(QLatin1String(name));
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [] { fixColorDialogPosition(); });
        dialog->installEventFilter(this);
        // A dialog that is already on screen sends no further Show event, so the first fix has to
        // be started here.
        if (dialog->isVisible())
            m_timer.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
                // Move and resize events can also reach a hidden dialog; the Show event covers it
                // later.
                if (m_dialog->isVisible())
                    m_timer.start();
                break;
            default:
                break;
            }
        }
        // The filter just watches: returning true would keep the events from the dialog.
        return false;
    }

private:
    QWidget *m_dialog;
    QTimer m_timer;
};

} // namespace

void fixColorDialogPositionWhenShown(QWidget *dialog)
{
    // Null is ignored, and a repeated call for the same dialog adds no second keeper. The new
    // object needs no delete here, since the dialog owns it.
    if (dialog
        && !dialog->findChild<QObject *>(QLatin1String(ColorDialogPositionKeeper::name), Qt::FindDirectChildrenOnly))
        new ColorDialogPositionKeeper(dialog);
}

void fixColorPickerPencilView()
{
    // X11 has no such panel: nothing to adjust, nothing to tell.
    if (platformBackend() && !platformBackend()->colorPanelHasPencilPicker())
        return;
    // Once per process: Qt's colour dialog has no pencil picker that keeps
    // Return to itself.
    static bool done = false;
    // exchange() sets the flag and returns its old value, so the first call to get this far goes
    // on to the message and later ones return.
    if (std::exchange(done, true))
        return;
    qDebug() << "Failed to get Class instance of NSColorPickerPencilView";
}
