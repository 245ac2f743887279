// An element of a GTK application recorded in one language is found again
// in another through the desktop's own catalogues (AT-SPI's role names,
// GTK's standard labels), read ahead of the search, never during it; never
// through an unrelated language that gives one label as another's. GTK
// names the actions of its elements in the user's language: they are
// recorded and sent by the names that no language changes.

#include "applicationcatalogues.h"
#include "atspitestsupport.h"
#include "logcapture.h"
#include "nativeuielement.h"
#include "uielement.h"
#include "uielementsearchoption.h"
#include "x11executiontest.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

class TranslatedGtkApplication : public AtspiDesktopTest
{
protected:
    void TearDown() override
    {
        endPreparingTranslations();
        gtk.stop();
        AtspiDesktopTest::TearDown();
    }

    // Starts the GTK fixture in a language ("de", or "" for the source
    // texts) and answers its Cancel button once AT-SPI shows it and the
    // desktop has told of the launch, which has its texts read ahead: AT-SPI
    // may show the button well before a busy window manager takes the
    // window in.
    UIElementRef startIn(const QByteArray &language, const QString &cancel)
    {
        gtk.stop();
        QList<int> launched;
        const int observer = platformBackend()->addWorkspaceObserver(
            WorkspaceNotification::DidLaunchApplication,
            [&launched](const RunningApplication &application) { launched << application.pid; });
        const auto stopObserving = qScopeGuard([observer] { platformBackend()->removeWorkspaceObserver(observer); });
        QString error;
        bool started;
        {
            const ScopedLanguage inLanguage(language);
            started = gtk.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GTK_FIXTURE_PATH)}, &error);
        }
        EXPECT_TRUE(started) << qPrintable(error);
        if (!started)
            return {};
        UIElementRef button;
        const bool shown = waitUntil([&] {
            const UIElementRef application = UIElementRef::adopt(axCreateApplication(gtk.pid()));
            button = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXButton"), cancel));
            return !button.isNull();
        });
        EXPECT_TRUE(shown) << "no button " << qPrintable(cancel);
        EXPECT_TRUE(waitUntil([&] { return launched.contains(gtk.pid()); })) << "the launch was never told";
        return button;
    }

    AccessibleFixtureProcess gtk;
};

} // namespace

TEST_F(TranslatedGtkApplication, AButtonRecordedInGermanIsFoundInEnglishByItsRoleAndLabel)
{
    LogCapture log;
    beginPreparingTranslations();
    const UIElementRef abbrechen = startIn("de", QStringLiteral("Abbrechen"));
    ASSERT_FALSE(abbrechen.isNull());
    EXPECT_EQ(UIElementAttributeValue(abbrechen.get(), QStringLiteral("AXRoleDescription"), true).toString(),
              QStringLiteral("Druckknopf"));
    NativeUIElement picked;
    picked.setOSSpecificElementReference(UIElementRef(abbrechen).take());
    UIElement recorded(picked);
    // Role description and title must match, with no looser second try.
    recorded.setMatchingMethod(1);

    const UIElementRef cancel = startIn("", QStringLiteral("Cancel"));
    ASSERT_FALSE(cancel.isNull());
    EXPECT_EQ(UIElementAttributeValue(cancel.get(), QStringLiteral("AXRoleDescription"), true).toString(),
              QStringLiteral("push button"));
    // Both runs were read ahead of the search: it reads nothing itself.
    ASSERT_TRUE(waitForPreparedTranslations(120000));
    const CatalogueReads before = catalogueReads();

    // Searched again as a macro would while the window manager still
    // places the new window.
    NativeUIElement found;
    int result = UIElementNotFound;
    ASSERT_TRUE(waitUntil([&] {
        result = recorded.findUIElementAndCreateOSSpecificRepresentation(found, UIElementSearchUsesTranslations,
                                                                         QVariant(), nullptr);
        return result == UIElementFound;
    })) << "the search ended with " << result;
    NativeUIElement untranslated;
    EXPECT_EQ(recorded.findUIElementAndCreateOSSpecificRepresentation(untranslated, {}, QVariant(), nullptr),
              UIElementNotFound)
        << "the German texts themselves are not there";
    const UIElementRef button = UIElementRef::adopt(static_cast<AXUIElementRef>(found.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementTitle(button.get()), QStringLiteral("Cancel"));
    EXPECT_EQ(catalogueReads().files, before.files);
    EXPECT_FALSE(log.messages().join('\n').contains(QStringLiteral("failed to create translation mapping")));
}

namespace {

// The GTK 3 dialogs (gtkfixture/gtkdialogsfixture.py) in a language, and
// macros run against them.
class TranslatedGtkDialogs : public WithSuiteSession<X11ExecutionTest>
{
protected:
    void TearDown() override
    {
        dialogs.stop();
        removeFixtureApplication(name);
        X11ExecutionTest::TearDown();
    }

    // Retries for as long as a busy machine may need, or not.
    static void setFailureTimeout(int milliseconds)
    {
        MacroTimings timings = macroTimings();
        timings.failureTimeout = milliseconds;
        setMacroTimings(timings);
    }

    bool start(const QByteArray &language)
    {
        dialogs.stop();
        QString error;
        const ScopedLanguage inLanguage(language);
        const bool started = dialogs.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GTK_DIALOGS_FIXTURE_PATH)}, &error);
        EXPECT_TRUE(started) << qPrintable(error);
        return started;
    }

    // The button of that label once it shows.
    UIElementRef button(const QString &title)
    {
        UIElementRef found;
        waitUntil([&] {
            const UIElementRef application = UIElementRef::adopt(axCreateApplication(dialogs.pid()));
            found = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXButton"), title));
            return !found.isNull() && !frameOf(found).isEmpty();
        });
        EXPECT_FALSE(found.isNull()) << "no button " << qPrintable(title);
        return found;
    }

    // The buttons pressed, once the pointer events sent so far are handled.
    QStringList clicked()
    {
        EXPECT_TRUE(dialogs.command(QStringLiteral("ping")));
        return dialogs.lines().filter(QRegularExpression(QStringLiteral("^clicked ")));
    }

    const QString name = QStringLiteral("quintaro-gtk-dialogs-fixture");
    AccessibleFixtureProcess dialogs;
};

} // namespace

