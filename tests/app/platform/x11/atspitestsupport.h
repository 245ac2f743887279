#pragma once

// What the AT-SPI tests share: finding elements in a tree, and a session of
// a window manager, a D-Bus session of the suite's own and the Qt fixture
// application in it.

#include "accessibility.h"
#include "accessiblefixtureprocess.h"
#include "gtkfixtureprocess.h"
#include "nativeuielement.h"
#include "platform.h"
#include "scopedenvironment.h"
#include "uielement.h"
#include "uielementcollection.h"
#include "x11desktop.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The first element below `root` (breadth first) that `accept` takes.
inline UIElementRef findBelow(AXUIElementRef root, const std::function<bool(AXUIElementRef)> &accept)
{
    UIElementArray level{UIElementRef::retain(root)};
    for (int depth = 0; depth < 12 && !level.isEmpty(); ++depth) {
        UIElementArray next;
        for (const UIElementRef &element : qAsConst(level)) {
            if (accept(element.get()))
                return element;
            next += copyUIElementChildren(element.get());
        }
        level = next;
    }
    return {};
}

inline std::function<bool(AXUIElementRef)> withRoleAndTitle(const QString &role, const QString &title = QString())
{
    return [role, title](AXUIElementRef e) {
        return UIElementRole(e) == role && (title.isNull() || UIElementTitle(e) == title);
    };
}

inline QPoint centreOf(const QRect &r)
{
    return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

// Where an element is on screen now.
inline QRect frameOf(const UIElementRef &element)
{
    NativeUIElement native;
    native.setOSSpecificElementReference(UIElementRef(element).take());
    return native.screenRect();
}

// What the user records by pointing at the centre of a widget, as an
// action option holds it.
inline UIElementCollection *recordedAt(const QRect &widget)
{
    NativeUIElement picked;
    picked.setToElementAtScreenPosition(centreOf(widget), QString(), false, {}, true);
    EXPECT_FALSE(picked.isNull()) << "nothing at " << widget.x() << "," << widget.y();
    auto *collection = new UIElementCollection;
    collection->setElements(UIElementList(QList<UIElement *>{new UIElement(picked)}));
    return collection;
}

// The element as an action option holds it once recorded, as if picked at
// `point`: also one that does not show, which no pointing reaches.
inline UIElementCollection *recordedFrom(const UIElementRef &element, const QPoint &point)
{
    NativeUIElement native;
    native.setOSSpecificElementReference(UIElementRef(element).take());
    native.setScreenPosition(point);
    auto *collection = new UIElementCollection;
    collection->setElements(UIElementList(QList<UIElement *>{new UIElement(native)}));
    return collection;
}

// The language of the programs started while it lives: gettext's LANGUAGE
// (which it takes only outside the "C" locale), "" for the source texts,
// whatever locale the run has (LC_ALL and LC_MESSAGES, which rule over
// LANG, are emptied).
class ScopedLanguage
{
public:
    explicit ScopedLanguage(const QByteArray &language)
        : m_language("LANGUAGE", language)
    {
    }

private:
    const ScopedEnvironmentVariable m_all{"LC_ALL", QByteArray()};
    const ScopedEnvironmentVariable m_messages{"LC_MESSAGES", QByteArray()};
    const ScopedEnvironmentVariable m_lang{"LANG", "C.UTF-8"};
    const ScopedEnvironmentVariable m_language;
};

// A fixture program as an application of the desktop: a .desktop entry in
// the user's data folder named as the program names itself (its windows'
// class), whose text domain is that name, and its catalogues there,
// compiled by msgfmt from .po files by language. The programs started from
// then on find that folder in QUINTARO_FIXTURE_LOCALES.
inline bool installFixtureApplication(const QString &name, const QMap<QString, QString> &poByLanguage,
                                      QString *error)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(data + QStringLiteral("/applications"));
    QFile entry(data + QStringLiteral("/applications/") + name + QStringLiteral(".desktop"));
    if (!entry.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = entry.errorString();
        return false;
    }
    entry.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + name.toUtf8()
                + "\nX-GNOME-Gettext-Domain=" + name.toUtf8() + "\n");
    entry.close();
    qputenv("QUINTARO_FIXTURE_LOCALES", QFile::encodeName(data + QStringLiteral("/locale")));
    for (auto po = poByLanguage.cbegin(); po != poByLanguage.cend(); ++po) {
        const QString folder = data + QStringLiteral("/locale/") + po.key() + QStringLiteral("/LC_MESSAGES");
        QDir().mkpath(folder);
        QProcess msgfmt;
        msgfmt.start(QStringLiteral("msgfmt"), {QStringLiteral("-o"), folder + QLatin1Char('/') + name + QStringLiteral(".mo"),
                                                po.value()});
        if (!msgfmt.waitForFinished(60000) || msgfmt.exitStatus() != QProcess::NormalExit || msgfmt.exitCode() != 0) {
            *error = QStringLiteral("msgfmt failed on ") + po.value() + QStringLiteral(": ")
                + QString::fromLocal8Bit(msgfmt.readAllStandardError()) + msgfmt.errorString();
            return false;
        }
    }
    return true;
}

