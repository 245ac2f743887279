// Opening and closing the library, its identity, version and trace, and the
// command-line tool entry points it carries.

#include "apibootstrap.h"

#include "apieventthread.h"
#include "apihooks.h"
#include "apipostthread.h"
#include "apirequest.h"
#include "blowfishz.h"
#include "clientsocket.h"
#include "commonsocket.h"
#include "kvfhooks.h"
#include "kvfinit.h"
#include "kvflog.h"
#include "kvfprogram.h"
#include "kvfsettings.h"
#include "request.h"
#include "tactrelapimessagedispatcher.h"
#include "tactrelapiqt.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

std::atomic<bool> kvfOk{false};
bool theDBInitRequired = true;

namespace {

const QString Build = QStringLiteral("718");
const QString Release = QStringLiteral("06_00");
constexpr int DaemonPort = 4146;
constexpr int TraceCategory = KVFLog::Debug;
constexpr int NoCategoryBit = 0x400;
// Longest waits of the close for the threads it ends.
constexpr unsigned long EventThreadWaitMs = 30000;
constexpr unsigned long ReconnectWaitMs = 5000;

// A trace choice made before the framework read its settings, which set
// the log's categories afresh: -1 none, else the enable flag.
std::atomic<int> thePendingTrace{-1};

// A program that ends without closing would leave the library's threads
// running while its static objects are destroyed. The library closes as the
// program deletes its application object, while that still stands, or else
// at exit; registered once the framework has started, so that it runs
// before what the start created goes away.
void closeAtExit()
{
    NWApiClose();
}

void registerCloseAtExit()
{
    static const bool theExitHook = std::atexit(&closeAtExit) == 0;
    Q_UNUSED(theExitHook);
    qRemovePostRoutine(&closeAtExit);
    qAddPostRoutine(&closeAtExit);
}

bool fileExists(const char *aPath)
{
    return QFile::exists(QFile::decodeName(aPath));
}

// The tool's messages: the text, one NUL byte and a line end.
void toolMessage(std::ostream &aStream, const QString &aText)
{
    aStream << aText.toLocal8Bit().constData() << '\0' << std::endl;
}

} // namespace

int KVFMain(int argc, char **argv)
{
    return ApiBoundary(-1, [&] {
        KVFSetHooks(ApiHooks());
        KVFSetUseAllUsers2(true);
        KVFNoLogin();
        KVFSetProgramName(QStringLiteral("tactrelapi"));
        KVFSetIniName(QStringLiteral("tactrel"));
        KVFSetDataFolder(QStringLiteral("tactrel"), QString());
        KVFInit(Build, Release);
        KVFSetProgramCaption(QStringLiteral("nwapi"));
        KVFSetUseAllUsers2(false);
        NWApiMessageDispatcher::Register();
        KVFAddSchemaName(QStringLiteral("tactrel"));
        CommonSocket::theDefaultPort = DaemonPort;
        return KVFExec(argc, argv, false, true, false, eKVFCoreApp, false, false, false, nullptr, false, true);
    });
}

extern "C" {

void NWApiOpen(void)
{
    ApiBoundary([] {
        // A second open would start a second framework beside the first.
        if (kvfOk)
            return;
        static char theName[] = "nwapi";
        static char *theArgv[] = {theName, nullptr};
        KVFMain(1, theArgv);
        const int pendingTrace = thePendingTrace.exchange(-1);
        if (pendingTrace >= 0)
            NWApiEnableApiTrace(uint16_t(pendingTrace));
        kvfOk = true;
        APIPostThread::Instance(QString());
        registerCloseAtExit();
        ApiTrace(QStringLiteral("Leaving NWApiOpen"));
    });
}

void NWApiClose(void)
{
    if (!kvfOk)
        return;
    ApiBoundary([] {
        APIPostThread::TerminateAll();
        if (APIEventThread *events = APIEventThread::theInstance) {
            const bool ended = events->Terminate(EventThreadWaitMs);
            ClientSocket::SetConnectionWatcher(QString(), nullptr);
            // Deleted here, so that a later open starts a fresh one.
            if (ended)
                delete events;
            else
                KVFLog(KVFLog::Errors | KVFLog::Always) << "Error: the event thread did not end";
        }
        // Reconnect threads send with the main object, which the framework's
        // end deletes; one still waiting on its request after that is
        // released as the connection ends.
        APIReconnectThread::ReapAll(ReconnectWaitMs);
        terminate_with_exceptions();
        ClientSocket::SetConnectionWatcher(QString(), nullptr);
        APIReconnectThread::ReapAll(ReconnectWaitMs);
    });
    kvfOk = false;
}

uint16_t NWApiIsDriverConnected(void)
{
    return ApiBoundary(uint16_t(0), [] {
        ApiTrace(QStringLiteral("Entering NWApiIsDriverConnected"));
        const uint16_t connected = KVFRequest::theConnected ? 1 : 0;
        ApiTrace(QStringLiteral("Leaving NWApiIsDriverConnected rc=") + QString::number(connected));
        return connected;
    });
}

void NWApiGetApiVersion(char *buffer)
{
    ApiBoundary([&] {
        if (!buffer)
            return;
        QString version = Release + QLatin1Char('_') + Build;
        const QByteArray text = version.replace(QLatin1Char('_'), QLatin1Char('.')).toLatin1();
        std::memcpy(buffer, text.constData(), size_t(text.size()) + 1);
    });
}

void NWApiEnableApiTrace(uint16_t enable)
{
    ApiBoundary([&] {
        int options = KVFLog::theActiveLogOptions;
        if (options == 0 && KVFLog::theAnyLogSetting)
            options = NoCategoryBit;
        options = enable ? options | TraceCategory : options & ~TraceCategory;
        // Before the framework knows its settings there is no log file to open.
        if (KVFSettings::IsInitialised()) {
            KVFLog::SetOptions(options);
        } else {
            KVFLog::theActiveLogOptions = options;
            thePendingTrace = enable ? 1 : 0;
        }
    });
}

void NWApiGetLastError(char *buffer, int length)
{
    ApiBoundary([&] { ApiCopyBounded(buffer, length, ApiLastError().toLatin1()); });
}

} // extern "C"

