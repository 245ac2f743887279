/*
 * Shows the UI element held in one option of an action and lets the user replace it by pointing on
 * screen, in the advanced editor or from the clipboard. Each way builds a separate collection and
 * hands it to setUIElementCollection, which swaps it in as one undo block. The target is not
 * cached: refresh and the menu read it from the option again. A pick runs from the button click
 * through the intercepted keystrokes to endPick, and m_highlighter is set while it waits for a
 * key. Steps that run the event loop check afterwards that the picker and its action are still
 * there.
 */
#include "qtuielementpicker.h"

#include "applicationmanager.h"
#include "coreapplicationmanager.h"
#include "createobjectaction.h"
#include "deepcopy.h"
#include "deleteobjectaction.h"
#include "editoractionmanager.h"
#include "elementhighlighters.h"
#include "entityfiles.h"
#include "eventfiltering.h"
#include "methodaction.h"
#include "nwaction.h"
#include "nwactionoptions.h"
#include "nwdataerror.h"
#include "pickingkeystrokes.h"
#include "platform.h"
#include "qtelidedtoolbutton.h"
#include "qtuielementeditor.h"
#include "uiconstants.h"
#include "uielement.h"
#include "uielementcollection.h"
#include "updatepauser.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>

namespace {

// Copying writes under this format, and pasting and updateMenu look for it, so other clipboard
// content does not enable the paste entry.
const QString collectionMimeType = QStringLiteral("application/quintaro-ui-element-collection");

} // namespace

QtUIElementPicker::QtUIElementPicker(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_QtUIElementPicker)
{
    ui->setupUi(this);
    // The setters only emit their signals; these connections bring the display up to date.
    connect(this, &QtUIElementPicker::actionChanged, this, &QtUIElementPicker::refresh);
    connect(this, &QtUIElementPicker::optionNameChanged, this, &QtUIElementPicker::refresh);
    connect(this, &QtUIElementPicker::hasOffsetChanged, this, &QtUIElementPicker::refresh);
    refresh();
    m_menu = new QMenu(this);
    m_menu->addAction(tr("Advanced UI Element Settings..."), this, &QtUIElementPicker::openUIElementEditor);
    m_menu->addSeparator();
    m_copyMenuAction = m_menu->addAction(tr("Copy UI Element"), this, &QtUIElementPicker::copyUIElement);
    m_pasteMenuAction = m_menu->addAction(tr("Paste UI Element"), this, &QtUIElementPicker::pasteUIElement);
    // The clipboard and the option can change at any time, so the entries are enabled or disabled
    // just as the menu opens.
    connect(m_menu, &QMenu::aboutToShow, this, &QtUIElementPicker::updateMenu);
    ui->UIElementMenuButton->setMenu(m_menu);
    setMinimumHeight(UIConstants::uiElementPickerMinimumHeight);
}

QtUIElementPicker::~QtUIElementPicker()
{
    // A pick cut short: its overlay, which has no parent, and the
    // interception go with the picker.
    if (m_highlighter) {
        delete m_highlighter.data();
        endInterceptingKeystrokes();
    }
    delete ui;
}

// ---- Properties ----

template <typename T>
void QtUIElementPicker::setAndNotify(T &member, const T &value, void (QtUIElementPicker::*plain)(),
                                     void (QtUIElementPicker::*valued)(T, T))
{
    // The old value is copied before the assignment overwrites it, because the second signal
    // reports both. The signals go out even when the value is the same. Slots connected directly
    // to the plain signal, such as refresh, have run before the second one is emitted.
    const T old = member;
    member = value;
    emit(this->*plain)();
    emit(this->*valued)(old, value);
}

void QtUIElementPicker::setMacroEditor(MacroEditorServices *value)
{
    setAndNotify(m_macroEditor, value, &QtUIElementPicker::macroEditorChanged,
                 &QtUIElementPicker::macroEditorChangedToValue);
}

