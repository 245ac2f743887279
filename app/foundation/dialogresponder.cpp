#include "dialogresponder.h"

#include "applicationmanager.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

DialogResponder *&installedResponder()
{
    static DialogResponder *responder = nullptr;
    return responder;
}

// How many BoxesLeaveTheKeyboard live on this thread: boxes are the main
// thread's.
int &boxesLeavingTheKeyboard()
{
    static thread_local int inForce = 0;
    return inForce;
}

DialogRequest asAskedNow(DialogRequest request)
{
    if (request.kind == DialogRequest::MessageBox && BoxesLeaveTheKeyboard::inForce())
        request.leaveKeyboard = true;
    return request;
}

// Standard buttons that accept, decline and cancel, and the roles of a button
// list that stand for each.
struct RoleEquivalent
{
    QMessageBox::StandardButtons buttons;
    QList<QMessageBox::ButtonRole> roles;
};

const RoleEquivalent roleEquivalents[] = {
    {QMessageBox::Ok | QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Save | QMessageBox::SaveAll
         | QMessageBox::Open | QMessageBox::Apply | QMessageBox::Retry,
     {QMessageBox::YesRole, QMessageBox::AcceptRole, QMessageBox::ApplyRole}},
    {QMessageBox::No | QMessageBox::NoToAll | QMessageBox::Discard | QMessageBox::Ignore,
     {QMessageBox::NoRole, QMessageBox::DestructiveRole}},
    {QMessageBox::Cancel | QMessageBox::Abort | QMessageBox::Close,
     {QMessageBox::RejectRole}},
};

void scheduleBringToFront(const DialogRequest &request)
{
    if (request.bringToFront && !request.leaveKeyboard)
        QTimer::singleShot(0, [] { ApplicationManager::get()->bringApplicationToFront(); });
}

void attachToParent(QWidget *dialog, QWidget *parent)
{
    // A window out of view would take the dialog with it.
    if (!parent || !parent->isVisible() || parent->isMinimized())
        return;
    // A dialog window attached to its parent, not a child drawn inside it.
    dialog->setParent(parent, dialog->windowFlags() | Qt::Dialog);
    if (!parent->updatesEnabled())
        parent->setUpdatesEnabled(true);
    dialog->setWindowModality(Qt::WindowModal);
}

void unminimise(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

// Moves the window, where it lies under one of `areas` or off its screen,
// to the nearest place on the screen beside them.
void keepClear(QWidget *window, const QList<QRect> &areas)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // While a window manager frames the window, Qt may measure the frame
    // from a frame not yet sized; the frame never lies inside the window.
    const QRect frame = window->frameGeometry() | window->geometry();
    const auto clear = [&](const QRect &place) {
        return available.contains(place)
            && std::none_of(areas.begin(), areas.end(), [&](const QRect &area) { return area.intersects(place); });
    };
    if (clear(frame))
        return;
    const auto onScreen = [&](QPoint corner) {
        corner.setX(qBound(available.left(), corner.x(), available.right() + 1 - frame.width()));
        corner.setY(qBound(available.top(), corner.y(), available.bottom() + 1 - frame.height()));
        return corner;
    };
    const int gap = 8;
    QList<QPoint> corners{onScreen(frame.topLeft())};
    for (const QRect &area : areas) {
        corners << onScreen({frame.x(), area.bottom() + 1 + gap})
                << onScreen({frame.x(), area.top() - gap - frame.height()})
                << onScreen({area.right() + 1 + gap, frame.y()})
                << onScreen({area.left() - gap - frame.width(), frame.y()});
    }
    QPoint best = corners.constFirst();
    int bestDistance = -1;
    for (const QPoint &corner : qAsConst(corners)) {
        const int distance = (corner - frame.topLeft()).manhattanLength();
        if (clear(QRect(corner, frame.size())) && (bestDistance < 0 || distance < bestDistance)) {
            best = corner;
            bestDistance = distance;
        }
    }
    window->move(best);
}

// What a box keeps clear of: the request's areas, else the windows that
// the application keeps above every other one (its open menus). A box
// placed at a point stays above them itself.
QList<QRect> areasToKeepClearOf(const DialogRequest &request)
{
    if (request.keepClearOf)
        return request.keepClearOf();
    if (!request.placeAtPoint)
        return ApplicationManager::get()->windowsThatStayAboveDialogs();
    return {};
}

void keepClear(QWidget *window, const DialogRequest &request)
{
    if (request.keepClearOf || !request.placeAtPoint)
        keepClear(window, areasToKeepClearOf(request));
}