void Usage()
{
    ApiBoundary([] {
        toolMessage(std::cerr, QStringLiteral("Usage: dulp -blowfish encrypt|decrypt <password> <infile> <outfile>"));
        toolMessage(std::cerr, QStringLiteral("Usage: dulp -compress <infile> <outfile>"));
        std::cerr.flush();
    });
}

void Compress(int argc, char **argv)
{
    ApiBoundary([&] {
        if (argc != 4 || !argv) {
            Usage();
            return;
        }
        if (!fileExists(argv[2])) {
            std::cout << argv[2] << " not found" << std::endl;
            return;
        }
        if (fileExists(argv[3])) {
            std::cout << argv[3] << " already exists" << std::endl;
            return;
        }
        QFile in(QFile::decodeName(argv[2]));
        if (!in.open(QIODevice::ReadOnly)) {
            std::cout << "Open failed " << argv[2] << std::endl;
            return;
        }
        const QByteArray bytes = in.readAll();
        const bool compress = std::strcmp(argv[1], "-compress") == 0;
        const QByteArray result = compress ? qCompress(bytes) : qUncompress(bytes);
        // An empty result is genuine only when the header announces no bytes.
        const bool announcedEmpty = bytes.size() >= 4 && bytes.left(4) == QByteArray(4, '\0');
        if (!compress && result.isEmpty() && !announcedEmpty) {
            std::cout << argv[2] << " is not compressed data" << std::endl;
            return;
        }
        QFile out(QFile::decodeName(argv[3]));
        if (!out.open(QIODevice::WriteOnly) || out.write(result) != result.size())
            std::cout << "Write failed " << argv[3] << std::endl;
    });
}

void BlowFish(int argc, char **argv)
{
    ApiBoundary([&] {
        if (argc != 6 || !argv) {
            Usage();
            return;
        }
        const bool encrypt = std::strcmp(argv[2], "encrypt") == 0;
        if (!encrypt && std::strcmp(argv[2], "decrypt") != 0) {
            Usage();
            return;
        }
        const char *input = argv[4];
        const char *output = argv[5];
        if (!fileExists(input)) {
            toolMessage(std::cout, QFile::decodeName(input) + QStringLiteral(" not found"));
            return;
        }
        if (fileExists(output)) {
            toolMessage(std::cout, QFile::decodeName(output) + QStringLiteral(" already exists"));
            return;
        }
        QFile in(QFile::decodeName(input));
        if (!in.open(QIODevice::ReadOnly)) {
            toolMessage(std::cout, QStringLiteral("Open failed ") + QFile::decodeName(input));
            return;
        }
        QFile out(QFile::decodeName(output));
        if (!out.open(QIODevice::WriteOnly)) {
            toolMessage(std::cout, QStringLiteral("Open failed ") + QFile::decodeName(output));
            return;
        }
        bool done = false;
        try {
            done = BlowFishZ(encrypt, QString::fromLocal8Bit(argv[3]), &in, &out, true);
        } catch (...) {
            out.remove();
            throw;
        }
        // No half-written output stays behind.
        if (!done)
            out.remove();
    });
}

bool ProcessArgs(int argc, char **argv)
{
    return ApiBoundary(false, [&] {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "-blowfish") == 0) {
                BlowFish(argc, argv);
                return false;
            }
            if (std::strcmp(argv[i], "testdbupdate") == 0)
                theDBInitRequired = true;
        }
        return true;
    });
}

int qapp_exec()
{
    return ApiBoundary(-1, [] { return QCoreApplication::exec(); });
}
