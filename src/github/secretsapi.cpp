// Environments, public keys and secrets.

#include "github/githubclient.h"

#include "crypto/sealedbox.h"
#include "model/jsonread.h"

#include <span>

namespace talvora {

using namespace Qt::StringLiterals;

QCoro::Task<> GitHubClient::ensureEnvironment(QString repository, QString environment) const
{
    const GitHubClient self = *this;
    const QUrl url = self.makeURL(repositoryPath(repository) << u"environments"_s << environment);
    bool missing = false;
    try {
        co_await self.send("GET"_ba, url);
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
        missing = true;
    }
    if (missing)
        co_await self.send("PUT"_ba, url, nlohmann::json::object());
}

QCoro::Task<RepositoryPublicKey> GitHubClient::fetchPublicKey(QString repository, SecretTarget target,
                                                              QString environment) const
{
    const GitHubClient self = *this;
    co_return co_await self.getJSON<RepositoryPublicKey>(
            self.makeURL(secretsPath(repository, target, environment) << u"public-key"_s));
}

QByteArray GitHubClient::sealedValue(const QString &value, const RepositoryPublicKey &key)
{
    // Strict base64: standard alphabet, "=" padding, nothing else. Qt's strict
    // mode still accepts a missing padding, hence the length check.
    const QByteArray keyText = key.key.toUtf8();
    const auto decoded = QByteArray::fromBase64Encoding(
            keyText, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || keyText.size() % 4 != 0)
        throw SealedBoxError(SealedBoxError::Code::invalidPublicKey);

    const QByteArray plain = value.toUtf8();
    const std::vector<std::uint8_t> sealed =
            SealedBox::seal(std::span(reinterpret_cast<const std::uint8_t *>(plain.constData()), size_t(plain.size())),
                            std::span(reinterpret_cast<const std::uint8_t *>(decoded.decoded.constData()),
                                      size_t(decoded.decoded.size())));
    return QByteArray(reinterpret_cast<const char *>(sealed.data()), qsizetype(sealed.size())).toBase64();
}

QCoro::Task<bool> GitHubClient::putSecret(QString repository, SecretTarget target, QString environment,
                                          QString secretName, QString value, RepositoryPublicKey key) const
{
    const GitHubClient self = *this;
    const QByteArray encrypted = sealedValue(value, key);

    const QUrl url = self.makeURL(secretsPath(repository, target, environment) << secretName);
    nlohmann::json body = nlohmann::json::object();
    body["encrypted_value"] = encrypted.toStdString();
    body["key_id"] = jsonread::toStd(key.keyID);
    const GitHubResponse response = co_await self.send("PUT"_ba, url, std::move(body));
    co_return response.statusCode != 201;
}

QCoro::Task<bool> GitHubClient::deleteSecret(QString repository, SecretTarget target, QString environment,
                                             QString secretName) const
{
    const GitHubClient self = *this;
    const QUrl url = self.makeURL(secretsPath(repository, target, environment) << secretName);
    try {
        co_await self.send("DELETE"_ba, url);
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
        co_return false;
    }
    co_return true;
}

} // namespace talvora
