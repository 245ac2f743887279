/*
 * Checks when an entity hears about its parent, how file errors are worded and shown, and how the
 * scripted responder answers. A responder created at the start of a test takes the place of the
 * user: it records each dialog and answers it, so no window blocks the run. The texts are compared
 * whole, and a second test goes through the error codes to catch texts with too many or too few
 * arguments.
 */
#include "testobjects.h"
#include "checkedlists.h"

#include "applicationmanager.h"

#include <logcapture.h>
#include <scripteddialogresponder.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace {

class ParentLog : public NWQuintaroEntity
{
public:
    using NWQuintaroEntity::NWQuintaroEntity;
    // Keeps the calls in order, with null for a parent that was left.
    void parentEntityChanged(NWQuintaroEntity *newParent) override { parents.append(newParent); }
    QList<NWQuintaroEntity *> parents;
};

} // namespace

TEST(QuintaroEntity, ParentEntityIsToldFromTheParentsSide)
{
    NWQuintaroEntity first;
    NWQuintaroEntity second;
    // Declared after both parents, so it is destroyed before them; a parent that went first would
    // try to delete this stack object.
    ParentLog child;
    child.setParent(&first);
    child.setParent(&second);
    // Moving from one parent to the other gives two calls: null on leaving the first, then the
    // second.
    EXPECT_EQ(child.parents, (QList<NWQuintaroEntity *>{&first, nullptr, &second}));
    child.setParent(nullptr);
    EXPECT_EQ(lastOf(child.parents), nullptr);

    QObject plain;
    ParentLog underPlain;
    underPlain.setParent(&plain);
    // A plain QObject as parent makes no call, since it is the parent entity that tells the child.
    EXPECT_TRUE(underPlain.parents.isEmpty());

    // A parent given to the constructor is not reported: while the base class is being
    // constructed, a virtual call does not reach the override. The object belongs to `first`,
    // which deletes it.
    ParentLog *bornWithParent = new ParentLog(&first);
    EXPECT_TRUE(bornWithParent->parents.isEmpty());
    child.setParent(&first);
}

TEST(ApplicationManager, FileErrorTexts)
{
    struct Case { NWDataError error; QString text; };
    // The path contains "%1" on purpose: if the texts were filled in one argument after another, a
    // later argument would replace it. The expected texts keep it as it is.
    const QString head = "Could not open the macro:\n/tmp/a%1.qnmacro\n\n";
    const Case cases[] = {
        {UnknownError, head + "An unknown error occurred. See the log window for more information.\n\nError number: 1"},
        {AccessDenied, head + "Access is denied."},
        {InvalidFormat, head + "The file's format is invalid. The file may be corrupted."},
        {InvalidData, head + "The file's data is invalid. The file may be corrupted."},
        {FileNotFound, head + "The file was not found."},
        {FileCopyError, head + "The file could not be copied."},
        {IOError, head + "An unexpected error occurred. See the log window for more information.\n\nError number: 7"},
        {NoConnection, head + "An unexpected error occurred. See the log window for more information.\n\nError number: 6"},
        {NoSpace, head + "There is not enough space left on the disk."},
        {ReadOnlyFileSystem, head + "The disk is read-only."},
        {FolderNotFound, head + "The folder was not found."},
        {FileSizeLimitExceeded, head + "The file would be larger than the file system or the file size limit of "
                                       "this session allows."},
        {FileTooLargeToOpen, head + "The file would be larger than 128 MiB, the largest file that can be opened."},
        {NameTooLong, head + "The file name is too long for this disk."},
        {TooManyLinks, head + "Too many levels of links."},
        {systemDataError(EIO), head + QString::fromLocal8Bit(std::strerror(EIO)) + "."},
        {WrittenButNotSynced, "The macro was written:\n/tmp/a%1.qnmacro\n\nbut the disk could not confirm it, so it "
                              "may not survive a power cut."},
    };
    ScriptedDialogResponder responder;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.error));
        ApplicationManager::get()->displayGeneralFileErrorDialog("/tmp/a%1.qnmacro", "open", "macro", c.error);
        // Stops before last() is used on an empty record.
        ASSERT_GE(responder.count(), 1);
        EXPECT_EQ(responder.last().title, "File Error");
        EXPECT_EQ(responder.last().icon, QMessageBox::Warning);
        EXPECT_EQ(responder.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(responder.last().text, c.text);
    }
    // Exactly one dialog for each case.
    EXPECT_EQ(responder.count(), int(std::size(cases)));
    ApplicationManager::get()->displayGeneralFileErrorDialog("/x", "open", "macro", NoError);
    // NoError shows no dialog, so the count stays the same.
    EXPECT_EQ(responder.count(), int(std::size(cases)));
}

