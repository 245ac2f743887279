/*
 * Checks that a menu's app setting, given as a name or a path, resolves to a bundle identifier.
 * The fixture writes a made-up Mail.app below a temporary root and points the simulated desktop
 * there, so the answers come from that Info.plist.
 */
#include "projectfixture.h"

#include "simulateddesktopfixture.h"

#include <QTemporaryDir>

class MenuAppFixture : public SimulatedDesktopTest
{
protected:
    void SetUp() override
    {
        SimulatedDesktopTest::SetUp();
        desktop.setBundleRoot(root.path());
        // Looked up below the bundle root set above, so it means root/Applications, where Mail.app
        // is written next.
        desktop.addApplicationFolder(QStringLiteral("/Applications"));
        ASSERT_TRUE(writeAll(root.filePath(QStringLiteral("Applications/Mail.app/Contents/Info.plist")),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<plist version=\"1.0\"><dict>"
                             "<key>CFBundleIdentifier</key><string>com.apple.mail</string>"
                             "</dict></plist>\n"));
    }
    QTemporaryDir root;
};

TEST_F(MenuAppFixture, AppIdentifierByNameOrPath)
{
    struct Case
    {
        const char *app, *identifier;
    };
    const Case cases[] = {
        {"Mail", "com.apple.mail"},
        {"/Applications/Mail.app", "com.apple.mail"},
        {"", ""},
        {"Nope", ""},
    };
    for (const Case &c : cases) {
        NWMenu menu;
        menu.setInvokeWithApp(QString::fromLatin1(c.app));
        menu.updateInvokeWithAppIdentifier();
        EXPECT_EQ(menu.invokeWithAppIdentifier(), QString::fromLatin1(c.identifier)) << c.app;
        // Valid exactly when an identifier is expected: the empty and unknown names give false.
        EXPECT_EQ(menu.hasValidAppInvocationIdentifier(), *c.identifier != 0);
    }
}
