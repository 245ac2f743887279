// Finding a recorded element of another application over AT-SPI, beside the
// same search on the simulated desktop. The benchmark starts its own Xvfb,
// window manager and D-Bus session, and the accessible fixture application
// with about 2,000 elements: 95 groups of 20 buttons below its window. The
// recorded element is a button of the last group; the simulated desktop
// holds a copy of the same tree, read from the fixture, and answers
// without delay. Qt publishes no Collection interface; the AT-SPI fixture
// of our own, with 2,000 elements in 200 groups of five labels and five
// buttons, runs twice, with Collection and without it, and its last
// group's fourth button is found. Reports the requests per search and the
// time per search, and their ratios.

#include "accessibility.h"
#include "accessiblefixtureprocess.h"
#include "nativeuielement.h"
#include "platform.h"
#include "simulateddesktop.h"
#include "uielement.h"
#include "x11desktop.h"
#include "xserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

// With 20 buttons each this makes 1,900 buttons and 95 groups. Groups count from 0, so the title
// "94.17" names a button of the last one; change that title along with this number.
constexpr int groups = 95;
constexpr int atspiFixtureGroups = 200;
// Tied to the 200 groups above in the same way: group 199 is the last, and index 3 is its fourth
// button.
const char atspiFixtureTarget[] = "Button 199.3";
// Given to the simulated application and used again to ask for its request count, so both places
// must agree.
constexpr int simulatedPid = 500;
const char targetTitle[] = "94.17";

// The element's subtree as the simulated desktop's JSON; counts the
// elements and notes the id of the target.
QJsonObject mirror(AXUIElementRef element, const QString &id, int &count, QString &targetId)
{
    ++count;
    // The values come back in the order of the names asked for: 0 role, 1 subrole, 2 title, 3
    // description. The keys and the target test below rely on these positions.
    const QList<QVariant> values = UIElementAttributeValues(
        element, {QStringLiteral("AXRole"), QStringLiteral("AXSubrole"), QStringLiteral("AXTitle"),
                  QStringLiteral("AXDescription")},
        true);
    QJsonObject object{{"id", id}};
    const char *keys[] = {"role", "subrole", "title", "description"};
    for (int i = 0; i < 4; ++i) {
        // An attribute the element doesn't have is left out of the copy instead of becoming an
        // empty string.
        if (values.at(i).isValid())
            object.insert(QLatin1String(keys[i]), values.at(i).toString());
    }
    const QRect frame = UIElementRect(element);
    if (!frame.isNull())
        object.insert("frame", QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()});
    // Role and title must both match, so a label or group with the same title isn't taken. Should
    // several buttons match, the last one visited wins.
    if (values.at(0).toString() == QLatin1String("AXButton") && values.at(2).toString() == QLatin1String(targetTitle))
        targetId = id;
    QJsonArray children;
    const UIElementArray below = copyUIElementChildren(element);
    // A child's id is its parent's id and its index, so the third child of "app.0" is "app.0.2".
    // elementAtPath() follows the same indices back to the live element. The count and the target
    // id are shared by the whole recursion.
    for (int i = 0; i < below.size(); ++i)
        children << mirror(below.at(i).get(), id + QLatin1Char('.') + QString::number(i), count, targetId);
    if (!children.isEmpty())
        object.insert("children", children);
    return object;
}

// Owns the processes, both desktops and the four recorded targets. Members are destroyed in
// reverse order, so the bus and the window manager, declared first, outlive the fixtures and
// desktops that use them.
struct Setup
{
    WindowManager windowManager;
    DBusSession bus;
    AccessibleFixtureProcess fixture;
    AccessibleFixtureProcess collectionFixture;
    AccessibleFixtureProcess walkedFixture;
    std::unique_ptr<UIElement> collectionTarget;
    std::unique_ptr<UIElement> walkedTarget;
    std::unique_ptr<X11Desktop> x11;
    SimulatedDesktop simulated;
    std::unique_ptr<UIElement> realTarget;
    std::unique_ptr<UIElement> simulatedTarget;
    int elements = 0;
    QString error;

