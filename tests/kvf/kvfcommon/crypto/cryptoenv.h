#pragma once

#include "../kvftestenv.h"
#include "kvftempfile.h"

#include <QDir>

// A framework program "prog" whose system temporary folder lies inside the
// test's own folder.
class CryptoEnv : public KVFTestEnv
{
protected:
    void SetUp() override
    {
        KVFTestEnv::SetUp();
        m_savedTmp = qgetenv("TMPDIR");
        QDir().mkpath(path("tmp"));
        qputenv("TMPDIR", path("tmp").toLocal8Bit());
        startProgram();
    }

    void TearDown() override
    {
        KVFTempFile::housekeep();
        qputenv("TMPDIR", m_savedTmp);
        KVFTestEnv::TearDown();
    }

    QString tmp() const { return path("tmp"); }

private:
    QByteArray m_savedTmp;
};
