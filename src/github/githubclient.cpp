#include "github/githubclient.h"

#include "github/logging.h"

#include "model/device.h"
#include "model/jsonread.h"
#include "model/serveraddress.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimeZone>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

namespace talvora {

Q_LOGGING_CATEGORY(lcHttp, "talvora.http", QtWarningMsg)

using namespace Qt::StringLiterals;

namespace {

// Characters a path segment keeps as they are besides letters, digits and
// "-._~" (which QUrl::toPercentEncoding never encodes). "/" is not among them.
const QByteArray segmentKeep = "!$&'()*+,:=@"_ba;

// Holds a reply for the duration of one request and hands it to the event
// loop for deletion; the manager may already have deleted it on shutdown.
class ReplyHolder
{
public:
    explicit ReplyHolder(QNetworkReply *reply) : m_reply(reply) { }
    ~ReplyHolder()
    {
        if (m_reply)
            m_reply->deleteLater();
    }
    ReplyHolder(const ReplyHolder &) = delete;
    ReplyHolder &operator=(const ReplyHolder &) = delete;

    [[nodiscard]] QNetworkReply *get() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

QString errorMessage(int statusCode, const QByteArray &body)
{
    // Any body GitHub did not shape as {"message": "..."} falls back to the
    // reason phrase; the parse failure itself is not the user's business.
    const nlohmann::json document = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (document.is_object()) {
        const auto member = document.find("message");
        if (member != document.end() && member->is_string())
            return jsonread::toQString(member->get_ref<const std::string &>());
    }
    return httpReasonPhrase(statusCode);
}

std::optional<ApiQuota> quotaOf(const QNetworkReply &reply)
{
    bool limitOK = false, remainingOK = false, resetOK = false;
    const int limit = reply.rawHeader("x-ratelimit-limit").trimmed().toInt(&limitOK);
    const int remaining = reply.rawHeader("x-ratelimit-remaining").trimmed().toInt(&remainingOK);
    const qint64 reset = reply.rawHeader("x-ratelimit-reset").trimmed().toLongLong(&resetOK);
    if (!limitOK || !remainingOK || !resetOK || limit < 0 || remaining < 0 || reset < 0)
        return std::nullopt;
    return ApiQuota{limit, remaining, QDateTime::fromSecsSinceEpoch(reset, Qt::UTC)};
}

// "retry-after" in seconds; the date form is not used by the REST API.
std::optional<std::chrono::seconds> retryAfterOf(const QNetworkReply &reply)
{
    if (!reply.hasRawHeader("retry-after"))
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = reply.rawHeader("retry-after").trimmed().toLongLong(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

// GitHub answers both of its rate limits with 403 or 429. A 429 is always
// one; a 403 is one only when it says so, and is a permission error otherwise.
bool isRateLimit(int statusCode, const QString &message, const std::optional<std::chrono::seconds> &retryAfter,
                 const std::optional<ApiQuota> &quota)
{
    if (statusCode == 429)
        return true;
    if (statusCode != 403)
        return false;
    return retryAfter || (quota && quota->remaining == 0) || message.contains(u"rate limit"_s, Qt::CaseInsensitive);
}

// Errors the network layer raises for something other than an HTTP status.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    // A redirect that the policy refused still has the redirect's own answer.
    if (error == QNetworkReply::InsecureRedirectError)
        return false;
    return error < QNetworkReply::ContentAccessDenied; // network and proxy layer
}

} // namespace

GitHubClient::GitHubClient(QUrl baseURL, QString token, QNetworkAccessManager *network,
                           std::chrono::milliseconds transferTimeout)
    : m_baseURL(std::move(baseURL)),
      m_token(std::move(token)),
      m_network(network),
      m_transferTimeout(transferTimeout)
{ }

GitHubClient GitHubClient::withGate(std::shared_ptr<RequestGate> gate) const
{
    GitHubClient copy = *this;
    copy.m_gate = std::move(gate);
    return copy;
}

QUrl GitHubClient::makeURL(const QStringList &segments, const QueryItems &query) const
{
    QByteArray path;
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw GitHubError(0, u"«"_s + segment + u"» no es un nombre válido."_s);
        path += '/';
        path += QUrl::toPercentEncoding(segment, segmentKeep);
    }

    QByteArray base = m_baseURL.toEncoded();
    if (base.endsWith('/'))
        base.chop(1);

