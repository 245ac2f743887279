#pragma once

// Stands in for the user at every framework message box while it lives:
// records each box as it is about to run and answers it with the scripted
// choices in order, then by accepting it. For tests that link kvf_client.

#include "msgbox.h"

#include <QLabel>
#include <QPushButton>
#include <QQueue>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

class MsgBoxResponder
{
public:
    enum Answer { Accept, Reject, PressReturn, OpenDetails };

    struct Box
    {
        MsgBox::Kind kind;
        QString title;
        QString text;
        Qt::TextFormat format;
        QString okText;
        QString cancelText;
        bool cancelShown;
        bool detailsShown;
        QString techInfo;
        qint32 techCode;
        QString technicalText;
        QWidget *parent;
        // Read while the box runs: a box and its parent box are gone once
        // the call that showed them returns.
        QString parentName;
    };

    MsgBoxResponder()
        : thePrevious(MsgBox::theResponder)
        , thePreviousCurrent(theCurrent)
    {
        theCurrent = this;
        MsgBox::theResponder = &respond;
    }
    ~MsgBoxResponder()
    {
        MsgBox::theResponder = thePrevious;
        theCurrent = thePreviousCurrent;
    }
    MsgBoxResponder(const MsgBoxResponder &) = delete;
    MsgBoxResponder &operator=(const MsgBoxResponder &) = delete;

    void answerNext(Answer anAnswer) { theAnswers.enqueue(anAnswer); }
    const QList<Box> &boxes() const { return theBoxes; }
    int count() const { return theBoxes.size(); }
    // The latest box; none shown fails the test, which reads on in an empty
    // box.
    const Box &last() const
    {
        static const Box none{};
        if (theBoxes.isEmpty()) {
            ADD_FAILURE() << "no message box was shown";
            return none;
        }
        return theBoxes.constLast();
    }

private:
    static void respond(MsgBox *aBox)
    {
        MsgBoxResponder *self = theCurrent;
        self->theBoxes.append({aBox->kind(), aBox->windowTitle(), aBox->text->text(), aBox->text->textFormat(),
                               aBox->buttonOk->text(), aBox->buttonCancel->text(),
                               !aBox->buttonCancel->isHidden(), !aBox->buttonInfo->isHidden(), aBox->theTechInfo,
                               aBox->theTechCode, aBox->TechnicalText(), aBox->parentWidget(),
                               aBox->parentWidget() ? aBox->parentWidget()->objectName() : QString()});
        const Answer answer = self->theAnswers.isEmpty() ? Accept : self->theAnswers.dequeue();
        // Runs inside the box's own loop.
        QTimer::singleShot(0, aBox, [aBox, answer] {
            switch (answer) {
            case Accept:
                aBox->buttonOk->click();
                break;
            case Reject:
                aBox->reject();
                break;
            case PressReturn:
                QTest::keyClick(aBox, Qt::Key_Return);
                break;
            case OpenDetails:
                aBox->buttonInfo->click();
                aBox->accept();
                break;
            }
        });
    }

    static inline MsgBoxResponder *theCurrent = nullptr;
    void (*thePrevious)(MsgBox *);
    MsgBoxResponder *thePreviousCurrent;
    QQueue<Answer> theAnswers;
    QList<Box> theBoxes;
};