    bool start()
    {
        // The tests stop at the first failure, so the fixture is started only when the window
        // manager and the bus are up, and the error text is that of the step that failed.
        if (!windowManager.start(&error) || !bus.start(&error)
            || !fixture.start(QStringLiteral(ACCESSIBLE_FIXTURE_PATH), {"--groups", QString::number(groups)}, &error))
            return false;
        x11 = std::make_unique<X11Desktop>();
        // The X11 backend is current while the fixture's tree is read and the real target
        // recorded. The simulated desktop then takes over for its own target, and X11 returns for
        // the two AT-SPI fixtures.
        setPlatformBackend(x11.get());
        const UIElementRef application = UIElementRef::adopt(axCreateApplication(fixture.pid()));
        QString targetId;
        const QJsonObject tree = mirror(application.get(), QStringLiteral("app"), elements, targetId);
        if (targetId.isEmpty()) {
            error = QStringLiteral("the fixture's tree has no button %1").arg(targetTitle);
            return false;
        }
        // The path noted by mirror() is walked again on the live application, so that the recorded
        // element is the very one whose copy the simulated desktop gets.
        realTarget = record(targetId, [&](const QString &id) { return elementAtPath(application.get(), id); });

        // Read before the backend changes, because it describes the real application; the
        // simulated one takes over its bundle identifier and name.
        const RunningApplication app = getRunningApplicationForBundleId(UIElementBundleId(application.get())).value();
        setPlatformBackend(&simulated);
        simulated.loadJson(QJsonObject{{"applications", QJsonArray{QJsonObject{
                                            {"pid", simulatedPid},
                                            {"bundleIdentifier", app.bundleIdentifier},
                                            {"name", app.localizedName},
                                            {"elements", tree}}}}});
        // The simulated desktop is loaded with the ids that mirror() wrote, so the same id finds
        // the copy of the target there.
        simulatedTarget = record(targetId, [&](const QString &id) { return UIElementRef::retain(simulated.element(id)); });

        const QStringList fixtureArguments = {QStringLiteral("--groups"), QString::number(atspiFixtureGroups)};
        // Two processes of the same program. The second leaves out Collection and gets a class of
        // its own, which tells the two apart.
        if (!collectionFixture.start(QStringLiteral(ATSPI_FIXTURE_PATH), fixtureArguments, &error)
            || !walkedFixture.start(QStringLiteral(ATSPI_FIXTURE_PATH),
                                    fixtureArguments + QStringList{"--no-collection", "--class", "WalkedFixture"},
                                    &error))
            return false;
        setPlatformBackend(x11.get());
        collectionTarget = recordNamed(collectionFixture.pid(), QLatin1String(atspiFixtureTarget));
        walkedTarget = recordNamed(walkedFixture.pid(), QLatin1String(atspiFixtureTarget));
        // No backend stays set after preparing; search() sets the one it needs.
        setPlatformBackend(nullptr);
        if (!collectionTarget || !walkedTarget)
            error = QStringLiteral("the AT-SPI fixture's tree has no %1").arg(atspiFixtureTarget);
        // All four are required, since the benchmarks pass them on without a test.
        return realTarget && simulatedTarget && collectionTarget && walkedTarget;
    }

    // The element of that title below the application (breadth first),
    // recorded.
    static std::unique_ptr<UIElement> recordNamed(int pid, const QString &title)
    {
        // Each round handles one level of the tree, starting with the application itself, and
        // looks at up to eight levels. The first match in that order is recorded; null means that
        // none had the title.
        UIElementArray level{UIElementRef::adopt(axCreateApplication(pid))};
        for (int depth = 0; depth < 8 && !level.isEmpty(); ++depth) {
            UIElementArray next;
            for (const UIElementRef &element : qAsConst(level)) {
                if (UIElementTitle(element.get()) == title) {
                    NativeUIElement native;
                    // The temporary copy holds a reference of its own, and take() hands that one
                    // to the native element, so the list's reference is untouched.
                    native.setOSSpecificElementReference(UIElementRef(element).take());
                    return std::make_unique<UIElement>(native);
                }
                next += copyUIElementChildren(element.get());
            }
            level = next;
        }
        return nullptr;
    }

    // The live element at a mirrored id ("app.0.3.1": child indices).
    static UIElementRef elementAtPath(AXUIElementRef application, const QString &id)
    {
        // For "app.0.3.1" the leading "app" is dropped, then child 0 is taken, its child 3, and
        // that one's child 1.
        UIElementRef current = UIElementRef::retain(application);
        for (const QString &index : id.split(QLatin1Char('.')).mid(1)) {
            const UIElementArray children = copyUIElementChildren(current.get());
            // value() gives an empty reference for an index past the end, where at() would not
            // allow it.
            current = children.value(index.toInt());
        }
        return current;
    }

    // Turns the element that the given function finds for an id into a recorded one. The function
    // is the only difference between the live and the simulated target. An empty reference gives
    // null, which start() reports as failure.
    static std::unique_ptr<UIElement> record(const QString &id, const std::function<UIElementRef(const QString &)> &find)
    {
        NativeUIElement element;
        element.setOSSpecificElementReference(find(id).take());
        return element.isNull() ? nullptr : std::make_unique<UIElement>(element);
    }
};

// Set by main() for the time of the run, as the registered functions can't be given arguments of
// their own.
Setup *setup = nullptr;

