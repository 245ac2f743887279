// The undo-reporting input widgets: each user edit reported with the value
// from before the continuous edit, and the platform's Undo and Redo keys
// left to the window.

#include "widgetstest.h"

#include "qtcustomundodoublespinbox.h"
#include "qtcustomundolineedit.h"
#include "qtcustomundoplaintextedit.h"
#include "qtcustomundospinbox.h"

#include <QAction>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

using Reports = QList<QPair<QVariant, QVariant>>;

// Takes the first two arguments of each recorded signal, the old and the new value, in the order
// of emission, so a whole series of edits can be compared at once.
Reports reports(const QSignalSpy &spy)
{
    Reports result;
    for (const QList<QVariant> &arguments : spy)
        result.append({arguments.at(0), arguments.at(1)});
    return result;
}

// Texts and numbers become QVariant at the call, which keeps the expected lists short.
QPair<QVariant, QVariant> report(const QVariant &oldValue, const QVariant &newValue)
{
    return {oldValue, newValue};
}

class UndoWidgets : public WidgetsTest
{
protected:
    void SetUp() override
    {
        WidgetsTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *widget : std::initializer_list<QWidget *>{line, plain, spin, doubleSpin, elsewhere})
            layout->addWidget(widget);
        // Comes last, with all widgets in place. A widget gets the keyboard focus only in the
        // active window, and the tests below depend on focus changes and keys.
        activate(&window);
    }

    // Declared before the widgets because their initializers pass it as the parent; members are
    // initialized in the order of declaration. It also deletes them, so the pointers below need no
    // cleanup.
    QWidget window;
    QtCustomUndoLineEdit *line = new QtCustomUndoLineEdit(&window);
    QtCustomUndoPlainTextEdit *plain = new QtCustomUndoPlainTextEdit(&window);
    QtCustomUndoSpinBox *spin = new QtCustomUndoSpinBox(&window);
    QtCustomUndoDoubleSpinBox *doubleSpin = new QtCustomUndoDoubleSpinBox(&window);
    // An ordinary input that serves as a place for the focus to go.
    QLineEdit *elsewhere = new QLineEdit(&window);
};

} // namespace

TEST_F(UndoWidgets, TypingInALineEditReportsTheTextFromBeforeTheContinuousEdit)
{
    line->setText(QStringLiteral("x"));
    QSignalSpy updated(line, &QtCustomUndoLineEdit::editUpdated);
    line->setFocus();
    // Puts the cursor behind the "x" without selecting it, so the keys append instead of
    // replacing.
    line->end(false);
    QTest::keyClicks(line, QStringLiteral("abc"));
    // Return ends the continuous edit. Up to here each report starts from "x"; the next one starts
    // from "xabc".
    QTest::keyClick(line, Qt::Key_Return);
    QTest::keyClick(line, Qt::Key_D);
    EXPECT_EQ(reports(updated), Reports({report("x", "xa"), report("x", "xab"), report("x", "xabc"),
                                         report("xabc", "xabcd")}));
    EXPECT_EQ(line->textMargins(), QMargins(2, 0, 0, 0));
}

TEST_F(UndoWidgets, AnEmptyLineEditStartsFromTheEmptyText)
{
    QSignalSpy updated(line, &QtCustomUndoLineEdit::editUpdated);
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("ab"));
    EXPECT_EQ(reports(updated), Reports({report("", "a"), report("", "ab")}));
    // A programmatic change moves the start of the next continuous edit.
    line->resetUndoData();
    line->setText(QStringLiteral("set"));
    updated.clear();
    QTest::keyClick(line, Qt::Key_X);
    EXPECT_EQ(reports(updated), Reports({report("set", "setx")}));
}

TEST_F(UndoWidgets, APlainTextEditReportsUserChangesOnlyAndFinishesOnFocusOut)
{
    QSignalSpy updated(plain, &QtCustomUndoPlainTextEdit::editUpdated);
    QSignalSpy finished(plain, &QtCustomUndoPlainTextEdit::editingFinished);
    // This setter is silent, but its text still becomes the start of the next edit.
    plain->programaticallySetText(QStringLiteral("abc"));
    EXPECT_TRUE(updated.isEmpty());
    plain->setFocus();
    plain->moveCursor(QTextCursor::End);
    QTest::keyClick(plain, Qt::Key_D);
    QTest::keyClick(plain, Qt::Key_E);
    EXPECT_EQ(reports(updated), Reports({report("abc", "abcd"), report("abc", "abcde")}));
    // Losing the focus finishes the edit, whether or not anything was typed since the focus came.
    elsewhere->setFocus();
    EXPECT_EQ(finished.size(), 1);
    plain->setFocus();
    elsewhere->setFocus();
    EXPECT_EQ(finished.size(), 2);   // nothing edited, still finished
    // A plain setPlainText counts as an edit, from the text before it.
    updated.clear();
    // The focus is elsewhere by now. The old value is "abcde", where the finished edit ended, and
    // not "abc", where it began.
    plain->setPlainText(QStringLiteral("new"));
    EXPECT_EQ(reports(updated), Reports({report("abcde", "new")}));
}

