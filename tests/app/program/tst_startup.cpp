// The program's start-up as its entry runs it: the parts joined, then the
// application manager initialised. Linked like the program, so a registrar
// that the program would drop is missing here too.

#include "coreapplicationmanager.h"
#include "metatypes.h"
#include "programparts.h"
#include "reflectionhelpers.h"

#include <QMetaType>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace {

void expectKnown(const std::initializer_list<const char *> &names)
{
    for (const char *name : names)
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
}

} // namespace

TEST(ProgramStartUp, EveryTypeIsKnownByNameAfterStartUp)
{
    // Registered before main.
    expectKnown({"NWSerializableVariantMap", "NWSerializableVariantList", "NWSerializableStringList",
                 "NWSerializableStringMap", "QMargins", "NWEntity*", "NWDirtyableEntity*", "NWEntityIdentifier",
                 "NWAbstractLibraryItemList", "NWActionList", "NWMenuItemVector", "NWActionDirectoryList",
                 "NWMacroActionList", "NWHotkeyActionList", "NWMenuMap", "UIElementList", "NativeUIElement",
                 "UIElementType*", "UIElement*", "UIElementCollection*", "UIElement_p*"});

    QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro")).setValue("firstTimeLaunch", false);
    installPartsOfTheProgram();
    CoreApplicationManager manager;
    // Torn down on every way out, as the program's end does.
    const std::unique_ptr<CoreApplicationManager, void (*)(CoreApplicationManager *)> running(
        &manager, [](CoreApplicationManager *started) { started->deinitializeApplication(); });
    ASSERT_TRUE(manager.initializeApplication());
    expectKnown({"NWProject*", "NWProjectIdentifier*", "NWMenu*", "NWMenuItem*", "NWMacroAction*", "NWAction*",
                 "const NWAction *", "NWActionOptions*", "NWActionDirectory*", "QSharedPointer<UIElement>",
                 "NWHotkeyAction*", "NWProjectSharedPtr", "NWProjectWeakPtr", "UIElementCollection*",
                 "NWMenuColor", "NativeUIElement", "NWMagnifierShape", "Qt::KeyboardModifiers",
                 "QtMacroEditorClipboardItems*", "NWFilesystemActionDirectory*", "NWFilesystemMacroAction*",
                 "QMenuWindow*"});
    // The clipboard payload's class can be created from its name, as a
    // paste does. (Named, not referenced: a reference here would keep its
    // registrar where the program might drop it.)
    const QMetaObject *clipboard = QMetaType::metaObjectForType(QMetaType::type("QtMacroEditorClipboardItems*"));
    ASSERT_NE(clipboard, nullptr);
    EXPECT_STREQ(clipboard->className(), "QtMacroEditorClipboardItems");
    EXPECT_TRUE(isModelObjectClass(clipboard));
}
