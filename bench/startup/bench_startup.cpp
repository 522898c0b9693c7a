// Start-up time and resident memory of the application, each measured in a fresh
// process (this program runs itself as the child, offscreen, software rendering):
//
// - StartupToFirstFrame: from just before the child process is spawned to the first
//   frame of the root screen (onboarding without a token; the tabs with one), beside a
//   minimal Qt Quick Controls window. Goal: at most 400 ms.
// - ResidentMemory: resident set (VmRSS) of the application once it has loaded a
//   5000-repository catalogue from the test GitHub server (its own process, so its
//   memory is not counted) and drawn a frame, next to a minimal Qt Quick Controls
//   window measured the same way. Goal: at most 30 MB above the minimal window.
//
// The child composes the application as main.cpp does (same QML module, AppState,
// services), with the in-memory credential store and preferences of the screen tests
// in place of the keyring and the settings file.

#include "ui/uitestsupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace talvora;
using namespace talvora::testing;

namespace {

std::string selfPath;

// --- Child side -------------------------------------------------------------------------

void announce(const char *word)
{
    std::fputs(word, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Waits for the parent to close our standard input, then quits. A child that
// never gets ready gives up, so the parent is never stuck.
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

int runMinimalWindow(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareQuick();
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 390; height: 844; visible: true
    header: ToolBar { Label { text: "Presets"; anchors.centerIn: parent } }
    ListView {
        anchors.fill: parent
        model: 20
        delegate: ItemDelegate { width: ListView.view.width; text: "Fila " + index }
    }
}
)");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(
            window, &QQuickWindow::frameSwapped, &app, [] { announce("ready"); }, Qt::SingleShotConnection);
    quitWhenParentIsDone();
    return app.exec();
}

// serverURL empty: no token (onboarding). Otherwise connected to that server.
// waitForCatalogue: announce only once the whole catalogue is loaded and drawn.
int runApplication(int argc, char **argv, const QString &serverURL, bool waitForCatalogue)
{
    QGuiApplication app(argc, argv);
    prepareQuick();
    UiHarness harness;
    if (!serverURL.isEmpty()) {
        harness.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
        harness.preferences.values.insert(
                SettingsKey, encodeSettings(AppSettings{serverURL, QString(), QStringLiteral("mona-dev")}));
    }
    harness.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, harness);
    if (!window)
        return 1;
    AppState &state = *harness.state;
    const auto catalogueDrawn = [&] { return !state.isLoadingRepositories() && !state.repositories().isEmpty(); };
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        static bool announced = false;
        if (announced)
            return;
        if (!waitForCatalogue || catalogueDrawn()) {
            announced = true;
            if (waitForCatalogue)
                announce(("loaded " + std::to_string(state.repositories().size())).c_str());
            announce("ready");
        }
    });
    // A frame after the catalogue has arrived, drawn with it.
    QObject::connect(
            &state, &AppState::isLoadingRepositoriesChanged, window, [window] { window->update(); },
            Qt::QueuedConnection);
    quitWhenParentIsDone();
    return app.exec();
}

// --- Parent side ------------------------------------------------------------------------

struct Child
{
    pid_t pid = -1;
    int out = -1; // its standard output
    int in = -1; // its standard input; closing it ends the child

    std::vector<std::string> lines; // what it printed so far

    // Blocks until the child prints `word` on a line; false when it ended first.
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
        int status = 0;
        if (pid > 0)
            ::waitpid(pid, &status, 0);
        if (out >= 0)
            ::close(out);
        pid = -1;
        in = out = -1;
    }
};