void QtUIElementPicker::setAction(NWAction *value)
{
    // This keeps the order of setAndNotify: the member is set first, so refresh, which runs from
    // actionChanged, already reads the new action.
    NWAction *old = m_action;
    m_action = value;
    emit actionChanged();
    emit actionChangedToValue(old, value);
}

void QtUIElementPicker::setOptionName(const QString &value)
{
    setAndNotify(m_optionName, value, &QtUIElementPicker::optionNameChanged,
                 &QtUIElementPicker::optionNameChangedToValue);
}

void QtUIElementPicker::setUiElementInstructions(const QString &value)
{
    setAndNotify(m_uiElementInstructions, value, &QtUIElementPicker::uiElementInstructionsChanged,
                 &QtUIElementPicker::uiElementInstructionsChangedToValue);
}

void QtUIElementPicker::setUiElementEditorDescription(const QString &value)
{
    setAndNotify(m_uiElementEditorDescription, value, &QtUIElementPicker::uiElementEditorDescriptionChanged,
                 &QtUIElementPicker::uiElementEditorDescriptionChangedToValue);
}

void QtUIElementPicker::setUiElementEditActionDescription(const QString &value)
{
    setAndNotify(m_uiElementEditActionDescription, value, &QtUIElementPicker::uiElementEditActionDescriptionChanged,
                 &QtUIElementPicker::uiElementEditActionDescriptionChangedToValue);
}

void QtUIElementPicker::setOffsetInstructions(const QString &value)
{
    setAndNotify(m_offsetInstructions, value, &QtUIElementPicker::offsetInstructionsChanged,
                 &QtUIElementPicker::offsetInstructionsChangedToValue);
}

void QtUIElementPicker::setOffsetEditDescription(const QString &value)
{
    setAndNotify(m_offsetEditDescription, value, &QtUIElementPicker::offsetEditDescriptionChanged,
                 &QtUIElementPicker::offsetEditDescriptionChangedToValue);
}

void QtUIElementPicker::setUiElementRole(const QString &value)
{
    setAndNotify(m_uiElementRole, value, &QtUIElementPicker::uiElementRoleChanged,
                 &QtUIElementPicker::uiElementRoleChangedToValue);
}

void QtUIElementPicker::setShowMousePosition(bool value)
{
    setAndNotify(m_showMousePosition, value, &QtUIElementPicker::showMousePositionChanged,
                 &QtUIElementPicker::showMousePositionChangedToValue);
}

void QtUIElementPicker::setRequireActions(bool value)
{
    setAndNotify(m_requireActions, value, &QtUIElementPicker::requireActionsChanged,
                 &QtUIElementPicker::requireActionsChangedToValue);
}

void QtUIElementPicker::setHasOffset(bool value)
{
    setAndNotify(m_hasOffset, value, &QtUIElementPicker::hasOffsetChanged, &QtUIElementPicker::hasOffsetChangedToValue);
}

// ---- The target ----

UIElementCollection *QtUIElementPicker::currentUIElementCollection() const
{
    if (!m_action)
        return nullptr;
    const QVariant value = m_action->options()->getOption(m_optionName);
    // The option may hold the collection as a general object pointer or under its own pointer
    // type, and both are read. An unset option or an object of another class gives null.
    if (value.canConvert<QObject *>())
        return qobject_cast<UIElementCollection *>(value.value<QObject *>());
    return value.value<UIElementCollection *>();
}

EditorActionManager *QtUIElementPicker::editorActionManager() const
{
    // Without a macro editor there is no undo history; picking, pasting and setting a collection
    // then do nothing.
    return m_macroEditor ? m_macroEditor->actionManager() : nullptr;
}