// A window manager may place the box after it has shown (openbox places a
// window as it maps it), over what it keeps clear of: for a short time after
// it shows, each move or resize of the box puts it clear again.
class ClearHold : public QObject
{
public:
    ClearHold(QWidget *box, const DialogRequest &request) : QObject(box), box(box), request(request)
    {
        box->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched != box)
            return false;
        if (type == QEvent::Show) {
            shown.start();
        } else if ((type == QEvent::Move || type == QEvent::Resize) && shown.isValid() && !shown.hasExpired(holdMs)
                   && !placing) {
            // Only where there is something to keep clear of: while the
            // window manager frames the box its geometry passes through
            // places that are not where the box will be.
            const QList<QRect> areas = areasToKeepClearOf(request);
            if (areas.isEmpty())
                return false;
            placing = true;
            keepClear(box, areas);
            placing = false;
        }
        return false;
    }

private:
    static constexpr int holdMs = 3000;
    QWidget *box;
    const DialogRequest request;
    QElapsedTimer shown;
    bool placing = false;
};

// Out of a minimised state (with the window it belongs to), shown again
// when it was hidden, raised and, where `activate`, made active.
void bringIntoView(QWidget *dialog, const DialogRequest &request, bool activate)
{
    if (QWidget *parent = dialog->parentWidget())
        unminimise(parent);
    unminimise(dialog);
    dialog->show();
    keepClear(dialog, request);
    dialog->raise();
    if (!activate)
        return;
    dialog->activateWindow();
    ApplicationManager::get()->bringApplicationToFront();
}

// Qt on X11 hands the focus that a blocked window is given on to the modal
// dialog that blocks it, but neither raises that dialog nor brings it out of
// a minimised state: a modal dialog minimised (or under other windows) would
// leave the program waiting with nothing to answer on screen. While a dialog
// of this seam is the active modal one, a window it blocks that the user
// clicks, or that the window manager gives the focus or asks to take it,
// brings the dialog back into view instead.
class BlockedWindowAttention : public QAbstractNativeEventFilter
{
public:
    // Watches `dialog` while it shows.
    static void watch(QWidget *dialog, const DialogRequest &request)
    {
        static BlockedWindowAttention attention;
        if (!attention.installed) {
            QCoreApplication::instance()->installNativeEventFilter(&attention);
            attention.installed = true;
        }
        attention.dialogs.removeAll(Watched());
        attention.dialogs.append({dialog, request});
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const xcb_window_t window = attendedWindow(static_cast<const xcb_generic_event_t *>(message));
        if (window != XCB_WINDOW_NONE && !scheduled)
            bringBackDialogBlocking(window);
        return false;
    }

private:
    struct Watched
    {
        QPointer<QWidget> dialog;
        DialogRequest request;
        bool operator==(const Watched &other) const { return dialog == other.dialog; }
    };

    // The window that a click, a focus or the window manager's request to
    // take the focus went to; none for other events.
    static xcb_window_t attendedWindow(const xcb_generic_event_t *event)
    {
        switch (event->response_type & ~0x80) {
        case XCB_BUTTON_PRESS:
            return reinterpret_cast<const xcb_button_press_event_t *>(event)->event;
        case XCB_FOCUS_IN: {
            // Not the focus a grab moves, nor the window under the pointer.
            const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
            return focus->mode == XCB_NOTIFY_MODE_NORMAL && focus->detail != XCB_NOTIFY_DETAIL_POINTER
                ? focus->event
                : xcb_window_t(XCB_WINDOW_NONE);
        }
        case XCB_CLIENT_MESSAGE:
            return reinterpret_cast<const xcb_client_message_event_t *>(event)->window;
        default:
            return XCB_WINDOW_NONE;
        }
    }

