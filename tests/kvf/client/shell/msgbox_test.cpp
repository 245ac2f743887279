/*
 * Opens real message boxes and checks their buttons, texts and answers. The calls block until the
 * box closes, so a MsgBoxResponder is told its answer beforehand, and it records each box for
 * inspection afterwards. One test uses the built-in test mode instead of a responder. The GUI
 * flag, the test mode flag and the last warning text are globals shared between tests, so a test
 * that changes a flag puts it back.
 */
#include "msgbox.h"
#include "shelltestkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

TEST(MsgBoxTest, EachKindHasItsButtonsAndDefault)
{
    MsgBoxResponder responder;
    // Return presses the default button, so returnAnswers tells which one that is. The capitals in
    // the function names mark it: okCANCEL and yesNO answer false, YESno answers true.
    const struct
    {
        MsgBox::Kind kind;
        const char *ok;
        const char *cancel;
        bool cancelShown;
        bool returnAnswers;
    } cases[] = {
        {MsgBox::eInfo, "OK", "Cancel", false, true},
        {MsgBox::eWarning, "OK", "Cancel", false, true},
        {MsgBox::eOkCancel, "OK", "Cancel", true, false},
        {MsgBox::eYesNo, "Yes", "No", true, false},
        {MsgBox::eYESno, "Yes", "No", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        responder.answerNext(MsgBoxResponder::PressReturn);
        // Info and warning boxes return no answer, so this start value is compared only for kinds
        // that show a cancel button.
        bool answer = true;
        switch (c.kind) {
        case MsgBox::eInfo:
            MsgBox::info(nullptr, QStringLiteral("text"), QString(), 0);
            break;
        case MsgBox::eWarning:
            MsgBox::warning(nullptr, QStringLiteral("text"), QString(), 0);
            break;
        case MsgBox::eOkCancel:
            answer = MsgBox::okCANCEL(nullptr, QStringLiteral("text"));
            break;
        case MsgBox::eYesNo:
            answer = MsgBox::yesNO(nullptr, QStringLiteral("text"));
            break;
        case MsgBox::eYESno:
            answer = MsgBox::YESno(nullptr, QStringLiteral("text"));
            break;
        }
        const MsgBoxResponder::Box &box = responder.last();
        EXPECT_EQ(box.kind, c.kind);
        EXPECT_EQ(box.title, QStringLiteral("Shell Test"));
        EXPECT_EQ(box.okText, QLatin1String(c.ok));
        EXPECT_EQ(box.cancelText, QLatin1String(c.cancel));
        EXPECT_EQ(box.cancelShown, c.cancelShown);
        EXPECT_FALSE(box.detailsShown);
        if (c.cancelShown) {
            EXPECT_EQ(answer, c.returnAnswers);
        }
    }
    EXPECT_EQ(responder.count(), 5);
}

TEST(MsgBoxTest, QuestionsAnswerByTheButtonChosen)
{
    MsgBoxResponder responder;
    responder.answerNext(MsgBoxResponder::Accept);
    EXPECT_TRUE(MsgBox::okCANCEL(nullptr, QStringLiteral("Go on?")));
    responder.answerNext(MsgBoxResponder::Reject);
    // Yes is the default here, yet rejecting still gives false: the answer follows the button
    // chosen, not the default.
    EXPECT_FALSE(MsgBox::YESno(nullptr, QStringLiteral("Go on?")));
}

TEST(MsgBoxTest, ServerTextsShowAsPlainText)
{
    MsgBoxResponder responder;
    // With Qt's automatic format detection, tags like these would turn into bold text and a
    // clickable link. As plain text the user sees them literally.
    const QString text = QStringLiteral("<a href=\"file:///etc/passwd\">Click</a> <b>now</b>");
    MsgBox::warning(nullptr, text, QString(), 0);
    MsgBox::info(nullptr, text, QString(), 0);
    ASSERT_EQ(responder.count(), 2);
    for (const MsgBoxResponder::Box &box : responder.boxes()) {
        EXPECT_EQ(box.format, Qt::PlainText);
        EXPECT_EQ(box.text, text);
    }
}

TEST(MsgBoxTest, TechnicalDetailsOnlyWithANumber)
{
    MsgBoxResponder responder;
    // The number decides, not the file name: 0 means no details button, even though a source name
    // is given.
    MsgBox::info(nullptr, QStringLiteral("plain"), QStringLiteral("ignored.cpp"), 0);
    EXPECT_FALSE(responder.last().detailsShown);

    responder.answerNext(MsgBoxResponder::OpenDetails);
    MsgBox::warning(nullptr, QStringLiteral("failed"), QStringLiteral("request.cpp"), 7);
    // Info, warning and the details box opened from the warning make three, listed in the order
    // they opened.
    ASSERT_EQ(responder.count(), 3);
    const MsgBoxResponder::Box &warning = responder.boxes()[1];
    EXPECT_TRUE(warning.detailsShown);
    const MsgBoxResponder::Box &details = responder.boxes()[2];
    EXPECT_EQ(details.kind, MsgBox::eInfo);
    // The details box offers no details of its own, so the chain ends there. Its parent is the
    // warning box, which is still open beneath it.
    EXPECT_FALSE(details.detailsShown);
    EXPECT_EQ(details.parentName, QStringLiteral("MsgBox"));
    // The library's build date, in the compiler's "Mmm dd yyyy" form.
    const QRegularExpression text(QStringLiteral("^Technical information about this message for tech support use only\n\n"
                                                 "request\\.cpp#7~[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}$"));
    // The day part of the pattern allows a leading space because the compiler pads days below 10
    // with a space instead of a zero.
    EXPECT_TRUE(text.match(details.text).hasMatch()) << details.text.toStdString();
}

TEST(MsgBoxTest, NumbersBeyondThirtyOneBitsShowNegative)
{
    MsgBoxResponder responder;
    // 2147483648 is 2 to the power 31, one more than a signed 32-bit integer can hold, so it wraps
    // to -2147483648. It is still not 0, so the technical text is built.
    MsgBox::info(nullptr, QStringLiteral("x"), QStringLiteral("f"), 2147483648UL);
    // The smallest int is written as a subtraction because the literal 2147483648 doesn't fit an
    // int.
    EXPECT_EQ(responder.last().techCode, -2147483647 - 1);
    EXPECT_TRUE(responder.last().technicalText.contains(QStringLiteral("f#-2147483648~")));
}

TEST(MsgBoxTest, WarningWithoutGuiShowsNothing)
{
    MsgBoxResponder responder;
    MsgBox::warning(nullptr, QStringLiteral("shown"), QString(), 0);
    EXPECT_EQ(msgboxtesttext, QStringLiteral("shown"));
    MsgBox::info(nullptr, QStringLiteral("no warning"), QString(), 0);
    // Only warnings update the remembered text; an info box leaves the previous one in place.
    EXPECT_EQ(msgboxtesttext, QStringLiteral("shown"));
    kvfHasGui = false;
    // Without a GUI the call returns with no box and without remembering its text, so the count
    // stays at 2 and "shown" survives.
    MsgBox::warning(nullptr, QStringLiteral("lost"), QString(), 1);
    // Restored before the checks, since later tests in the same process need their boxes to
    // appear.
    kvfHasGui = true;
    EXPECT_EQ(responder.count(), 2);
    EXPECT_EQ(msgboxtesttext, QStringLiteral("shown"));
}

TEST(MsgBoxTest, TestModeAcceptsEveryBoxByItself)
{
    msgboxtestmode = true;
    // A box that stays open is closed here, which answers it negatively.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    QElapsedTimer clock;
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        // Restarting gives each box its own five seconds. The timer fires inside the box's event
        // loop, so it can end a call that would otherwise block forever.
        watchdog.start(5000);
        clock.start();
        const bool answer = kind == 0   ? MsgBox::yesNO(nullptr, QStringLiteral("Go on?"))
                            : kind == 1 ? MsgBox::okCANCEL(nullptr, QStringLiteral("Go on?"))
                                        : MsgBox::YESno(nullptr, QStringLiteral("Go on?"));
        // Test mode accepts the box instead of pressing its default button, so yesNO and okCANCEL
        // give true here although Return would give false.
        EXPECT_TRUE(answer);
        // The box must stay open for a moment before it accepts itself, so an immediate return
        // fails the test.
        EXPECT_GE(clock.elapsed(), 450);
        // A single-shot timer is inactive once it has fired, so this proves that the box closed
        // without the watchdog's help.
        EXPECT_TRUE(watchdog.isActive());
    }
    msgboxtestmode = false;
}
