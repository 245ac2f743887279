// A schema update that fails is told in the desktop shell's warning box when
// it runs on the primary thread of a program with a user interface, and is
// only logged and thrown in a windowless program or on another thread.

#include "clienttestkit.h"
#include "kvfprogram.h"
#include "kvfschema.h"
#include "kvfsettings.h"
#include "kvfsql.h"
#include "kvftestprogram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

class SchemaUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(theDir.isValid());
        qputenv(kKVFUserDataRootVariable, theDir.filePath("data").toLocal8Bit());
        const QString folder = theDir.filePath("base/dbms/broken");
        QDir().mkpath(folder);
        QFile script(folder + "/001_bad.sqlite");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("insert into nowhere values(1)");
    }

    void TearDown() override
    {
        kvfHasGui = false;
        // A failed update leaves the schema's identity and database behind.
        KVFSql::TerminateDbms(false);
        qunsetenv(kKVFUserDataRootVariable);
        KVFSetUseAllUsers2(false);
        KVFSetProgramName(QStringLiteral("tactrelapi"));
        KVFSetDataFolder(QStringLiteral("kvfclienttest"), QString());
    }

    QString update()
    {
        return thrown([&] {
            KVFInitDatabase(QStringLiteral("broken"), theDir.filePath("base"), false, QStringLiteral("client"),
                            QString());
        });
    }

    QTemporaryDir theDir;
};

} // namespace

TEST_F(SchemaUpdate, AFailureIsShownInAWarningBoxOnThePrimaryThreadOfAProgramWithAUserInterface)
{
    MsgBoxResponder responder;
    // A windowless program (as the driver library is) has no one to tell.
    EXPECT_EQ(update(), "Failed updating database");
    EXPECT_EQ(responder.count(), 0);

    KVFSql::TerminateDbms(false);
    kvfHasGui = true;
    EXPECT_EQ(update(), "Failed updating database");
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgBox::eWarning);
    EXPECT_EQ(responder.last().text, "Failed updating database");
    EXPECT_TRUE(responder.last().techInfo.isEmpty());
    EXPECT_FALSE(responder.last().detailsShown);

    KVFSql::TerminateDbms(false);
    QString elsewhere;
    QThread *thread = QThread::create([&] { elsewhere = update(); });
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    delete thread;
    EXPECT_EQ(elsewhere, "Failed updating database");
    EXPECT_EQ(responder.count(), 1) << "no box off the primary thread";
}
