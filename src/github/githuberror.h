#pragma once

// Errors raised by the REST client. Each carries the Spanish text a screen or a
// progress line shows; that text, never a code, is what the user sees.

#include "model/error.h"

#include <QNetworkReply>
#include <QString>

namespace talvora {

// A request that ended without success: an HTTP status outside 200-299, or an
// error raised locally (status 0).
class GitHubError : public Error
{
public:
    GitHubError(int statusCode, QString message);

    // 0 when there was no HTTP answer or the error was raised locally.
    [[nodiscard]] int statusCode() const noexcept { return m_statusCode; }
    // The "message" of the error body, the reason phrase of the status, or a local text.
    [[nodiscard]] const QString &message() const noexcept { return m_message; }

    // The user-facing text for a status and message.
    [[nodiscard]] static QString describe(int statusCode, const QString &message);

protected:
    // For kinds of failed answers with a text of their own.
    GitHubError(int statusCode, QString message, QString description);

private:
    int m_statusCode;
    QString m_message;
};

// A refusal because the organization asks for single sign-on (GitHub sends
// `X-GitHub-SSO: required; url=…`): the token must be authorized for it, which
// no permission of the token mends. Shows GitHub's own message and the
// address where the token is authorized.
class SingleSignOnError : public GitHubError
{
public:
    // `header` is the X-GitHub-SSO value as received.
    SingleSignOnError(int statusCode, QString message, const QByteArray &header);

    // Where the token is authorized; empty when GitHub sent none.
    [[nodiscard]] const QString &authorizationURL() const noexcept { return m_url; }

    // The url= part of an X-GitHub-SSO value; empty without one.
    [[nodiscard]] static QString urlOf(const QByteArray &header);

private:
    QString m_url;
};

// A Pages branch that could not be created because neither "main" nor the
// default branch has a commit.
class MissingBaseBranchError : public Error
{
public:
    MissingBaseBranchError(QString branch, QString base);

    [[nodiscard]] const QString &branch() const noexcept { return m_branch; }
    [[nodiscard]] const QString &base() const noexcept { return m_base; }

private:
    QString m_branch;
    QString m_base;
};

// A server-side merge refused because the branches conflict (409).
class MergeConflictError : public Error
{
public:
    MergeConflictError(QString base, QString head);

    [[nodiscard]] const QString &base() const noexcept { return m_base; }
    [[nodiscard]] const QString &head() const noexcept { return m_head; }

private:
    QString m_base;
    QString m_head;
};

// No usable HTTP answer: no connection, refused, time-out, TLS or host failure.
// The user reads a Spanish text for the kind of failure; the network layer's
// own text (English, naming its internals) is kept as the detail.
class TransportError : public Error
{
public:
    TransportError(QNetworkReply::NetworkError code, QString detail);

    [[nodiscard]] QNetworkReply::NetworkError code() const noexcept { return m_code; }
    [[nodiscard]] const QString &detail() const noexcept { return m_detail; }

    // The user-facing text for a network error code.
    [[nodiscard]] static QString describe(QNetworkReply::NetworkError code);

private:
    QNetworkReply::NetworkError m_code;
    QString m_detail;
};

// The standard reason phrase of an HTTP status, lower-case English; a phrase
// for the status class when the code is not a common one.
[[nodiscard]] QString httpReasonPhrase(int statusCode);

} // namespace talvora