inline void removeFixtureApplication(const QString &name)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QFile::remove(data + QStringLiteral("/applications/") + name + QStringLiteral(".desktop"));
    for (const QString &language : QDir(data + QStringLiteral("/locale")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QFile::remove(data + QStringLiteral("/locale/") + language + QStringLiteral("/LC_MESSAGES/") + name + QStringLiteral(".mo"));
}

#ifdef GTK_MENU_FIXTURE_PATH
// The GTK 3 application with a menu bar (gtkfixture/gtkmenufixture.py),
// once its menu bar's "File" is published.
struct GtkMenuApplication
{
    GtkFixtureProcess process;
    UIElementRef application;
    UIElementRef file;

    // In a language ("" for the English texts), with the fixture's own
    // catalogue installed.
    bool start(QString *error, const QByteArray &language = QByteArray())
    {
        const QString fixture = QStringLiteral(GTK_MENU_FIXTURE_PATH);
        const QString name = QStringLiteral("quintaro-gtk-menu-fixture");
        if (!installFixtureApplication(name, {{QStringLiteral("de"), QFileInfo(fixture).dir().filePath(name + QStringLiteral(".de.po"))}},
                                       error))
            return false;
        const ScopedLanguage inLanguage(language);
        if (!process.start(fixture, {}, QStringLiteral("File"), error))
            return false;
        const bool published = waitUntil([&] {
            application = UIElementRef::adopt(axCreateApplication(process.pid()));
            file = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXMenuBarItem"), "File"));
            return !file.isNull();
        });
        if (!published && error)
            *error = QStringLiteral("the menu bar never appeared");
        return published;
    }

    void stop()
    {
        process.stop();
        file = application = UIElementRef();
    }
};
#endif

// A window manager and a D-Bus session of a suite's own.
struct SuiteSession
{
    WindowManager windowManager;
    DBusSession bus;

    static SuiteSession *start()
    {
        auto *session = new SuiteSession;
        QString error;
        EXPECT_TRUE(session->windowManager.start(&error) && session->bus.start(&error)) << qPrintable(error);
        return session;
    }
};

// A test whose suite has a window manager and a D-Bus session of its own.
template <class Base>
class WithSuiteSession : public Base
{
protected:
    static void SetUpTestSuite() { session = SuiteSession::start(); }

    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
    }

    static inline SuiteSession *session = nullptr;
};

#ifdef ACCESSIBLE_FIXTURE_PATH
// A window manager, a D-Bus session of a suite's own and the fixture
// application in it.
struct FixtureSession
{
    explicit FixtureSession(WindowManager::Kind kind) : windowManager(kind) {}

    WindowManager windowManager;
    DBusSession bus;
    AccessibleFixtureProcess fixture;

    static FixtureSession *start(WindowManager::Kind kind = WindowManager::Kind::Openbox)
    {
        auto *session = new FixtureSession(kind);
        QString error;
        const bool started = session->windowManager.start(&error) && session->bus.start(&error)
            && session->fixture.start(QStringLiteral(ACCESSIBLE_FIXTURE_PATH), {}, &error);
        EXPECT_TRUE(started) << qPrintable(error);
        if (!started) {
            delete session;
            return nullptr;
        }
        return session;
    }

    // The application's element once its tree shows the fixture's button.
    UIElementRef application() const
    {
        UIElementRef application;
        const bool published = waitUntil([&] {
            application = UIElementRef::adopt(axCreateApplication(fixture.pid()));
            return !findBelow(application.get(), withRoleAndTitle("AXButton", "Greet")).isNull();
        });
        EXPECT_TRUE(published) << "the fixture's button never appeared";
        return published ? application : UIElementRef();
    }
};

// A test whose suite has a fixture session of its own.
template <class Base>
class WithFixtureSession : public Base
{
protected:
    static void SetUpTestSuite() { session = FixtureSession::start(); }

    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
    }

    static inline FixtureSession *session = nullptr;
};
#endif

// A suite with a window manager and a D-Bus session of its own, and the X11
// backend installed for each test; the applications are the tests' own.
class AtspiDesktopTest : public WithSuiteSession<::testing::Test>
{
protected:
    void SetUp() override
    {
        desktop = std::make_unique<X11Desktop>();
        ASSERT_TRUE(desktop->isValid());
        setPlatformBackend(desktop.get());
    }

    void TearDown() override
    {
        setPlatformBackend(nullptr);
        desktop.reset();
    }

    std::unique_ptr<X11Desktop> desktop;
};