    QUrl url = QUrl::fromEncoded(base + path, QUrl::StrictMode);
    if (!query.isEmpty()) {
        QUrlQuery items;
        items.setQueryItems(query);
        url.setQuery(items);
    }
    return url;
}

QStringList GitHubClient::repositoryPath(QStringView repository)
{
    QStringList segments{u"repos"_s};
    qsizetype start = 0;
    while (start < repository.size() && repository.at(start) == u'/')
        ++start;
    if (start == repository.size())
        return segments;
    const qsizetype slash = repository.indexOf(u'/', start);
    if (slash < 0) {
        segments.append(repository.mid(start).toString());
        return segments;
    }
    segments.append(repository.mid(start, slash - start).toString());
    const QStringView name = repository.mid(slash + 1);
    if (!name.isEmpty())
        segments.append(name.toString());
    return segments;
}

QStringList GitHubClient::secretsPath(QStringView repository, SecretTarget target, const QString &environment)
{
    QStringList segments = repositoryPath(repository);
    switch (target) {
    case SecretTarget::actions: segments << u"actions"_s; break;
    case SecretTarget::dependabot: segments << u"dependabot"_s; break;
    case SecretTarget::codespaces: segments << u"codespaces"_s; break;
    case SecretTarget::environment:
        if (environment.trimmed().isEmpty())
            throw GitHubError(0, blankEnvironmentMessage);
        segments << u"environments"_s << environment;
        break;
    // Organization secrets have paths of their own (organizationSecretsPath):
    // no repository path leads to them.
    case SecretTarget::organization: throw GitHubError(0, organizationPathMessage);
    }
    segments << u"secrets"_s;
    return segments;
}

QCoro::Task<GitHubResponse> GitHubClient::send(QByteArray method, QUrl url, std::optional<nlohmann::json> body) const
{
    // Only HTTP(S): the network manager would also read and write local files.
    const QString scheme = url.scheme();
    if (scheme != u"https"_s && scheme != u"http"_s)
        throw GitHubError(0, invalidServerMessage);

    // Copied before the first suspension: the task may outlive the object it was called on.
    const GitHubClient self = *this;

    QNetworkRequest request(url);
    request.setTransferTimeout(int(self.m_transferTimeout.count()));
    // The token must reach only the configured API origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setRawHeader("Authorization", "Bearer " + self.m_token.toUtf8());
    request.setRawHeader("X-GitHub-Api-Version", "2022-11-28");
    request.setRawHeader("User-Agent", device::userAgent());
    // Conditional GET: a 304 hands back the body kept with the ETag.
    std::optional<ETagCache::Entry> kept;
    const bool conditional = self.m_etags && method == "GET" && !body;
    const QByteArray cacheKey = conditional ? url.toEncoded() : QByteArray();
    if (conditional) {
        kept = self.m_etags->find(cacheKey);
        if (kept)
            request.setRawHeader("If-None-Match", kept->etag);
    }
    QByteArray bytes;
    if (body) {
        bytes = QByteArray::fromStdString(body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    }

    // A rate-limited request goes out again exactly as it was, after the gate's wait.
    for (int attempt = 1;; ++attempt) {
        if (self.m_gate)
            co_await self.m_gate->beforeSend();

        QElapsedTimer elapsed;
        elapsed.start();
        QNetworkReply *started = nullptr;
        if (body)
            started = self.m_network->sendCustomRequest(request, method, bytes);
        else if (method == "GET")
            started = self.m_network->get(request);
        else
            started = self.m_network->sendCustomRequest(request, method);
        const ReplyHolder holder(started);

        co_await holder.get();

        QNetworkReply *reply = holder.get();
        if (!reply)
            throw TransportError(QNetworkReply::OperationCanceledError, u"Operation canceled"_s);

        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The path only: no query, no header, no body.
        qCDebug(lcHttp).nospace().noquote()
                << method << ' ' << url.path() << ' '
                << (status.isValid() ? QString::number(status.toInt())
                                     : u"no answer (error "_s + QString::number(error) + u')')
                << ' ' << elapsed.elapsed() << " ms";
        if (isTransportFailure(error))
            throw TransportError(error, reply->errorString());

        if (!status.isValid()) {
            if (error != QNetworkReply::NoError)
                throw TransportError(error, reply->errorString());
            throw GitHubError(0, u"Respuesta inesperada"_s);
        }

        const std::optional<ApiQuota> quota = quotaOf(*reply);
        if (quota && self.m_quotaObserver)
            self.m_quotaObserver(*quota);

        const int statusCode = status.toInt();
        QByteArray answer = reply->readAll();
        if (statusCode == 304 && kept)
            co_return GitHubResponse{200, std::move(kept->body), true};
        if (statusCode >= 200 && statusCode <= 299) {
            if (conditional) {
                const QByteArray etag = reply->rawHeader("etag");
                if (etag.isEmpty())
                    self.m_etags->remove(cacheKey);
                else
                    self.m_etags->store(cacheKey, etag, answer);
            }
            co_return GitHubResponse{statusCode, std::move(answer)};
        }

        const QString message = errorMessage(statusCode, answer);
        const std::optional<std::chrono::seconds> retryAfter = retryAfterOf(*reply);
        if (!isRateLimit(statusCode, message, retryAfter, quota)) {
            // Only "required" asks for an authorization; "partial-results" comes with listings that succeeded.
            const QByteArray sso = reply->rawHeader("x-github-sso");
            if (sso.trimmed().startsWith("required"))
                throw SingleSignOnError(statusCode, message, sso);
            throw GitHubError(statusCode, message);
        }
        const RateLimitError limited(statusCode, message, retryAfter, quota);
        if (!self.m_gate)
            throw limited;
        self.m_gate->rateLimited(limited, attempt); // throws to give up
    }
}

} // namespace talvora