    static QWindow *ownWindow(xcb_window_t id)
    {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->handle() && window->winId() == id)
                return window;
        }
        return nullptr;
    }

    static bool blocks(const QWidget *dialog, const QWindow *window)
    {
        for (const QWindow *own = window; own; own = own->transientParent()) {
            if (own == dialog->windowHandle())
                return false;
        }
        if (dialog->windowModality() == Qt::ApplicationModal)
            return true;
        if (dialog->windowModality() != Qt::WindowModal)
            return false;
        for (const QWidget *parent = dialog->parentWidget(); parent; parent = parent->parentWidget()) {
            if (parent->window()->windowHandle() == window)
                return true;
        }
        return false;
    }

    void bringBackDialogBlocking(xcb_window_t id)
    {
        QWidget *modal = QApplication::activeModalWidget();
        const Watched *watched = nullptr;
        for (const Watched &entry : qAsConst(dialogs)) {
            if (entry.dialog && entry.dialog == modal)
                watched = &entry;
        }
        const QWindow *window = watched ? ownWindow(id) : nullptr;
        if (!window || !blocks(modal, window))
            return;
        // After the event, once: a click brings several.
        scheduled = true;
        const QPointer<QWidget> dialog(modal);
        const DialogRequest request = watched->request;
        // The user turned to the program: the dialog takes the keyboard.
        QTimer::singleShot(0, [this, dialog, request] {
            scheduled = false;
            if (dialog)
                bringIntoView(dialog, request, true);
        });
    }

    QList<Watched> dialogs;
    bool installed = false;
    bool scheduled = false;
};

QList<QCheckBox *> addCheckBoxes(const DialogRequest &request, QWidget *owner)
{
    QList<QCheckBox *> boxes;
    for (int i = 0; i < request.checkBoxes.size(); ++i) {
        auto *box = new QCheckBox(request.checkBoxes.at(i), owner);
        box->setChecked(request.checked.value(i));
        boxes.append(box);
    }
    return boxes;
}

QList<bool> checkedStates(const QList<QCheckBox *> &boxes)
{
    QList<bool> states;
    for (const QCheckBox *box : boxes)
        states.append(box->isChecked());
    return states;
}

// The window manager draws the title beside the window's icon and its
// buttons, each about a line of text wide: a box narrower than all of them
// cuts its title short ("Qu...aro"). The box is made that wide through its
// row of buttons, which spans it and whose width the box's own sizing
// respects; a minimum set on a text would stand in for the width its lines
// need, and they would be cut rather than wrapped.
void keepTitleWhole(QMessageBox *box)
{
    const QString title = box->windowTitle();
    auto *buttons = box->findChild<QDialogButtonBox *>(QStringLiteral("qt_msgbox_buttonbox"));
    if (title.isEmpty() || !buttons)
        return;
    QFont font = box->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // As wide as Qt lets a box grow for its text.
    const int widest = 1000;
    buttons->setMinimumWidth(qMax(qMin(metrics.horizontalAdvance(title) + 6 * metrics.height(), widest),
                                  buttons->minimumSizeHint().width()));
}

// The box of `request`, connected to what acts on it from outside while it
// shows; `answered` tells whether it has closed.
QMessageBox *prepareMessageBox(const DialogRequest &request, const std::function<bool()> &answered)
{
    QMessageBox *box = MessageBoxDialogResponder::createMessageBox(request);
    BlockedWindowAttention::watch(box, request);
    scheduleBringToFront(request);
    if (request.cancellation)
        QObject::connect(request.cancellation, &DialogCancellation::cancelled, box, [box] { box->done(-1); });
    if (request.attention) {
        QObject::connect(request.attention, &DialogAttention::bringToFrontRequested, box, [box, answered, request] {
            if (!answered())
                bringIntoView(box, request, !request.leaveKeyboard);
        });
    }
    if (request.placeAtPoint) {
        // Once the box is laid out and shown, its centre goes on the point.
        const QPoint centre = request.centre;
        const bool activate = !request.leaveKeyboard;
        QTimer::singleShot(0, box, [box, centre, activate] {
            box->move(centre - QPoint(box->width() / 2, box->height() / 2));
            box->raise();
            if (activate)
                box->activateWindow();
        });
    }
    // Once it is laid out and placed.
    QTimer::singleShot(0, box, [box, request] { keepClear(box, request); });
    new ClearHold(box, request);
    return box;
}

DialogReply answerOf(const QMessageBox *box, int result, const DialogRequest &request)
{
    DialogReply answer;
    if (request.hasButtonList()) {
        if (QAbstractButton *clicked = box->clickedButton())
            answer.role = box->buttonRole(clicked);
    } else {
        answer.button = static_cast<QMessageBox::StandardButton>(result);
    }
    if (QCheckBox *check = box->checkBox())
        answer.checked = {check->isChecked()};
    return answer;
}

