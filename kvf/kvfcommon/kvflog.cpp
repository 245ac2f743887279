#include "kvflog.h"

QString KVFLog::theLogPath;
FILE *KVFLog::theLogFile = nullptr;
QMutex KVFLog::theLogMutex;
int KVFLog::theActiveLogOptions = 0;
int KVFLog::theMaxLogSize = 10;
std::vector<std::pair<QString, QString>> KVFLog::theHighLevelBuffer;
bool KVFLog::theLoggingToConsole = false;
bool KVFLog::theAnyLogSetting = false;

KVFLog::KVFLog(int categories)
{
    setString(&theLine, QIODevice::WriteOnly);
    theEnabled = (categories & (theActiveLogOptions | Always)) != 0;
}

KVFLog::~KVFLog() = default;
