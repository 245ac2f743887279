#pragma once

// The platform periphery: the menu-bar (tray) icon, the documentation
// browser, the export and open dialogs and the colour dialog adjustments.

#include <QAction>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSystemTrayIcon>
#include <QUrl>

#include <functional>
#include <memory>

class QMenu;
class QTextBrowser;
class Ui_QtDocumentationBrowser;

// ---- Menu-bar icon ----

// The application's tray icon, drawn at the bar's height minus 4 points and
// the screen's pixel ratio: the tallest size of the icon that fits, else its
// smallest. A click opens the context menu. Main thread.
class QtFixedSystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT
public:
    explicit QtFixedSystemTrayIcon(QObject *parent = nullptr);
    ~QtFixedSystemTrayIcon() override;

    void setContextMenu(QMenu *menu);
    QMenu *contextMenu() const;
    void setIcon(const QIcon &icon);
    bool isVisible() const;
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }

    // The image built by the last successful setIcon: its representations
    // and its size in points.
    QList<QPixmap> imageRepresentations() const { return representations; }
    QSizeF imageSize() const { return pointSize; }
    bool imageIsTemplate() const { return isTemplate; }

    // The size chosen from `sizes` for at most `maxPixelHeight` pixels.
    static QSize chooseSize(QList<QSize> sizes, int maxPixelHeight);
    // The bar's thickness in points (the menu-bar height of the platform).
    static int barThickness();
    // Whether the desktop shows the icon at all (a tray host on Linux).
    static bool isSystemTrayAvailable();

public slots:
    void showMessage(const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon,
                     int millisecondsTimeoutHint);
    void showMessage(const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon);
    void showMessage(const QString &title, const QString &message);

private:
    QPointer<QMenu> menu;
    QList<QPixmap> representations;
    QSizeF pointSize;
    bool isTemplate = false;
    bool visible = false;
};

// ---- Documentation browser ----

// The help pages in a browser that stays on local files: any other link
// opens in the user's web browser. Hidden, not deleted, when closed.
class QtDocumentationBrowser : public QMainWindow
{
    Q_OBJECT
public:
    // `documentationFolder` holds "index.html".
    explicit QtDocumentationBrowser(const QString &documentationFolder, QWidget *parent = nullptr);
    ~QtDocumentationBrowser() override;

    QTextBrowser *view() const;
    QAction *backAction() const;
    QAction *forwardAction() const;
    QAction *copyAction() const;
    // The last local address any browser went to; empty at first.
    static QUrl lastDocumentationAddress();
    static void resetLastDocumentationAddress();

signals:
    void closed();

public slots:
    void goToAnchor(const QString &page, const QString &anchor);
    // Decides a navigation: local files load here, anything else opens
    // outside; true when it loaded here.
    bool navigate(const QUrl &url);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void webViewUrlChanged(const QUrl &url);

    std::unique_ptr<Ui_QtDocumentationBrowser> ui;
    QAction *copy = nullptr;   // of the common Edit menu
    QString folder;
    bool navigating = false;
};

// ---- File and export dialogs ----

// The file an exported macro goes to: the chosen path ending in ".qnmacros"
// with nested macros, else in ".qnmacro" (the other suffix replaced).
QString macroExportPath(QString path, bool includeNested);
// Exporting a macro: `done` runs once, later, with the path and whether to
// include nested macros ("qnmacros"; without them "qnmacro"), or an empty
// path and false when cancelled. A file of the final name is replaced only
// when the user agrees.
void showExportNestedMacroDialog(const QString &name, const QString &directory,
                                 std::function<void(const QString &path, bool includeNested)> done);
// Exporting a project into a new folder of the chosen name, which must not
// exist yet; the flags get the boxes' final states also when cancelled.
QString showExportProjectDialog(bool &exportGlobalMacros, bool &embedCustomIcons, bool &resetPositions,
                                const QString &name, const QString &directory);
QString showOpenFileOrFolderDialog(const QString &message, const QString &prompt, const QString &directory);
// Choosing an application: its .desktop file, the applications folders
// offered beside the list; the chosen path, or an empty text when cancelled.
QString chooseApplication(QWidget *parent, const QString &directory);

// ---- Colour dialog adjustments ----

// The colour dialog's frame moved below the menu bar and shrunk to its
// screen: `window` and `screen` in global coordinates.
QRect adjustedColorPanelRect(const QRect &window, int menuBarHeight, const QRect &screen);
void fixColorDialogPosition();
// Fixes the dialog's position once it is on screen, and again whenever it
// is moved or resized while shown (a window manager places a window after
// it is mapped), so that the fix stays.
void fixColorDialogPositionWhenShown(QWidget *dialog);
void fixColorPickerPencilView();