bool QtUIElementPicker::setUIElementCollection(UIElementCollection *collection)
{
    EditorActionManager *manager = editorActionManager();
    // This method takes over the collection even when it fails: it is deleted here, and the caller
    // must not use it after false.
    if (!m_action || !manager) {
        delete collection;
        return false;
    }
    // The old collection is read before anything is changed, since both its deletion and the undo
    // value of the option need it.
    UIElementCollection *old = currentUIElementCollection();
    NWActionOptions *options = m_action->options();
    manager->beginUndoBlock(m_uiElementEditActionDescription,
                            m_macroEditor->getUIStateRetriever(MacroEditorServices::kLibrarySelectionState
                                                               | MacroEditorServices::kActionSelectionState));
    // The action's options become the parent, so the new collection lives as long as they do.
    collection->setParent(options);
    manager->addActionToUndoBlock(new CreateObjectAction(collection));
    if (old)
        manager->addActionToUndoBlock(new DeleteObjectAction(old));
    // The same method with the old collection undoes the change; the value is a null pointer if
    // there was none. Replacing a collection thus puts three actions in the block, and setting the
    // first one puts in two.
    manager->addActionToUndoBlock(new MethodAction(options, "setOption", m_optionName, QVariant::fromValue(collection),
                                                   "setOption", m_optionName, QVariant::fromValue(old)));
    manager->endUndoBlockAndExecute();
    return true;
}

void QtUIElementPicker::refresh()
{
    UpdatePauser pauser(this);
    // Colour, label and width go back to their defaults first, or the look of a degenerate element
    // would stay when another target is shown.
    ui->UIElementButton->setStyleSheet(QString());
    ui->degenerateLabel->hide();
    QWidget::setMinimumWidth(0);
    const UIElementCollection *collection = currentUIElementCollection();
    const int count = collection ? collection->elements().size() : 0;
    // Exactly one element is shown by its description. Three elements give the text for multiple
    // ones, and a missing or empty collection gives the text for none.
    if (count == 1) {
        const UIElement *element = collection->elements().constFirst();
        ui->UIElementButton->setText(element ? element->shortDescription(true, true, true) : QString());
        if (element && element->isDegenerate()) {
            const QColor color = UIConstants::degenerateUIElementColor;
            ui->UIElementButton->setStyleSheet(QStringLiteral("QToolButton { color: rgb(%1, %2, %3); }")
                                                   .arg(color.red())
                                                   .arg(color.green())
                                                   .arg(color.blue()));
            ui->degenerateLabel->show();
        }
        // A single element gets the width for the label whether or not the label shows, so the
        // minimum width does not jump when an element becomes degenerate.
        QWidget::setMinimumWidth(UIConstants::uiElementPickerMinimumWidthWithLabelShowing);
    } else if (count > 1) {
        ui->UIElementButton->setText(tr("< Multiple UI elements >"));
    } else {
        ui->UIElementButton->setText(tr("< No UI element selected >"));
    }
    // The layout is applied at once instead of with a later event, so sizes are right when refresh
    // returns.
    if (layout())
        layout()->activate();
}

QSet<QString> QtUIElementPicker::acceptAndCancelKeystrokes() const
{
    return PickingKeystrokes::acceptAndCancel();
}

QSet<QString> QtUIElementPicker::acceptCancelAndMoveKeystrokes() const
{
    return PickingKeystrokes::acceptCancelAndMove();
}

UIElementSearchOptions QtUIElementPicker::searchOptions()
{
    return QtUIElementEditor::searchOptions();
}

void QtUIElementPicker::warnAboutNullUIElement()
{
    // The zero timer shows the message only when control is back in the event loop, after the
    // running keystroke handler has returned. The application manager is the context object and no
    // picker is captured, so the picker may be gone by then.
    QTimer::singleShot(0, ApplicationManager::get(), [] {
        ApplicationManager::get()->displayMessageWithOptionToNotShowAgain(
            QMessageBox::Warning, tr("Warning: No UI element was selected"),
            tr("Quintaro was not able to retrieve a UI element at the location under the mouse cursor. This can "
               "happen when an application does not correctly report its UI elements to the system."),
            QStringLiteral("dontShowNullUIElementWarning"), QMessageBox::Ok, QMessageBox::Ok);
    });
}

