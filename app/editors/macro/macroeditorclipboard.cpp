// Cut, copy, paste and clear: text fields take the Edit commands first; then
// library items and actions travel through the system clipboard as the INI
// text of a clipboard container, and pasting inserts fresh objects as one
// undo step.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "entityfiles.h"
#include "macroeditormimetypes.h"
#include "nwactiondirectory.h"
#include "qmacroactionlibrarymodel.h"
#include "qtactionslisttablemodel.h"
#include "qtmacroeditorclipboarditems.h"
#include "textwidgetproxy.h"
#include "uielement.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QMimeData>

// Decides what each Edit command acts on and moves library items and actions between the editor
// and the system clipboard. Copy and cut choose by keyboard focus and selection, while paste
// outside a text field chooses by the format on the clipboard, library items before actions. On
// the way out a container is filled from the selection, serialized and stored under one of two
// formats. On the way in readClipboardPayload turns the bytes of the expected format back into a
// container, whose objects go to the library model or the action list model.
bool clipboardContainsActions()
{
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(MacroEditorMimeTypes::action());
}

bool clipboardContainsActionLibraryItems()
{
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(MacroEditorMimeTypes::libraryItem());
}

// ---- The Edit commands ----

void QtMacroEditorWindow::copyActionTriggered()
{
    // The proxy wraps the widget that has focus at this moment, so it is built anew for each
    // command and not kept. With focus elsewhere, or with nothing selected in the focused view,
    // the command does nothing and the clipboard keeps its contents.
    const TextWidgetProxy text(focusWidget());
    if (text.isTextWidget())
        text.copy();
    else if (ui->libraryColumnView->hasFocus() && !librarySelection().isEmpty())
        copySelectedLibraryItemsToClipboard();
    else if (ui->buttonActionList->hasFocus() && !buttonActionListCurrentSelectedRows().isEmpty())
        copySelectedActionsToClipboard();
}

void QtMacroEditorWindow::cutActionTriggered()
{
    const TextWidgetProxy text(focusWidget());
    if (text.isTextWidget())
        text.cut();
    else if (ui->libraryColumnView->hasFocus() && !librarySelection().isEmpty())
        cutSelectedLibraryItemsToClipboard();
    else if (ui->buttonActionList->hasFocus() && !buttonActionListCurrentSelectedRows().isEmpty())
        cutSelectedActionsToClipboard();
}

// Outside text fields focus plays no part: library items on the clipboard go to the library even
// while the action list has focus. If the clipboard held both formats, the library items would
// win.
void QtMacroEditorWindow::pasteActionTriggered()
{
    const TextWidgetProxy text(focusWidget());
    if (text.isTextWidget())
        text.paste();
    else if (clipboardContainsActionLibraryItems())
        pasteLibraryItemsFromClipboard();
    else if (clipboardContainsActions())
        pasteActionsFromClipboard();
}

void QtMacroEditorWindow::clearActionTriggered()
{
    const TextWidgetProxy text(focusWidget());
    if (text.isTextWidget()) {
        text.clear();
    } else if (ui->libraryColumnView->hasFocus() && !librarySelection().isEmpty()) {
        // Takes the same removal path as a cut, but serializes nothing and leaves the clipboard
        // untouched.
        removeSelectedLibraryItems(tr("Clear Library Items"));
    } else if (ui->buttonActionList->hasFocus() && !librarySelection().isEmpty()) {
        removeSelectedActions(tr("Clear Action"), tr("Clear Actions"));
    }
}

// ---- The clipboard ----