void openMessageBox(const DialogRequest &request, const std::function<void(const DialogReply &)> &done)
{
    if (request.cancellation && request.cancellation->isCancelled()) {
        done(DialogReply());
        return;
    }
    // Answered once, also when the box goes without closing (with the
    // window it belongs to).
    auto answered = std::make_shared<bool>(false);
    QMessageBox *box = prepareMessageBox(request, [answered] { return *answered; });
    QObject::connect(box, &QDialog::finished, box, [box, request, done, answered](int result) {
        box->deleteLater();
        if (std::exchange(*answered, true))
            return;
        done(answerOf(box, result, request));
    });
    QObject::connect(box, &QObject::destroyed, [done, answered] {
        if (!std::exchange(*answered, true))
            done(DialogReply());
    });
    if (box->windowModality() == Qt::NonModal && !request.leaveKeyboard)
        box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

// exec() would make the box modal, and Qt on X11 hands a modal window the
// keyboard as it maps: the box is shown as one opened without waiting is,
// and waited for in a loop of its own.
DialogReply waitForBoxThatLeavesTheKeyboard(const DialogRequest &request)
{
    struct Wait
    {
        DialogReply answer;
        bool answered = false;
        QPointer<QEventLoop> loop;
    };
    const auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    wait->loop = &loop;
    // What the user does meanwhile is the user's own.
    const int suspended = std::exchange(boxesLeavingTheKeyboard(), 0);
    openMessageBox(request, [wait](const DialogReply &answer) {
        wait->answer = answer;
        wait->answered = true;
        if (wait->loop)
            wait->loop->quit();
    });
    if (!wait->answered)
        loop.exec();
    boxesLeavingTheKeyboard() = suspended;
    return wait->answer;
}

DialogReply runMessageBox(const DialogRequest &request)
{
    if (request.cancellation && request.cancellation->isCancelled())
        return DialogReply();
    if (request.leaveKeyboard)
        return waitForBoxThatLeavesTheKeyboard(request);
    auto closed = std::make_shared<bool>(false);
    QMessageBox *box = prepareMessageBox(request, [closed] { return *closed; });
    QObject::connect(box, &QDialog::finished, [closed] { *closed = true; });
    const int result = box->exec();
    const DialogReply answer = answerOf(box, result, request);
    box->deleteLater();
    return answer;
}

DialogReply runInputDialog(const DialogRequest &request)
{
    auto *dialog = new QInputDialog;
    attachToParent(dialog, request.parent);
    BlockedWindowAttention::watch(dialog, request);
    dialog->setWindowTitle(request.windowTitle);
    dialog->setLabelText(request.title);
    dialog->setTextValue(request.inputText);
    DialogReply answer;
    if (dialog->exec() == QDialog::Accepted)
        answer.text = dialog->textValue();
    dialog->deleteLater();
    return answer;
}

// Takes a folder as a folder dialog does, and a file as well.
class FileOrFolderDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    // The folder mode disables its accepting button whenever a file is
    // selected; with the dialog's own widgets in place, the button stays
    // usable for a file.
    void acceptFilesWithTheButton()
    {
        auto *buttons = findChild<QDialogButtonBox *>();
        acceptingButton = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (acceptingButton)
            acceptingButton->installEventFilter(this);
    }

    void accept() override
    {
        if (choosesFile()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == acceptingButton && event->type() == QEvent::EnabledChange && !acceptingButton->isEnabled()
            && choosesFile())
            acceptingButton->setEnabled(true);
        return QFileDialog::eventFilter(watched, event);
    }

private:
    bool choosesFile() const
    {
        const QStringList chosen = selectedFiles();
        return !chosen.isEmpty() && QFileInfo(chosen.constFirst()).isFile();
    }

    QPushButton *acceptingButton = nullptr;
};

