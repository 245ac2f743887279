// An element of a GTK application recorded in one language is found again
// in another through the desktop's own catalogues (AT-SPI's role names,
// GTK's standard labels), read ahead of the search, never during it.

#include "applicationcatalogues.h"
#include "atspitestsupport.h"
#include "logcapture.h"
#include "nativeuielement.h"
#include "uielement.h"
#include "uielementsearchoption.h"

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
    // texts) and answers its Cancel button once AT-SPI shows it.
    UIElementRef startIn(const QByteArray &language, const QString &cancel)
    {
        gtk.stop();
        const QByteArray lang = qgetenv("LANG"), languages = qgetenv("LANGUAGE");
        // gettext takes LANGUAGE only outside the "C" locale.
        qputenv("LANG", "C.UTF-8");
        qputenv("LANGUAGE", language);
        QString error;
        const bool started =
            gtk.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GTK_FIXTURE_PATH)}, &error);
        qputenv("LANG", lang);
        qputenv("LANGUAGE", languages);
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

    NativeUIElement found;
    EXPECT_EQ(recorded.findUIElementAndCreateOSSpecificRepresentation(found, {}, QVariant(), nullptr),
              UIElementNotFound)
        << "the German texts themselves are not there";
    ASSERT_EQ(recorded.findUIElementAndCreateOSSpecificRepresentation(found, UIElementSearchUsesTranslations,
                                                                       QVariant(), nullptr),
              UIElementFound);
    const UIElementRef button = UIElementRef::adopt(static_cast<AXUIElementRef>(found.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementTitle(button.get()), QStringLiteral("Cancel"));
    EXPECT_EQ(catalogueReads().files, before.files);
    EXPECT_FALSE(log.messages().join('\n').contains(QStringLiteral("failed to create translation mapping")));
}
