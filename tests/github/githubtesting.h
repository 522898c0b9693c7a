#pragma once

// Shared pieces of the REST client tests: reading what a task threw, and a
// client for the test server.

#include "github/githubclient.h"
#include "model/error.h"
#include "support/taskrun.h"
#include "support/testgithubserver.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace talvora::test {

[[nodiscard]] inline QString errorText(const std::exception_ptr &error)
{
    return error ? describeError(error) : QString();
}

// A copy of the thrown error when it is an E.
template<typename E>
[[nodiscard]] std::optional<E> errorAs(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

[[nodiscard]] inline QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

[[nodiscard]] inline GitHubClient clientFor(const TestGitHubServer &server, QNetworkAccessManager *network,
                                            std::chrono::milliseconds timeout = GitHubClient::defaultTransferTimeout)
{
    return GitHubClient(QUrl(qs(server.baseURL())), qs(server.token()), network, timeout);
}

} // namespace talvora::test
