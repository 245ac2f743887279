#pragma once

#include <QString>
#include <QTextStream>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

class KVFMessageType;

// One log line: created with category bits, filled by streaming, written to
// the program's log file when it goes out of scope.
class KVFLog : public QTextStream
{
public:
    enum Category {
        Sql = 0x001,
        Commands = 0x002,
        Errors = 0x004,
        Debug = 0x008,
        Trace = 0x010,
        Always = 0x020,
        Console = 0x040,
        Indent = 0x080,
        Http = 0x100,
        DebugHigh = 0x200,
    };

    explicit KVFLog(int categories);
    ~KVFLog() override;
    KVFLog(const KVFLog &) = delete;
    KVFLog &operator=(const KVFLog &) = delete;

    bool isEnabled() const { return theEnabled; }
    const QString &lineText() const { return theLine; }

    template<typename T>
    KVFLog &operator<<(const T &value)
    {
        if (theEnabled)
            static_cast<QTextStream &>(*this) << value;
        return *this;
    }
    KVFLog &operator<<(const KVFMessageType &type);

    void Write();
    static void _Write(const QString &text, const QString &stamp);
    static void Flush();
    static void Init();
    static void ArchiveLog();
    static QString GetLogFilePath();
    static void LogStateReport(std::vector<QString> &out);
    static void LoggingOn(std::vector<QString> &out, const QString &path = QString());
    static void LoggingOff();
    static void LoggingTruncate(std::vector<QString> &out);
    static void SetOptions(int options);
    static void SetLogPath(const QString &path);

    // Splits a text into the pieces that become file lines.
    static std::vector<QString> SplitLine(const QString &text);
    // Forgets everything Init set up, so that the next line runs it again.
    static void Reset();

    static QString theLogPath;
    static FILE *theLogFile;
    static std::mutex theLogMutex;
    // Read by every line on any thread; a program may change it at any time.
    static std::atomic<int> theActiveLogOptions;
    static int theMaxLogSize;
    static std::vector<std::pair<QString, QString>> theHighLevelBuffer;
    static std::atomic<bool> theLoggingToConsole;
    static bool theAnyLogSetting;

private:
    QString theLine;
    bool theEnabled = false;
};
