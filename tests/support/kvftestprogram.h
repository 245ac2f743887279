#pragma once

// Framework identity for test executables of the framework, and the text of
// the framework error a call throws.

#include "kvferror.h"
#include "kvfprogram.h"
#include "kvfsettings.h"

#include <QString>

// Makes `name` this executable's per-user framework program, with its data
// folder and settings file of the same name (inside the test's private home).
inline void startKVFTestProgram(const QString &name)
{
    KVFSetUseAllUsers2(false);
    KVFSetProgramName(name);
    KVFSetIniName(name);
    KVFSetDataFolder(name, QString());
    KVFSettings::Init();
}

// The message of the framework error that `aCall` throws; empty when it returns.
template<typename F>
QString thrown(F &&aCall)
{
    try {
        aCall();
    } catch (const KVFError &e) {
        return e.message();
    }
    return QString();
}