// The suffix of a filter that names a single kind of file ("Macro (*.qnmacro)"
// gives "qnmacro"); empty for any other filter.
QString singleSuffixOfFilter(const QString &filter)
{
    static const QRegularExpression singlePattern(QStringLiteral("\\(\\*\\.([^\\s*.()]+)\\)"));
    const QRegularExpressionMatch match = singlePattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A save dialog whose file type follows a check box: the filter and the
// default suffix change with it, and so does the suffix of the name typed.
void offerFilterByCheckBox(QFileDialog *dialog, QCheckBox *box, const QString &checkedFilter,
                           const QString &uncheckedFilter)
{
    const auto offer = [dialog, checkedFilter, uncheckedFilter](bool checked) {
        const QString oldSuffix = dialog->defaultSuffix();
        const QString filter = checked ? checkedFilter : uncheckedFilter;
        const QString suffix = singleSuffixOfFilter(filter);
        const QString name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        dialog->setNameFilter(filter);
        dialog->setDefaultSuffix(suffix);
        const QString oldEnding = QLatin1Char('.') + oldSuffix;
        if (!oldSuffix.isEmpty() && name.endsWith(oldEnding))
            dialog->selectFile(name.left(name.size() - oldEnding.size()) + QLatin1Char('.') + suffix);
    };
    offer(box->isChecked());
    QObject::connect(box, &QCheckBox::toggled, dialog, offer);
}

DialogReply runFileDialog(const DialogRequest &request)
{
    const bool either = request.kind == DialogRequest::OpenFileOrFolder;
    auto *dialog = either ? new FileOrFolderDialog(request.parent, request.title, request.directory, request.fileFilter)
                          : new QFileDialog(request.parent, request.title, request.directory, request.fileFilter);
    const bool saving = request.kind == DialogRequest::SaveFile;
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without a suffix gets the one of a filter that names a
    // single kind of file, as the system's save panels do.
    if (saving)
        dialog->setDefaultSuffix(singleSuffixOfFilter(request.fileFilter));
    if (request.kind == DialogRequest::OpenDirectory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    }
    if (either) {
        // The system's dialogs choose files or folders, not both: the
        // folder mode of Qt's own lists files too and takes them here.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::Directory);
        static_cast<FileOrFolderDialog *>(dialog)->acceptFilesWithTheButton();
        if (!request.inputText.isEmpty())
            dialog->setLabelText(QFileDialog::Accept, request.inputText);
    }
    if (!request.places.isEmpty()) {
        QList<QUrl> places = dialog->sidebarUrls();
        for (const QString &place : request.places)
            places << QUrl::fromLocalFile(place);
        dialog->setSidebarUrls(places);
    }
    QList<QCheckBox *> boxes;
    if (!request.checkBoxes.isEmpty()) {
        // Check boxes need the dialog's own widgets.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        boxes = addCheckBoxes(request, dialog);
        if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
            for (QCheckBox *box : qAsConst(boxes))
                grid->addWidget(box, grid->rowCount(), 0, 1, -1);
        }
        if (saving && !request.fileFilterWhenUnchecked.isEmpty())
            offerFilterByCheckBox(dialog, boxes.constFirst(), request.fileFilter, request.fileFilterWhenUnchecked);
    }
    BlockedWindowAttention::watch(dialog, request);
    scheduleBringToFront(request);
    DialogReply answer;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        answer.text = dialog->selectedFiles().constFirst();
    answer.checked = boxes.isEmpty() ? request.checked : checkedStates(boxes);
    dialog->deleteLater();
    return answer;
}

} // namespace

DialogResponder *DialogResponder::install(DialogResponder *responder)
{
    DialogResponder *previous = installedResponder();
    installedResponder() = responder;
    return previous;
}

DialogResponder *DialogResponder::current()
{
    static MessageBoxDialogResponder messageBoxes;
    DialogResponder *responder = installedResponder();
    return responder ? responder : &messageBoxes;
}

int DialogResponder::roleForStandardButton(const DialogRequest &request, QMessageBox::StandardButton button)
{
    for (const RoleEquivalent &equivalent : roleEquivalents) {
        if (!equivalent.buttons.testFlag(button))
            continue;
        for (const DialogButton &listed : request.buttonList) {
            if (equivalent.roles.contains(listed.role))
                return listed.role;
        }
    }
    return QMessageBox::InvalidRole;
}

void DialogResponder::open(const DialogRequest &request, const std::function<void(const DialogReply &)> &done)
{
    done(reply(request));
}

DialogReply DialogResponder::reply(const DialogRequest &request)
{
    DialogReply answer;
    answer.checked = request.checked;
    if (request.kind != DialogRequest::MessageBox)
        return answer;
    answer.button = respond(request);
    if (request.hasButtonList())
        answer.role = roleForStandardButton(request, answer.button);
    return answer;
}

