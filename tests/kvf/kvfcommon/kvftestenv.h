#pragma once

#include "kvflog.h"
#include "kvfprogram.h"
#include "kvfsettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fresh framework identity with its data root, system store and
// executable folder inside one temporary folder.
class KVFTestEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        KVFLog::Reset();
        KVFSettings::Reset();
        KVFResetProgramIdentity();
        qputenv(kKVFUserDataRootVariable, path("userroot").toLocal8Bit());
        qputenv(kKVFAllUsersDataRootVariable, path("allroot").toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, path("system"));
        QDir().mkpath(path("bin"));
        KVFSettings::theApplicationFolder = path("bin");
        KVFSettings::theApplicationFileName = QStringLiteral("prog");
    }

    void TearDown() override
    {
        KVFLog::Reset();
        KVFSettings::Reset();
        KVFResetProgramIdentity();
        qunsetenv(kKVFUserDataRootVariable);
        qunsetenv(kKVFAllUsersDataRootVariable);
    }

    // Identity of a plain per-user program "prog" with the data folder "prog".
    void startProgram(const QString &name = QStringLiteral("prog"))
    {
        KVFSetUseAllUsers2(false);
        KVFSetProgramName(name);
        KVFSetIniName(QStringLiteral("client"));
        KVFSetDataFolder(name, QString());
        KVFSettings::Init();
    }

    QString path(const QString &relative) const { return dir.path() + QLatin1Char('/') + relative; }

    QTemporaryDir dir;
};