void QtUIElementPicker::warnAboutPickedUIElement(const UIElement *element)
{
    // A null element gets only this warning; the check for depth is not reached.
    if (element->isNull()) {
        warnAboutNullUIElement();
        return;
    }
    if (!element->isCutShort())
        return;
    // One argument fills both places of the limit in the text.
    QTimer::singleShot(0, ApplicationManager::get(), [] {
        ApplicationManager::get()->displayErrorDialog(
            tr("UI Element Nested Too Deeply"),
            tr("The UI element lies more than %1 levels deep in its application's hierarchy. A macro keeps the %1 "
               "levels nearest to it, so it is degenerate: it can be found only where it is on the screen.")
                .arg(UIElement::maximumHierarchySize),
            QMessageBox::Warning);
    });
}

void QtUIElementPicker::warnAboutNoElementOfType(const QString &type)
{
    // The role is compared as an untranslated word, and the name shown is translated. A type other
    // than these two is called a UI element.
    const QString name = type == QLatin1String("menu item") ? tr("menu item")
        : type == QLatin1String("window")                  ? tr("window")
                                                            : tr("UI element");
    // The name is captured by value because the lambda runs after this function has returned.
    QTimer::singleShot(0, ApplicationManager::get(), [name] {
        ApplicationManager::get()->displayErrorDialog(
            tr("Warning: No %1 was selected").arg(name),
            tr("Quintaro found no %1 at the location under the mouse cursor, so nothing was recorded. Some "
               "applications do not report every element to the system: Qt applications, for example, do not "
               "report the items of their context menus. Such an item can be chosen by a click or by keystrokes "
               "instead.")
                .arg(name),
            QMessageBox::Warning);
    });
}

// ---- Picking ----

void QtUIElementPicker::on_UIElementButton_clicked()
{
    // A pick needs an action to write to and a manager to record the change. A second click during
    // a pick is ignored, or the first overlay would be lost.
    if (!m_action || !editorActionManager() || isPicking())
        return;
    const UIElementCollection *collection = currentUIElementCollection();
    // Several elements are edited in the advanced editor, not picked again.
    if (collection && collection->elements().size() > 1) {
        openUIElementEditor();
        return;
    }
    // The highlighter is set before keys are intercepted, because the receiving slot drops keys
    // while it is null.
    m_highlighter = new QtUIElementHighlighter(m_uiElementRole, m_showMousePosition, m_requireActions);
    beginInterceptingKeystrokes(this, SLOT(receiveKeystrokeWhileSettingUIElement(long, Qt::KeyboardModifiers)),
                                m_uiElementRole.isEmpty() ? acceptCancelAndMoveKeystrokes()
                                                          : acceptAndCancelKeystrokes());
    emit showInstructions(m_uiElementInstructions);
}

void QtUIElementPicker::receiveKeystrokeWhileSettingUIElement(long nativeKeycode, Qt::KeyboardModifiers modifiers)
{
    // A key that arrives after the pick has ended is dropped here.
    if (!m_highlighter)
        return;
    const QString keystroke = nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned(nativeKeycode), modifiers);
    const bool filtered = !m_highlighter->typeFilter().isEmpty();
    // Move keys do not end the pick. With a type filter they are swallowed without effect.
    if (keystroke == PickingKeystrokes::moveUp()) {
        if (!filtered)
            m_highlighter->moveUpHierarchy();
        return;
    }
    if (keystroke == PickingKeystrokes::moveDown()) {
        if (!filtered)
            m_highlighter->moveDownHierarchy();
        return;
    }
    const bool accepting = m_action && PickingKeystrokes::accepts(keystroke);
    // Only a pick for a role insists on a real element. With the role "window" and nothing under
    // the cursor, the accept key warns, records nothing and ends the pick, so the old element
    // stays. Without a role even a null element is recorded.
    const bool found = m_uiElementRole.isEmpty() || m_highlighter->nonnullUIElementSelected();
    if (accepting && !found)
        warnAboutNoElementOfType(m_uiElementRole);
    const bool accepted = accepting && found;
    // The pick is over before the event loop turns again: a key queued
    // behind this one finds nothing to pick.
    const QPointer<QtUIElementHighlighter> highlighter = m_highlighter;
    m_highlighter = nullptr;
    // recordPickedElement runs the event loop, so the picker may be gone afterwards and its
    // members may not be touched.
    const QPointer<QtUIElementPicker> self(this);
    if (accepted)
        recordPickedElement(highlighter);
    // The overlay has no parent, so it is disposed of here even when the picker is gone.
    if (highlighter)
        highlighter->deleteLater();
    if (self)
        endPick();
}

