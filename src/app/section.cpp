#include "app/section.h"

#include "app/ratelimitpause.h"

#include "model/blanks.h"
#include "model/error.h"

namespace talvora {

ReadScope::ReadScope(GitHubClient &client, const SecretSet &preset, QString repository, RepositoryPreview &result)
    : client(client),
      preset(preset),
      repository(std::move(repository)),
      environment(trimmedBlanks(preset.environment)),
      result(result)
{ }

QCoro::Task<RepositoryDetails> ReadScope::details()
{
    if (!m_details)
        m_details = co_await client.fetchRepositoryDetails(repository);
    // A copy: the task's return would move from the member itself.
    co_return RepositoryDetails(*m_details);
}

ApplyScope::ApplyScope(GitHubClient &client, const SecretSet &preset, QString repository)
    : client(client),
      preset(preset),
      repository(std::move(repository)),
      environment(trimmedBlanks(preset.environment))
{ }

JournalLine::What Section::journalWhat(const UploadResult &line) const
{
    return line.item == UploadResult::Item::variable ? JournalLine::What::variable : JournalLine::What::secret;
}

QCoro::Task<std::optional<CapturedPart>> Section::capture(CaptureScope &) const
{
    co_return std::nullopt;
}

QString currentErrorText()
{
    return describeError(std::current_exception());
}

std::optional<QString> ownFailureText()
{
    try {
        throw;
    } catch (const NotSentError &) {
        return std::nullopt;
    } catch (...) {
        return currentErrorText();
    }
}

QCoro::Task<> applyLineStep(ApplyScope &scope, QUuid line, std::function<QCoro::Task<>()> call)
{
    using Status = UploadResult::Status;
    scope.setLine(line, Status::running());
    std::optional<QString> failure;
    try {
        co_await call();
    } catch (...) {
        failure = currentErrorText();
    }
    scope.setLine(line, failure ? Status::failed(*failure) : Status::updated());
}

} // namespace talvora