TEST(ApplicationManager, FileErrorTextsGetExactlyTheirArguments)
{
    std::vector<NWDataError> errors;
    // Runs over the codes as integers, since an enumeration cannot be incremented. NoError is left
    // out because it has no text.
    for (int error = UnknownError; error <= lastDataError; ++error)
        errors.push_back(NWDataError(error));
    // A code made from a system error is added separately, as the loop covers only the listed
    // ones.
    errors.push_back(systemDataError(EIO));
    for (const NWDataError error : errors) {
        SCOPED_TRACE(int(error));
        LogCapture log;
        const QString text = ApplicationManager::generalFileErrorText("/tmp/a.qnmacro", "open", "macro", error);
        // Qt logs a warning that begins this way when arg() finds no place marker left, that is,
        // when a text gets too many arguments.
        EXPECT_TRUE(log.messages().filter("QString::arg").isEmpty()) << log.messages().join('\n').toStdString();
        const QString head = error == WrittenButNotSynced ? "The macro was written:\n/tmp/a.qnmacro\n\n"
                                                           : "Could not open the macro:\n/tmp/a.qnmacro\n\n";
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        // The opposite case: a marker left over means too few arguments. The path has no percent
        // sign here, so any found comes from the text.
        EXPECT_FALSE(text.contains('%')) << text.toStdString();
    }
}

TEST(ApplicationManager, ErrorDialogFromAnotherThreadShowsOnTheMainThread)
{
    ScriptedDialogResponder responder;
    std::thread worker([] {
        ApplicationManager::get()->displayErrorDialog("Title", "Text", QMessageBox::Critical);
    });
    worker.join();
    // The worker has ended and nothing was shown: the call only queues the dialog and does not
    // wait for it.
    EXPECT_EQ(responder.count(), 0);
    // Delivers the queued call on this thread, where the dialog may be shown.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().icon, QMessageBox::Critical);
    EXPECT_EQ(responder.last().title, "Title");
    EXPECT_EQ(responder.last().text, "Text");
}

TEST(ApplicationManager, SharedPointerOnlyForOpenProjects)
{
    LogCapture log;
    // A null address gives a null pointer and a warning in the log, not a crash.
    EXPECT_TRUE(ApplicationManager::get()->projectSharedPointerForAddress(nullptr).isNull());
    EXPECT_TRUE(log.contains("Warning: tried to get project shared pointer for invalid address"));
}

TEST(DialogResponder, ScriptedAnswersThenDefaults)
{
    ScriptedDialogResponder responder;
    responder.answerNext(QMessageBox::No);
    DialogRequest request;
    request.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    EXPECT_EQ(showDialog(request), QMessageBox::No);
    // The scripted answer is used up by the first dialog. Without a default button, Yes is taken
    // from Yes, No and Cancel.
    EXPECT_EQ(showDialog(request), QMessageBox::Yes);
    request.defaultButton = QMessageBox::Cancel;
    EXPECT_EQ(showDialog(request), QMessageBox::Cancel);
    {
        // While the inner responder exists it takes the dialogs; when it is destroyed the outer
        // one is in charge again.
        ScriptedDialogResponder inner;
        showDialog(request);
        EXPECT_EQ(inner.count(), 1);
    }
    showDialog(request);
    // Five dialogs were shown, but the inner responder took one, so the outer counts three before
    // it and one after.
    EXPECT_EQ(responder.count(), 4);
}