void QtUIElementPicker::recordPickedElement(const QPointer<QtUIElementHighlighter> &highlighter)
{
    const QPointer<NWAction> action(m_action);
    emit showInstructions(tr("Processing..."));
    const QPointer<QtUIElementPicker> self(this);
    // This gives the message a chance to be painted before the element is read. Any other event
    // may be handled as well, which is why the pointers above are guarded.
    QCoreApplication::processEvents();
    // The picker may have gone, or shown another action, meanwhile.
    if (!self || !action || m_action != action)
        return;
    auto *collection = new UIElementCollection;
    auto *element = new UIElement;
    if (highlighter)
        highlighter->selectedUIElement(element);
    collection->setElements(UIElementList({element}));
    // On failure the collection has already been deleted, so there is nothing to tidy up here.
    if (!setUIElementCollection(collection))
        return;
    warnAboutPickedUIElement(element);
    QString explanation;
    // The mark is set before endPick calls refresh, which then shows the colour and the label.
    if (!element->validate(explanation, searchOptions()))
        element->markAsDegenerate();
}

void QtUIElementPicker::endPick()
{
    // This runs for cancelled picks too, so UIElementPicked says that the pick has ended, not that
    // a new element was stored. The display is refreshed before listeners hear of it.
    endInterceptingKeystrokes();
    refresh();
    emit UIElementPicked();
    emit hideInstructions();
}

// ---- The advanced editor ----

void QtUIElementPicker::openUIElementEditor()
{
    if (!m_action) {
        qWarning() << "Error: Can't open editor when there's no action to edit";
        return;
    }
    UIElementCollection *old = currentUIElementCollection();
    UIElementCollection *copy = nullptr;
    // The dialog edits a duplicate in place. The stored collection stays as it was, so the two can
    // be compared afterwards and the whole session becomes one undo step.
    if (old)
        copy = qobject_cast<UIElementCollection *>(duplicateObject(old, false));
    // With no collection yet, or one that could not be duplicated, editing starts from an empty
    // one.
    if (!copy)
        copy = new UIElementCollection;
    // The copy belongs to the action's options and can be deleted with them while the dialog is
    // open, so it is followed through a guarded pointer.
    copy->setParent(m_action->options());
    const QPointer<UIElementCollection> edited(copy);
    const QPointer<NWAction> action(m_action);
    const NWProjectSharedPtr project = m_macroEditor ? m_macroEditor->currentProject() : NWProjectSharedPtr();
    const QPointer<QtUIElementPicker> self(this);
    const QPointer<QtUIElementEditor> editor(new QtUIElementEditor(
        copy, m_uiElementInstructions, m_uiElementEditActionDescription, m_uiElementEditorDescription,
        m_offsetInstructions, m_offsetEditDescription, m_uiElementRole, m_showMousePosition, m_requireActions,
        m_hasOffset, window()));
    editor->setWindowModality(Qt::WindowModal);
    // The result is not looked at: changes count however the dialog was closed.
    editor->exec();
    if (editor)
        editor->deleteLater();
    // The dialog ran an event loop: the picker may have gone, or show
    // another action, or another project may be active.
    if (!self) {
        // The copy belongs to the options and not to the dialog, so it has to be deleted by hand.
        // If it went with the options, the pointer is null and this does nothing.
        delete edited.data();
        return;
    }
    // The edit is kept only if the picker still shows the same living action in the same project;
    // otherwise it would land on the wrong target.
    const bool asOpened = action && m_action == action
        && (m_macroEditor ? m_macroEditor->currentProject() : NWProjectSharedPtr()) == project;
    // An unchanged copy is dropped, so merely opening the editor leaves no undo entry.
    const bool changed = edited && asOpened && !objectsAreEqual(currentUIElementCollection(), edited);
    // If setting fails, the copy is already deleted and the guarded pointer is null, so the second
    // delete is harmless.
    if (!changed || !setUIElementCollection(edited))
        delete edited.data();
    refresh();
}