Child spawnSelf(const std::vector<std::string> &arguments)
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
    std::vector<char *> argv{selfPath.data()};
    std::vector<std::string> copies = arguments;
    for (std::string &argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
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

// A test GitHub server with `repositories` repositories in a process of its own.
class ServerProcess
{
public:
    explicit ServerProcess(int repositories)
    {
        const std::string server = TALVORA_TESTSERVER;
        int fromServer[2];
        if (::pipe(fromServer) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fromServer[0]);
        posix_spawn_file_actions_addclose(&actions, fromServer[1]);
        std::string count = std::to_string(repositories);
        std::vector<char *> argv{const_cast<char *>(server.c_str()), const_cast<char *>("--repos"), count.data(),
                                 nullptr};
        if (posix_spawn(&m_pid, server.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fromServer[1]);
        char c = 0;
        while (m_pid > 0 && ::read(fromServer[0], &c, 1) == 1 && c != '\n')
            m_url += c;
        ::close(fromServer[0]);
    }
    ~ServerProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    [[nodiscard]] const std::string &url() const { return m_url; }

private:
    pid_t m_pid = -1;
    std::string m_url;
};

enum class Start { minimalWindow, onboarding, connected };

void StartupToFirstFrame(benchmark::State &bench, Start start)
{
    std::optional<ServerProcess> server;
    std::vector<std::string> arguments{start == Start::minimalWindow ? "--child-minimal" : "--child-app"};
    if (start == Start::connected) {
        server.emplace(60);
        if (server->url().empty()) {
            bench.SkipWithError("the test GitHub server did not start");
            return;
        }
        arguments.push_back(server->url());
    }
    for (auto _ : bench) {
        const auto started = std::chrono::steady_clock::now();
        Child child = spawnSelf(arguments);
        const bool ready = child.waitFor("ready");
        const auto framed = std::chrono::steady_clock::now();
        child.finish();
        if (!ready) {
            bench.SkipWithError("the application did not draw a frame");
            return;
        }
        bench.SetIterationTime(std::chrono::duration<double>(framed - started).count());
    }
}

void ResidentMemory(benchmark::State &bench)
{
    constexpr int repositoryCount = 5000;
    ServerProcess server(repositoryCount);
    if (server.url().empty()) {
        bench.SkipWithError("the test GitHub server did not start");
        return;
    }
    double minimal = 0;
    double application = 0;
    for (auto _ : bench) {
        Child window = spawnSelf({"--child-minimal"});
        if (!window.waitFor("ready")) {
            bench.SkipWithError("the minimal window did not draw a frame");
            return;
        }
        minimal = window.residentMB();
        window.finish();

        Child app = spawnSelf({"--child-catalogue", server.url()});
        if (!app.waitFor("ready") || app.lines.front() != "loaded " + std::to_string(repositoryCount)) {
            bench.SkipWithError("the application did not load the whole catalogue");
            return;
        }
        application = app.residentMB();
        app.finish();
    }
    bench.counters["minimal_MB"] = minimal;
    bench.counters["app_MB"] = application;
    bench.counters["above_minimal_MB"] = application - minimal;
}

} // namespace

// The minimal Qt Quick Controls window shows what Qt itself costs on this machine.
BENCHMARK_CAPTURE(StartupToFirstFrame, minimal_window, Start::minimalWindow)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
BENCHMARK_CAPTURE(StartupToFirstFrame, onboarding, Start::onboarding)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
BENCHMARK_CAPTURE(StartupToFirstFrame, connected, Start::connected)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
BENCHMARK(ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    selfPath = ::realpath("/proc/self/exe", nullptr);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The children share one private runtime directory when the session has none.
    std::string runtime = "/tmp/bench_startup-XXXXXX";
    const bool ownRuntime = !std::getenv("XDG_RUNTIME_DIR") && ::mkdtemp(runtime.data());
    if (ownRuntime)
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (argc >= 2 && std::strcmp(argv[1], "--child-minimal") == 0)
        return runMinimalWindow(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--child-app") == 0)
        return runApplication(argc, argv, argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString(), false);
    if (argc >= 3 && std::strcmp(argv[1], "--child-catalogue") == 0)
        return runApplication(argc, argv, QString::fromLocal8Bit(argv[2]), true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ownRuntime)
        std::filesystem::remove_all(runtime);
    return 0;
}
