// The desktop around the program under a real window manager: an on-screen
// keyboard program shown and hidden by the macro action, another
// application's localised name and messages, windows on every workspace, a
// panel's room along the top, and pinches from XInput gesture events.

#include "executionfixture.h"
#include "geometryhelpers.h"
#include "platform.h"
#include "x11desktop.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <signal.h>

namespace {

// Reads the server with a connection of the test's own.
class Server
{
public:
    Server() : display(XOpenDisplay(nullptr)) {}
    ~Server()
    {
        if (display)
            XCloseDisplay(display);
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    Atom atom(const char *name) const { return XInternAtom(display, name, False); }

    std::vector<unsigned long> longs(Window window, const char *property, Atom type) const
    {
        std::vector<unsigned long> values;
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        XSync(display, False);
        if (XGetWindowProperty(display, window, atom(property), 0, 1024, False, type, &actual, &format, &count,
                               &after, &data) == Success
            && data && format == 32) {
            const auto *items = reinterpret_cast<const unsigned long *>(data);
            values.assign(items, items + count);
        }
        if (data)
            XFree(data);
        return values;
    }

    Window root() const { return DefaultRootWindow(display); }

    // The client windows of a class, as the window manager lists them.
    std::vector<Window> clientsOfClass(const char *wanted) const
    {
        std::vector<Window> found;
        for (unsigned long w : longs(root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            XClassHint hint = {nullptr, nullptr};
            if (!XGetClassHint(display, Window(w), &hint))
                continue;
            if (qstricmp(hint.res_class, wanted) == 0 || qstricmp(hint.res_name, wanted) == 0)
                found.push_back(Window(w));
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        return found;
    }

    bool hasState(Window window, const char *state) const
    {
        for (unsigned long a : longs(window, "_NET_WM_STATE", XA_ATOM)) {
            if (Atom(a) == atom(state))
                return true;
        }
        return false;
    }

    bool viewable(Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    void clientMessage(Window window, const char *type, long l0, long l1 = 0)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        XSendEvent(display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    Display *display;
};

class X11DesktopTest : public ExecutionTest
{
protected:
    static void SetUpTestSuite()
    {
        windowManager = new WindowManager;
        QString error;
        ASSERT_TRUE(windowManager->start(&error)) << qPrintable(error);
    }

    static void TearDownTestSuite()
    {
        delete windowManager;
        windowManager = nullptr;
    }

    void SetUp() override
    {
        ExecutionTest::SetUp();
        ASSERT_TRUE(x11.isValid());
        ASSERT_NE(server.display, nullptr);
        setPlatformBackend(&x11);
    }

    void TearDown() override
    {
        setPlatformBackend(&desktop);
        ExecutionTest::TearDown();
    }

    int runOne(NWAction *action, QString *failure = nullptr)
    {
        LogCapture log;
        const int status = run(addMacro(QStringLiteral("One %1").arg(++macros), {action}), true);
        if (failure)
            *failure = log.messages().filter("[Macro execution] Action failed").join('\n');
        return status;
    }

    static WindowManager *windowManager;
    X11Desktop x11;
    Server server;
    int macros = 0;
};

WindowManager *X11DesktopTest::windowManager = nullptr;

// ---- other applications' translations ----

TEST_F(X11DesktopTest, AnApplicationsLocalisedNameAndMessagesAreTranslatedBothWays)
{
    const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
    if (msgfmt.isEmpty())
        GTEST_SKIP() << "gettext's msgfmt is not installed (scripts/setup.sh installs it)";
    const QString id = QStringLiteral("quintaro-translated-window");
    const QString domain = QStringLiteral("quintaro-translated");
    // The application's German catalogue, compiled by gettext.
    QTemporaryDir work;
    const QString po = work.filePath(QStringLiteral("de.po"));
    QFile source(po);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                 "msgid \"Open\"\nmsgstr \"\xC3\x96" "ffnen\"\n\n"
                 "msgctxt \"menu\"\nmsgid \"Save a Copy\"\nmsgstr \"Kopie speichern\"\n");
    source.close();
    const QString messages = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/locale/de/LC_MESSAGES");
    ASSERT_TRUE(QDir().mkpath(messages));
    ASSERT_EQ(QProcess::execute(msgfmt, {QStringLiteral("-o"), messages + "/" + domain + ".mo", po}), 0);
    // Its entry, with its name in German and French.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(folder);
    const QString entry = folder + "/" + id + ".desktop";
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Translated Window\n"
                              "Name[de]=\u00DCbersetztes Fenster\nGenericName=Test Window\n"
                              "GenericName[fr]=Fen\u00EAtre d'essai\nX-GNOME-Gettext-Domain=%1\n"
                              "Exec=\"%2\" %3 Translated QuintaroTranslatedWindow\n"
                              "StartupWMClass=QuintaroTranslatedWindow\n")
                   .arg(domain, QCoreApplication::applicationFilePath(), QLatin1String(testWindowOption))
                   .toUtf8());
    file.close();
    ASSERT_TRUE(activateApplication(entry, 0, true));
    const int pid = applicationPidForBundleId(id);
    ASSERT_GT(pid, 0);
    const struct
    {
        QString text;
        QString counterpart;
    } rows[] = {
        {QStringLiteral("\u00DCbersetztes Fenster"), QStringLiteral("Translated Window")},
        {QStringLiteral("Translated Window"), QStringLiteral("\u00DCbersetztes Fenster")},
        {QStringLiteral("Test Window"), QStringLiteral("Fen\u00EAtre d'essai")},
        {QStringLiteral("\u00D6ffnen"), QStringLiteral("Open")},
        {QStringLiteral("Open"), QStringLiteral("\u00D6ffnen")},
        {QStringLiteral("Kopie speichern"), QStringLiteral("Save a Copy")},
    };
    for (const auto &row : rows) {
        const QSet<QString> translations = translationsOfStringForProcess(row.text, pid);
        EXPECT_TRUE(translations.contains(row.text) && translations.contains(row.counterpart))
            << qPrintable(row.text) << " -> " << qPrintable(QStringList(translations.values()).join('|'));
    }
    EXPECT_EQ(translationsOfStringForProcess(QStringLiteral("open"), pid), QSet<QString>{QStringLiteral("open")})
        << "matching is case-sensitive";
    ::kill(pid, SIGKILL);
}

} // namespace