void QtMacroEditorWindow::putOnClipboard(const QString &mimeType, const QByteArray &bytes)
{
    auto *data = new QMimeData;
    data->setData(mimeType, bytes);
    // The clipboard takes ownership of the QMimeData, so it must be a fresh heap object and must
    // not be deleted or reused here. The call also replaces whatever the clipboard held in other
    // formats.
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

bool QtMacroEditorWindow::readClipboardPayload(const QString &mimeType, QtMacroEditorClipboardItems &container,
                                               const QString &failureText) const
{
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // A clipboard without data, or without this format, gives empty bytes, and the deserializer's
    // result then decides whether that counts as a failure.
    const QByteArray bytes = data ? data->data(mimeType) : QByteArray();
    const NWDataError error = deserializeQuintaroObjectFromByteArray(&container, bytes, true);
    if (error != NoError) {
        qWarning().noquote() << failureText << dataErrorName(error);
        return false;
    }
    // Well-formed data can still be refused here. That case returns false without a warning, so
    // callers must go by the return value alone and leave the container's contents unused.
    return UIElement::fitsInAMacro(&container);
}

// ---- Library items ----

QByteArray QtMacroEditorWindow::serializeSelectedLibraryItems()
{
    // The libraries themselves are not copied.
    if (rootLibraryItemsSelected())
        return QByteArray();
    QtMacroEditorClipboardItems container;
    container.setToLibraryItemList(selectedLibraryItems());
    // An entry that names no item (the browser catches up with a change of
    // the library on the next turn of the event loop) is not copied.
    const NWAbstractLibraryItemList copied = container.getAsLibraryItemList();
    if (copied.isEmpty())
        return QByteArray();
    // Records where the first copied item came from. pasteLibraryItemsFromClipboard compares this
    // with its target folder to tell a duplicate from a paste.
    container.setOriginalItemsParent(copied.constFirst()->parent());
    QByteArray bytes;
    const NWDataError error = serializeQuintaroObjectToByteArray(&container, bytes);
    if (error != NoError) {
        qWarning().noquote() << "Error: failed to serialize library items for copying; serialization failed with "
                                "error:"
                             << dataErrorName(error);
        // Empty bytes are the single sign of "nothing copied", shared by a root selection, an
        // empty selection and a failed serialization. Both callers rely on it: copy leaves the
        // clipboard alone and cut removes nothing.
        return QByteArray();
    }
    return bytes;
}

void QtMacroEditorWindow::copySerializedLibraryItems(const QByteArray &serialized)
{
    if (!serialized.isEmpty())
        putOnClipboard(MacroEditorMimeTypes::libraryItem(), serialized);
}

void QtMacroEditorWindow::copySelectedLibraryItemsToClipboard()
{
    copySerializedLibraryItems(serializeSelectedLibraryItems());
}

void QtMacroEditorWindow::cutSelectedLibraryItemsToClipboard()
{
    // Has to come before the removal, which takes away the very selection that is serialized here.
    const QByteArray serialized = serializeSelectedLibraryItems();
    // Items that could not be copied stay where they are.
    if (serialized.isEmpty())
        return;
    // The clipboard is written only after the removal reports success, so a removal that does not
    // go ahead leaves the previous clipboard contents in place.
    if (removeSelectedLibraryItems(tr("Cut Library Items")))
        copySerializedLibraryItems(serialized);
}

void QtMacroEditorWindow::pasteLibraryItemsFromClipboard()
{
    if (!clipboardContainsActionLibraryItems()) {
        qInfo() << "Note: Tried to paste library items when the clipboard does not contain library items!";
        return;
    }
    const QModelIndex target = getParentIndexForLibraryAction();
    NWActionDirectory *folder = libraryModel->directoryForModelIndex(target);
    // The target is checked before the payload is read, so a paste that has nowhere to go creates
    // no objects that would need freeing.
    if (!folder || folder->isReadOnly() || !actionManager())
        return;
    QtMacroEditorClipboardItems container;
    if (!readClipboardPayload(MacroEditorMimeTypes::libraryItem(), container,
                              QStringLiteral("Error: failed to paste library items; deserialization failed with error:")))
        return;
    const NWAbstractLibraryItemList items = container.getAsLibraryItemList();
    if (items.isEmpty()) {
        qWarning() << "Error: failed to paste library items; the clipboard holds none";
        return;
    }
    // The folder's address serves as its identity. Pasting into the folder the items were copied
    // from duplicates them there, and any other folder goes through pasteItems. When pasteItems
    // returns false nobody has taken the new objects, so the container deletes them.
    const quint64 folderIdentity = quint64(reinterpret_cast<quintptr>(libraryModel->itemForModelIndex(target)));
    if (folderIdentity == container.originalItemsParent())
        libraryModel->duplicateItems(items, target);
    else if (!libraryModel->pasteItems(items, target))
        container.deleteItems();
    ui->libraryColumnView->setFocus();
}

// ---- Actions ----

bool QtMacroEditorWindow::copySelectedActionsToClipboard()
{
    QtMacroEditorClipboardItems container;
    // Refills from the current selection on each call; an empty result returns false before the
    // clipboard is touched.
    container.setToActionList(selectedActions());
    if (container.items().isEmpty())
        return false;
    QByteArray bytes;
    const NWDataError error = serializeQuintaroObjectToByteArray(&container, bytes);
    if (error != NoError) {
        qWarning().noquote() << "Error: failed to copy actions; serialization failed with error:"
                             << dataErrorName(error);
        return false;
    }
    putOnClipboard(MacroEditorMimeTypes::action(), bytes);
    return true;
}

// Unlike the library cut, this writes the clipboard first and removes afterwards, so the copied
// actions stay on the clipboard whatever the removal does.
void QtMacroEditorWindow::cutSelectedActionsToClipboard()
{
    // Actions that could not be copied stay where they are.
    if (copySelectedActionsToClipboard())
        removeSelectedActions(tr("Cut Action"), tr("Cut Actions"));
}

void QtMacroEditorWindow::pasteActionsFromClipboard()
{
    if (!clipboardContainsActions()) {
        qInfo() << "Note: Tried to paste action when the clipboard does not actions!";
        return;
    }
    NWMacroAction *macro = currentMacroAction();
    // Needs an editable macro to paste into; as with library items, this is settled before any
    // object is created from the clipboard.
    if (!macro || macro->isReadOnly() || !actionManager())
        return;
    QtMacroEditorClipboardItems container;
    if (!readClipboardPayload(MacroEditorMimeTypes::action(), container,
                              QStringLiteral("Error: failed to paste actions; deserialization failed with error:")))
        return;
    const QList<NWProjectEntity *> actions = container.getAsEntityList();
    if (actions.isEmpty()) {
        qWarning() << "Error: failed to paste actions; the clipboard holds none";
        return;
    }
    // The whole list goes in with one call and one undo text, so three pasted actions are undone
    // together as "Paste Actions", while a single one reads "Paste Action".
    actionsListModel->addItems(actions, actionListInsertionRow(),
                               actions.size() == 1 ? tr("Paste Action") : tr("Paste Actions"));
    ui->buttonActionList->setFocus(Qt::OtherFocusReason);
}