QMessageBox *MessageBoxDialogResponder::createMessageBox(const DialogRequest &request)
{
    const QMessageBox::StandardButtons standard =
        request.hasButtonList() ? QMessageBox::StandardButtons(QMessageBox::NoButton) : request.buttons;
    auto *box = new QMessageBox(request.icon, request.windowTitle, request.title, standard, nullptr,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setInformativeText(request.text);
    attachToParent(box, request.parent);
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setStyleSheet(QStringLiteral("QLabel { font-weight: normal; }"));
    for (int i = 0; i < request.buttonList.size(); ++i) {
        QPushButton *button = box->addButton(request.buttonList.at(i).text, request.buttonList.at(i).role);
        button->setEnabled(request.buttonList.at(i).enabled);
        if (i == request.defaultIndex)
            box->setDefaultButton(button);
    }
    if (!request.hasButtonList() && request.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(request.defaultButton);
    if (!request.checkBoxes.isEmpty()) {
        auto *check = new QCheckBox(request.checkBoxes.constFirst(), box);
        check->setChecked(request.checked.value(0));
        box->setCheckBox(check);
    }
    if (!request.iconImage.isNull())
        box->setIconPixmap(request.iconImage.pixmap(64, 64));
    if (request.placeAtPoint)
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Mapped with a user time of 0, which tells the window manager not to
    // give it the focus (a click still does), and not modal: Qt on X11 sets
    // the focus on a modal window as it maps.
    if (request.leaveKeyboard) {
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowModality(Qt::NonModal);
    }
    // With all its buttons in place.
    keepTitleWhole(box);
    return box;
}

DialogReply MessageBoxDialogResponder::reply(const DialogRequest &request)
{
    switch (request.kind) {
    case DialogRequest::MessageBox:
        return runMessageBox(request);
    case DialogRequest::Input:
        return runInputDialog(request);
    case DialogRequest::OpenFile:
    case DialogRequest::SaveFile:
    case DialogRequest::OpenFileOrFolder:
    case DialogRequest::OpenDirectory:
        return runFileDialog(request);
    }
    return DialogReply();
}

void MessageBoxDialogResponder::open(const DialogRequest &request,
                                     const std::function<void(const DialogReply &)> &done)
{
    if (request.kind == DialogRequest::MessageBox)
        openMessageBox(request, done);
    else
        done(reply(request));
}

QMessageBox::StandardButton MessageBoxDialogResponder::respond(const DialogRequest &request)
{
    return reply(request).button;
}

BoxesLeaveTheKeyboard::BoxesLeaveTheKeyboard()
{
    ++boxesLeavingTheKeyboard();
}

BoxesLeaveTheKeyboard::~BoxesLeaveTheKeyboard()
{
    --boxesLeavingTheKeyboard();
}

bool BoxesLeaveTheKeyboard::inForce()
{
    return boxesLeavingTheKeyboard() > 0;
}

QMessageBox::StandardButton showDialog(const DialogRequest &request)
{
    return DialogResponder::current()->respond(asAskedNow(request));
}

DialogReply askDialog(const DialogRequest &request)
{
    return DialogResponder::current()->reply(asAskedNow(request));
}

void openDialog(const DialogRequest &request, const std::function<void(const DialogReply &)> &done)
{
    DialogResponder::current()->open(asAskedNow(request), done);
}

QString askFilePath(DialogRequest::Kind kind, QWidget *parent, const QString &caption, const QString &directory,
                    const QString &filter)
{
    DialogRequest request;
    request.kind = kind;
    request.parent = parent;
    request.title = caption;
    request.directory = directory;
    request.fileFilter = filter;
    return askDialog(request).text;
}

namespace {

bool confirmReplacing(const QString &path, QWidget *parent)
{
    const QFileInfo file(path);
    DialogRequest question;
    question.icon = QMessageBox::Warning;
    question.title = QCoreApplication::translate("FileDialogs", "\"%1\" already exists. Do you want to replace it?")
                         .arg(file.fileName());
    question.text = QCoreApplication::translate("FileDialogs", "A file with the same name already exists in \"%1\". "
                                                               "Replacing it will overwrite its current contents.")
                        .arg(file.absolutePath());
    question.buttonList = {{QCoreApplication::translate("FileDialogs", "Cancel"), QMessageBox::RejectRole},
                           {QCoreApplication::translate("FileDialogs", "Replace"), QMessageBox::AcceptRole}};
    question.defaultIndex = 0;
    question.parent = parent;
    return askDialog(question).role == QMessageBox::AcceptRole;
}

} // namespace

DialogReply askSaveFile(DialogRequest request, const std::function<QString(const DialogReply &)> &finalPath)
{
    request.kind = DialogRequest::SaveFile;
    for (;;) {
        DialogReply reply = askDialog(request);
        if (reply.text.isEmpty())
            return reply;
        const QString path = finalPath(reply);
        const QFileInfo target(path);
        if (path == reply.text || !(target.exists() || target.isSymLink()) || confirmReplacing(path, request.parent)) {
            reply.text = path;
            return reply;
        }
        request.directory = path;
        request.checked = reply.checked;
    }
}
