// Opening the preset editor of a preset with 10, 1 000 and 5 000 repositories
// and 200 secrets, each in a fresh process (this program runs itself as the
// child, offscreen, software rendering), with a 5000-entry catalogue loaded in
// every case so that only the preset's size differs:
//
// - first_frame: from the route being pushed to the first frame that draws the
//   editor. Goal: at most 150 ms at 5 000.
// - rss_MB: resident set (VmRSS) once the page has settled; above_10_MB: the
//   same less that of the 10-repository preset measured in the same
//   iteration. Goal: at most 20 MB at 5 000.

#include "ui/uitestsupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace talvora;
using namespace talvora::testing;

namespace {

constexpr int catalogueSize = 5000;
constexpr int secretCount = 200;

std::string selfPath;

QList<Repository> catalogue()
{
    QList<Repository> list;
    list.reserve(catalogueSize);
    for (int i = 0; i < catalogueSize; ++i) {
        Repository r;
        r.id = i + 1;
        r.owner.login = QStringLiteral("org-%1").arg(i / 100, 2, 10, QLatin1Char('0'));
        r.fullName = QStringLiteral("%1/service-%2").arg(r.owner.login).arg(i, 4, 10, QLatin1Char('0'));
        r.isPrivate = i % 3 == 0;
        list.append(r);
    }
    return list;
}

SecretSet bigPreset(const QList<Repository> &repositories, int repositoryCount)
{
    SecretSet set;
    set.name = QStringLiteral("Toda la organización");
    set.secrets.clear();
    for (int i = 0; i < secretCount; ++i) {
        SecretItem item;
        item.name = QStringLiteral("SECRET_%1").arg(i, 3, 10, QLatin1Char('0'));
        item.value = i % 10 == 0 ? QStringLiteral("line one\nline two") : QStringLiteral("value-%1").arg(i);
        set.secrets.append(item);
    }
    for (int i = 0; i < repositoryCount; ++i)
        set.repositories.append(repositories.at(i % repositories.size()).fullName);
    return set;
}

void announce(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Waits for the parent to close our standard input, then quits.
void quitWhenParentIsDone()
{
    QTimer::singleShot(std::chrono::minutes(1), qApp, [] { QCoreApplication::exit(1); });
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
}

// Shows the preset list with the catalogue, then pushes the editor; prints
// "frame <ms>" for the editor's first frame and "ready" once it has settled.
int runEditor(int argc, char **argv, int repositoryCount)
{
    QGuiApplication app(argc, argv);
    prepareQuick();
    UiHarness harness;
    storeTokenWithOfflineServer(harness);
    harness.start();
    const QList<Repository> repositories = catalogue();
    const SecretSet preset = bigPreset(repositories, repositoryCount);
    harness.state->setSecretSets({preset});
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, harness);
    if (!window)
        return 1;
    window->show();
    AppState &state = *harness.state;

    enum class Phase { list, opening, settling, done };
    Phase phase = Phase::list;
    std::chrono::steady_clock::time_point pushed;
    int framesOnList = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        switch (phase) {
        case Phase::list:
            // The failed catalogue load of the offline server is over; the
            // catalogue arrives, and the list is drawn with it.
            if (state.isLoadingRepositories())
                return;
            if (state.repositories().isEmpty())
                state.setRepositories(repositories);
            if (++framesOnList < 3) {
                window->update();
                return;
            }
            phase = Phase::opening;
            QTimer::singleShot(0, &app, [&] {
                pushed = std::chrono::steady_clock::now();
                harness.services->navigation()->setPath({Route::set(preset.id)});
                window->update();
            });
            return;
        case Phase::opening:
            if (!findItem(window, "presetEditorPage"))
                return;
            announce("frame "
                     + std::to_string(
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pushed)
                                     .count()));
            phase = Phase::settling;
            // After the push transition.
            QTimer::singleShot(800, &app, [&] {
                phase = Phase::done;
                announce("ready");
            });
            return;
        default: return;
        }
    });
    quitWhenParentIsDone();
    return app.exec();
}

// --- Parent side ------------------------------------------------------------------------

struct Child
{
    pid_t pid = -1;
    int out = -1;
    int in = -1;
    std::vector<std::string> lines;

    bool waitFor(const char *word)
    {
        std::string line;
        char c = 0;
        while (::read(out, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            lines.push_back(line);
            if (line == word)
                return true;
            line.clear();
        }
        return false;
    }

    [[nodiscard]] double frameMilliseconds() const
    {
        for (const std::string &line : lines)
            if (line.rfind("frame ", 0) == 0)
                return std::strtod(line.c_str() + 6, nullptr);
        return -1;
    }

    [[nodiscard]] double residentMB() const
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        while (status >> key) {
            if (key == "VmRSS:") {
                double kb = 0;
                status >> kb;
                return kb / 1024.0;
            }
            status.ignore(1 << 16, '\n');
        }
        return 0;
    }

    void finish()
    {
        if (in >= 0)
            ::close(in);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        if (out >= 0)
            ::close(out);
        pid = -1;
        in = out = -1;
    }
};

Child spawnEditor(int repositoryCount)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::string flag = "--child-editor";
    std::string count = std::to_string(repositoryCount);
    std::vector<char *> argv{selfPath.data(), flag.data(), count.data(), nullptr};
    Child child;
    if (posix_spawn(&child.pid, selfPath.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    child.in = toChild[1];
    child.out = fromChild[0];
    return child;
}

void OpenEditor(benchmark::State &bench, int repositoryCount)
{
    double resident = 0;
    double baseline = 0;
    for (auto _ : bench) {
        Child small = spawnEditor(10);
        if (!small.waitFor("ready")) {
            bench.SkipWithError("the 10-repository editor did not open");
            return;
        }
        baseline = small.residentMB();
        small.finish();

        Child child = spawnEditor(repositoryCount);
        if (!child.waitFor("ready")) {
            bench.SkipWithError("the editor did not open");
            return;
        }
        resident = child.residentMB();
        child.finish();
        bench.SetIterationTime(child.frameMilliseconds() / 1000.0);
    }
    bench.counters["rss_MB"] = resident;
    bench.counters["above_10_MB"] = resident - baseline;
}

} // namespace

BENCHMARK_CAPTURE(OpenEditor, repositories_10, 10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(OpenEditor, repositories_1000, 1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(OpenEditor, repositories_5000, 5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    selfPath = ::realpath("/proc/self/exe", nullptr);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string runtime = "/tmp/bench_editor-XXXXXX";
    const bool ownRuntime = !std::getenv("XDG_RUNTIME_DIR") && ::mkdtemp(runtime.data());
    if (ownRuntime)
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (argc >= 3 && std::strcmp(argv[1], "--child-editor") == 0)
        return runEditor(argc, argv, std::atoi(argv[2]));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ownRuntime)
        std::filesystem::remove_all(runtime);
    return 0;
}