// ---- Clipboard ----

void QtUIElementPicker::on_degenerateLabel_linkActivated(QString)
{
    CoreApplicationManager::get()->showDocumentationWindowAtPage(QStringLiteral("UIElements.html"),
                                                                 QStringLiteral("degenerateUIElements"));
}

void QtUIElementPicker::updateMenu()
{
    const UIElementCollection *collection = currentUIElementCollection();
    // An empty collection cannot be copied from the menu.
    m_copyMenuAction->setEnabled(collection && !collection->elements().isEmpty());
    const QMimeData *data = QApplication::clipboard()->mimeData();
    m_pasteMenuAction->setEnabled(m_action && data && data->hasFormat(collectionMimeType));
}

void QtUIElementPicker::copyUIElement()
{
    UIElementCollection *collection = currentUIElementCollection();
    if (!collection)
        return;
    QByteArray bytes;
    const NWDataError error = serializeQuintaroObjectToByteArray(collection, bytes);
    if (error != NoError) {
        qWarning().noquote() << "Error: failed to copy UI element; serialization failed with error:"
                             << dataErrorName(error);
        return;
    }
    auto *data = new QMimeData;
    data->setData(collectionMimeType, bytes);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void QtUIElementPicker::pasteUIElement()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // The conditions are checked again because the clipboard may have changed since the menu
    // opened.
    if (!m_action || !editorActionManager() || !data || !data->hasFormat(collectionMimeType))
        return;
    auto *collection = new UIElementCollection;
    const NWDataError error = deserializeQuintaroObjectFromByteArray(collection, data->data(collectionMimeType), true);
    if (error != NoError) {
        qWarning().noquote() << "Error: failed to paste UI element; deserialization failed with error:"
                             << dataErrorName(error);
        delete collection;
        return;
    }
    // Data that reads correctly can still fail this test. It is then dropped without a message,
    // and the present element stays.
    if (!UIElement::fitsInAMacro(collection)) {
        delete collection;
        return;
    }
    // The result needs no check: a refused collection has already been deleted.
    setUIElementCollection(collection);
    // Setting the option emits none of the picker's own signals, so the display must be refreshed
    // explicitly.
    refresh();
}

// ---- Size ----

QSize QtUIElementPicker::sizeHint() const
{
    // The width follows the layout's hint, while the height is the fixed minimum.
    return QSize(QWidget::sizeHint().width(), UIConstants::uiElementPickerMinimumHeight);
}

void QtUIElementPicker::setMinimumHeight(int height)
{
    // A smaller request is raised: if the constant were 30, asking for 10 would give 30, and
    // asking for 50 would give 50. QWidget's own setter is not virtual, so a call through a
    // QWidget pointer goes past this limit.
    QWidget::setMinimumHeight(qMax(height, UIConstants::uiElementPickerMinimumHeight));
}

void QtUIElementPicker::setMinimumSize(int width, int height)
{
    QWidget::setMinimumSize(width, qMax(height, UIConstants::uiElementPickerMinimumHeight));
}

void QtUIElementPicker::setMinimumSize(const QSize &size)
{
    // Forwarding to the other overload keeps the limit on the height in one place.
    setMinimumSize(size.width(), size.height());
}
