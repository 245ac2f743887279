#pragma once

#include <QIcon>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Closes a dialog from outside while it shows, as if it were closed without
// a button. Main thread.
class DialogCancellation : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool isCancelled() const { return m_cancelled; }

public slots:
    void cancel()
    {
        m_cancelled = true;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// Brings a box back into view while it waits for its answer: out of a
// minimised state, shown again when it went with the window it belongs to,
// raised and made active. Main thread.
class DialogAttention : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void bringToFront() { emit bringToFrontRequested(); }

signals:
    void bringToFrontRequested();
};

// One button of a box whose buttons are given as text with a role.
struct DialogButton
{
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::InvalidRole;
    bool enabled = true;
};
using DialogButtonList = QList<DialogButton>;

// One dialog that the application asks the user.
struct DialogRequest
{
    enum Kind {
        MessageBox, // a box with standard buttons or with a button list
        Input,      // a line of text; `title` is the label, `inputText` the initial text
        OpenFile,   // an existing file; `title` is the caption
        SaveFile,   // a file to write; the check boxes sit under the file list
        OpenFileOrFolder,   // an existing file or folder; `inputText` names the accepting button
        OpenDirectory,      // an existing folder; only folders are shown
    };
    Kind kind = MessageBox;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString windowTitle;
    QString title;  // a box's main text
    QString text;   // a box's informative text
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // When not empty, the box shows these buttons instead of the standard ones.
    DialogButtonList buttonList;
    int defaultIndex = -1;
    QStringList checkBoxes;
    QList<bool> checked;  // the check boxes' initial states
    QString inputText;
    QString directory;    // file dialogs: where they start
    QString fileFilter;
    // Save dialogs with check boxes: when set, the filter offered while the
    // first box is not ticked (`fileFilter` while it is). The name's suffix
    // follows the box at once.
    QString fileFilterWhenUnchecked;
    QStringList places;   // file dialogs: folders offered beside the list
    QPointer<QWidget> parent;
    bool bringToFront = false;
    // Message boxes that the program shows of itself while the user works
    // elsewhere (a failed request, a macro's boxes, a start's, one that comes
    // seconds after the user's click): shown, and brought back into view,
    // without taking the keyboard from the window that has it, where a macro
    // may type next; a click into the box gives it the keyboard. Such a box
    // is not modal (Qt on X11 hands a modal window the keyboard as it maps),
    // also while it is waited for, and does not bring the application to the
    // front. Set by the caller, or by a BoxesLeaveTheKeyboard in force.
    bool leaveKeyboard = false;
    // Message boxes: an image in place of the standard icon; a box centred
    // on a screen point (global coordinates) and kept above other windows.
    QIcon iconImage;
    bool placeAtPoint = false;
    QPoint centre;
    // Message boxes: the areas (global coordinates) of windows that stay
    // above the box, which it keeps clear of; asked when it shows and when it
    // is brought back into view.
    std::function<QList<QRect>()> keepClearOf;
    // When set, closes the box while it shows.
    QPointer<DialogCancellation> cancellation;
    // When set, brings the box back into view while it shows.
    QPointer<DialogAttention> attention;

    bool hasButtonList() const { return !buttonList.isEmpty(); }
};

// What the user did with a dialog.
struct DialogReply
{
    QMessageBox::StandardButton button = QMessageBox::NoButton;  // standard buttons
    int role = QMessageBox::InvalidRole;  // button list: -1 when closed without a button
    QList<bool> checked;  // the check boxes' final states
    QString text;         // input text or chosen path; null when cancelled
};

// The one seam through which every dialog of the application is shown: the
// installed responder answers each request as the user would. Tests install a
// scripted responder; the application shows real dialogs.
class DialogResponder
{
public:
    virtual ~DialogResponder() = default;
    virtual QMessageBox::StandardButton respond(const DialogRequest &request) = 0;
    // The whole answer. By default a standard-button box gets respond()'s
    // button, a button-list box the role of the first button that plays the
    // part of that standard button, check boxes keep their states, and text
    // and file dialogs are cancelled.
    virtual DialogReply reply(const DialogRequest &request);
    // Shows the dialog without waiting for it and calls `done` once with the
    // answer when it closes, however it closes. By default the answer is
    // taken at once with reply().
    virtual void open(const DialogRequest &request, const std::function<void(const DialogReply &)> &done);

    // Installs `responder` (not owned; null restores the real dialogs) and
    // returns the one it replaces.
    static DialogResponder *install(DialogResponder *responder);
    static DialogResponder *current();

    // The role in `request`'s button list that answers like `button`; -1 when
    // none does.
    static int roleForStandardButton(const DialogRequest &request, QMessageBox::StandardButton button);
};

// Shows real dialogs: message boxes, input dialogs and file dialogs.
class MessageBoxDialogResponder : public DialogResponder
{
public:
    QMessageBox::StandardButton respond(const DialogRequest &request) override;
    DialogReply reply(const DialogRequest &request) override;
    // Message boxes are shown without a loop of their own, modally unless
    // they leave the keyboard; other dialogs are answered as reply()
    // answers them.
    void open(const DialogRequest &request, const std::function<void(const DialogReply &)> &done) override;

    // The box of `request`, not yet shown: window title, main and
    // informative text, parent and modality, buttons and check box.
    static QMessageBox *createMessageBox(const DialogRequest &request);
};

// While one lives, the message boxes asked or opened are ones that the
// program shows of itself (for a macro, a start, or seconds after the user's
// click): each leaves the keyboard (DialogRequest::leaveKeyboard). A box
// waited for suspends it while it waits, so that what the user does
// meanwhile is not taken for it. Main thread; they nest.
class BoxesLeaveTheKeyboard
{
public:
    BoxesLeaveTheKeyboard();
    ~BoxesLeaveTheKeyboard();
    BoxesLeaveTheKeyboard(const BoxesLeaveTheKeyboard &) = delete;
    BoxesLeaveTheKeyboard &operator=(const BoxesLeaveTheKeyboard &) = delete;

    static bool inForce();
};

// Ask the current responder; call on the main thread.
QMessageBox::StandardButton showDialog(const DialogRequest &request);
DialogReply askDialog(const DialogRequest &request);
// Ask the current responder without waiting; `done` gets the answer.
void openDialog(const DialogRequest &request, const std::function<void(const DialogReply &)> &done);
// A file dialog of that kind (an open, save or folder dialog) over `parent`:
// the chosen path, or an empty text when cancelled.
QString askFilePath(DialogRequest::Kind kind, QWidget *parent, const QString &caption, const QString &directory,
                    const QString &filter = QString());
// A save dialog whose chosen name `finalPath` turns into the one written (a
// suffix added or changed): the dialog asked about replacing the name it
// returned, so a final name that differs and exists is asked about here, and
// when the user keeps the file the dialog shows again with that name. The
// reply's text is the final path, null when cancelled.
DialogReply askSaveFile(DialogRequest request, const std::function<QString(const DialogReply &)> &finalPath);