TEST_F(UndoWidgets, SpinBoxesReportOnlyWithFocusFromTheLastFocusInOrReset)
{
    spin->setValue(5);
    QSignalSpy updated(spin, &QtCustomUndoSpinBox::editUpdated);
    spin->setValue(6);   // another widget shows the model: not an edit
    EXPECT_TRUE(updated.isEmpty());
    // Gaining the focus fixes the old value at 6, and it stays there for the reports that follow,
    // including the one for the value set by code.
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Up);
    spin->setValue(9);   // with the focus, any change is reported
    EXPECT_EQ(reports(updated), Reports({report(6, 7), report(6, 8), report(6, 9)}));
    // Moves the start to the current 9 while the focus stays, so the next step is reported as 9 to
    // 10.
    spin->resetUndoData();
    updated.clear();
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(reports(updated), Reports({report(9, 10)}));

    doubleSpin->setValue(1.5);
    QSignalSpy doubleUpdated(doubleSpin, &QtCustomUndoDoubleSpinBox::editUpdated);
    doubleSpin->setFocus();
    // The default step of a double spin box is 1, hence 1.5 to 2.5.
    QTest::keyClick(doubleSpin, Qt::Key_Up);
    EXPECT_EQ(reports(doubleUpdated), Reports({report(1.5, 2.5)}));
}

TEST_F(UndoWidgets, UndoAndRedoKeysRunTheWindowsCommands)
{
    auto *undo = new QAction(&window);
    // The standard keys are used instead of fixed ones because they differ between platforms. Qt's
    // text inputs normally claim them for their own undo history, in which case the window's
    // action would not be triggered.
    undo->setShortcut(QKeySequence::Undo);
    auto *redo = new QAction(&window);
    redo->setShortcut(QKeySequence::Redo);
    window.addAction(undo);
    window.addAction(redo);
    QSignalSpy undone(undo, &QAction::triggered), redone(redo, &QAction::triggered);
    line->setText(QStringLiteral("line"));
    plain->programaticallySetText(QStringLiteral("plain"));
    spin->setValue(3);
    doubleSpin->setValue(3);
    int expected = 0;
    for (QWidget *widget : std::initializer_list<QWidget *>{line, plain, spin, doubleSpin}) {
        SCOPED_TRACE(widget->metaObject()->className());
        widget->setFocus();
        QTest::keySequence(widget, QKeySequence(QKeySequence::Undo));
        QTest::keySequence(widget, QKeySequence(QKeySequence::Redo));
        ++expected;
        // Exactly one more trigger for each widget: none may swallow the key, and none may cause a
        // second run.
        EXPECT_EQ(undone.size(), expected);
        EXPECT_EQ(redone.size(), expected);
    }
    // The contents are unchanged, so no widget undid or redid anything by itself in addition to
    // the window's command.
    EXPECT_EQ(line->text(), QStringLiteral("line"));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("plain"));
    EXPECT_EQ(spin->value(), 3);
}

TEST_F(UndoWidgets, ThePlainTextEditsSizeHintsFollowTheOverride)
{
    const QSize hint = plain->sizeHint();
    const QSize minimum = plain->minimumSizeHint();
    // Negative sizes override nothing, so both hints stay as they were.
    plain->setOverrideSizeHint(QSize(-1, -1));
    EXPECT_EQ(plain->sizeHint(), hint);
    EXPECT_EQ(plain->minimumSizeHint(), minimum);
    // Zero leaves its direction alone as well: the width is still the widget's own and only the
    // height becomes 120.
    plain->setOverrideSizeHint(QSize(0, 120));
    EXPECT_EQ(plain->sizeHint(), QSize(hint.width(), 120));
    EXPECT_EQ(plain->minimumSizeHint().width(), minimum.width());
    EXPECT_LE(plain->minimumSizeHint().height(), 120);
    plain->setOverrideSizeHint(QSize(10, 5));
    // The override can lower the minimum but not raise it, so in each direction the smaller of the
    // two values applies.
    EXPECT_EQ(plain->minimumSizeHint(), QSize(qMin(10, minimum.width()), qMin(5, minimum.height())));
}
