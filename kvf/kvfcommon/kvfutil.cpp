#include "kvfutil.h"

#include "kvferror.h"
#include "kvflog.h"

std::string Q2S(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData());
}

void _KVFThrow(const QString &message, const char *file, long line)
{
    KVFLog(KVFLog::Errors) << "About to throw exception at line #" << line << " in file "
                           << file << '\n'
                           << message;
    throw KVFError(message, QString::fromLocal8Bit(file), static_cast<unsigned int>(line));
}
