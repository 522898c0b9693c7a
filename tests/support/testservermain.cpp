// Runs the test GitHub server with realistic data until interrupted, for screenshots and
// manual runs against the application.
//
//   talvora_testserver [--port N] [--repos N] [--token TOKEN] [--latency MS]
//   talvora_testserver --demo [--port N] [--latency MS]
//
// Prints the base address on the first line of standard output once it is listening.
// --demo serves the demo catalogue under the Enterprise API path with the demo token, and
// then prints one line per secret it stores (name and repository, never the value).

#include "democatalogue.h"
#include "testgithubserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using talvora::test::PagesState;
using talvora::test::SecretDestination;
using talvora::test::TestGitHubServer;

namespace {

void usage()
{
    std::cerr << "usage: talvora_testserver [--port N] [--repos N] [--token TOKEN] [--latency MS]\n"
                 "       talvora_testserver --demo [--port N] [--latency MS]\n";
}

void populate(TestGitHubServer &server, int repositoryCount)
{
    server.addRepository(server.userLogin() + "/talvora-demo", {.description = "Demo repository with everything set"});
    const std::string demo = server.userLogin() + "/talvora-demo";
    server.addBranch(demo, "gh-pages");
    server.addBranch(demo, "feature/login");
    server.addBranch(demo, "release/1.0");
    server.addBranches(demo, 12);
    server.setPages(demo, PagesState{"legacy", std::string("gh-pages"), "/", std::nullopt, {}});
    server.addEnvironment(demo, "production");
    server.addEnvironment(demo, "staging env");
    server.setSecret(demo, SecretDestination::Actions, "API_TOKEN", "demo-value");
    server.setSecret(demo, SecretDestination::Environment, "DEPLOY_KEY", "demo-value", "production");

    const auto names = server.addRepositories(repositoryCount);
    for (std::size_t i = 0; i < names.size(); i += 7) {
        server.addBranch(names[i], "develop");
        server.addBranch(names[i], "feature/search");
    }
    for (std::size_t i = 2; i < names.size(); i += 11)
        server.setPages(names[i], PagesState{"workflow", std::nullopt, "/", std::nullopt, {}});
}

} // namespace

int main(int argc, char **argv)
{
    int port = 0;
    int repositories = 60;
    int latency = 0;
    std::string token;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue)
            port = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--repos") == 0 && hasValue)
            repositories = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--token") == 0 && hasValue)
            token = argv[++i];
        else if (std::strcmp(argv[i], "--demo") == 0)
            demo = true;
        else if (std::strcmp(argv[i], "--latency") == 0 && hasValue)
            latency = std::atoi(argv[++i]);
        else {
            usage();
            return 2;
        }
    }

    // Block the stop signals before any server thread exists, then wait for one of them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (demo && !token.empty()) {
        usage();
        return 2;
    }

    TestGitHubServer server;
    if (!token.empty())
        server.setToken(token);
    server.setLatency(std::chrono::milliseconds(latency));
    if (demo) {
        talvora::test::demo::populate(server);
        server.setSecretObserver([](const talvora::test::AppliedSecret &secret) {
            std::cout << talvora::test::demo::describe(secret) << std::endl;
        });
    } else {
        populate(server, repositories);
    }
    try {
        server.start(port);
    } catch (const std::exception &e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    std::cout << server.baseURL() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