// Low German once gave GTK's "Apply" as "OK": a recorded "OK" is not taken
// for the "Apply" that stands in its place.
TEST_F(TranslatedGtkDialogs, AnUnrelatedLanguageThatGivesOneLabelAsAnothersMakesNoTwoButtonsOne)
{
    QString error;
    ASSERT_TRUE(installFixtureApplication(name, {{QStringLiteral("nds"), QFileInfo(QStringLiteral(GTK_DIALOGS_FIXTURE_PATH)).dir().filePath(name + QStringLiteral(".nds.po"))}}, &error))
        << qPrintable(error);
    ASSERT_TRUE(start(""));
    const UIElementRef ok = button(QStringLiteral("OK"));
    ASSERT_FALSE(ok.isNull());
    NWAction *click = makeAction(QStringLiteral("click"));
    click->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(frameOf(ok)));
    NWMacroAction *clickOk = addMacro(QStringLiteral("Click OK"), {click});

    // "Apply" stands where "OK" stood.
    ASSERT_TRUE(dialogs.command(QStringLiteral("show changes")));
    ASSERT_FALSE(button(QStringLiteral("Apply")).isNull());
    ASSERT_TRUE(waitForPreparedTranslations(120000));
    setFailureTimeout(2000);
    EXPECT_EQ(run(clickOk), 3);
    EXPECT_TRUE(clicked().isEmpty()) << qPrintable(clicked().join(QLatin1Char(',')));
}

// A button of GTK in German names its action "Klicken": the command
// recorded there and the one recorded in English are both "AXPress", and
// the editor shows the German words.
TEST_F(TranslatedGtkDialogs, CommandsAreRecordedAndSentByTheirUnlocalisedNames)
{
    ASSERT_TRUE(start(""));
    const UIElementRef english = button(QStringLiteral("OK"));
    ASSERT_FALSE(english.isNull());
    NativeUIElement picked;
    picked.setOSSpecificElementReference(UIElementRef(english).take());
    auto *recorded = new UIElement(picked);
    EXPECT_EQ(recorded->actionNames(), QStringList{QStringLiteral("AXPress")});
    auto *target = new UIElementCollection;
    target->setElements(UIElementList(QList<UIElement *>{recorded}));
    NWAction *command = makeAction(QStringLiteral("UIElementAction"), {{"actionName", recorded->actionNames().value(0)}});
    command->options()->setOption(QStringLiteral("targetUIElement"), target);
    NWMacroAction *pressOk = addMacro(QStringLiteral("Press OK"), {command});

    setFailureTimeout(15000);
    ASSERT_TRUE(start("de"));
    const UIElementRef german = button(QStringLiteral("OK"));
    ASSERT_FALSE(german.isNull());
    EXPECT_EQ(UIElementActionNames(german.get()), QStringList{QStringLiteral("AXPress")});
    const QStringList shown = UIElementActionDescriptions(german.get());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_NE(shown.constFirst(), QStringLiteral("click"));
    EXPECT_NE(shown.constFirst(), QStringLiteral("AXPress"));

    const Outcome outcome = runTelling(pressOk);
    EXPECT_EQ(outcome.status, 1) << qPrintable(outcome.failures.join('\n'));
    EXPECT_TRUE(dialogs.waitForLine(QStringLiteral("clicked save OK")));
}