// One search per iteration; the requests it made and its time.
void search(benchmark::State &state, PlatformBackend *backend, UIElement *target,
            const std::function<int()> &requestsSoFar)
{
    // Target and backend must belong together: the element is searched for on whatever desktop is
    // current.
    setPlatformBackend(backend);
    int requests = 0;
    for (auto _ : state) {
        // The function returns a running total, so the difference belongs to this one search:
        // 1,200 before and 1,260 after make 60. The value of the last iteration is the one
        // reported.
        const int before = requestsSoFar();
        NativeUIElement found;
        const int code = target->findUIElementAndCreateOSSpecificRepresentation(found, {}, QVariant(), nullptr);
        requests = requestsSoFar() - before;
        if (code != UIElementFound) {
            // The library doesn't leave the loop by itself after an error, hence the break.
            state.SkipWithError("not found");
            break;
        }
    }
    state.counters["elements"] = setup->elements;
    state.counters["requests/search"] = requests;
    setPlatformBackend(nullptr);
}

void BM_FindOverAtspi(benchmark::State &state)
{
    search(state, setup->x11.get(), setup->realTarget.get(), [] { return setup->x11->accessibilityRequests(); });
}
// Runs for at least two seconds, with the number of searches chosen by the library, so that a few
// slow answers weigh less in the mean.
BENCHMARK(BM_FindOverAtspi)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FindOverAtspiWithCollection(benchmark::State &state)
{
    search(state, setup->x11.get(), setup->collectionTarget.get(), [] { return setup->x11->accessibilityRequests(); });
}
BENCHMARK(BM_FindOverAtspiWithCollection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FindOverAtspiWithoutCollection(benchmark::State &state)
{
    // The same search and backend as with Collection; only the target, and with it the application
    // that answers, is different.
    search(state, setup->x11.get(), setup->walkedTarget.get(), [] { return setup->x11->accessibilityRequests(); });
}
BENCHMARK(BM_FindOverAtspiWithoutCollection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FindOnSimulatedDesktop(benchmark::State &state)
{
    // This desktop counts requests per process, so the pid of the simulated application is passed.
    search(state, &setup->simulated, setup->simulatedTarget.get(),
           [] { return setup->simulated.accessibilityRequests(simulatedPid); });
}
BENCHMARK(BM_FindOnSimulatedDesktop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints each benchmark and, at the end, AT-SPI against the simulated
// desktop.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto requests = run.counters.find("requests/search");
            // Keyed by the plain function name, because the full run name also carries settings
            // such as the minimum time. The time is in the benchmark's unit, here milliseconds. A
            // run without the counter is entered with 0 requests, and a later run of the same
            // function replaces an earlier one.
            m_results[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                               requests == run.counters.end() ? 0.0 : double(requests->second)};
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto real = m_results.find("BM_FindOverAtspi");
        const auto simulated = m_results.find("BM_FindOnSimulatedDesktop");
        // With a filter one of the two may not have run, and there is nothing to compare.
        if (real == m_results.end() || simulated == m_results.end())
            return;
        std::printf("\nAT-SPI: %.1f ms and %.0f requests per search (target 300 ms or less)\n", real->second.first,
                    real->second.second);
        std::printf("Simulated desktop: %.3f ms and %.0f requests per search\n", simulated->second.first,
                    simulated->second.second);
        // Both are divisors. For example, 120 ms and 60 requests against 0.4 ms and 50 requests
        // print as 300.0 x the time and 1.20 x the requests.
        if (simulated->second.first > 0 && simulated->second.second > 0)
            std::printf("Ratio AT-SPI / simulated: %.1f x the time, %.2f x the requests\n",
                        real->second.first / simulated->second.first, real->second.second / simulated->second.second);
        const auto with = m_results.find("BM_FindOverAtspiWithCollection");
        const auto without = m_results.find("BM_FindOverAtspiWithoutCollection");
        if (with == m_results.end() || without == m_results.end())
            return;
        std::printf("AT-SPI fixture with Collection: %.1f ms and %.0f requests per search\n", with->second.first,
                    with->second.second);
        std::printf("AT-SPI fixture without Collection: %.1f ms and %.0f requests per search\n",
                    without->second.first, without->second.second);
        if (with->second.first > 0 && with->second.second > 0)
            std::printf("Ratio without / with Collection: %.1f x the time, %.2f x the requests\n",
                        without->second.first / with->second.first, without->second.second / with->second.second);
    }

private:
    // Milliseconds first, requests per search second.
    std::map<std::string, std::pair<double, double>> m_results;
};

} // namespace

int main(int argc, char **argv)
{
    // Declared first, so the X server goes down only after the application and the fixtures that
    // are its clients.
    XvfbServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Has to be set before the application object is constructed, which is when Qt picks its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // An inherited address would lead to the accessibility bus of the caller's session instead of
    // the one started here.
    qunsetenv("AT_SPI_BUS_ADDRESS");
    QApplication app(argc, argv);
    Setup prepared;
    if (!prepared.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(prepared.error));
        return 1;
    }
    setup = &prepared;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Cleared before the object it points to is destroyed at the end of main().
    setup = nullptr;
    return 0;
}
