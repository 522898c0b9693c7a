#include "github/githuberror.h"

namespace talvora {

using namespace Qt::StringLiterals;

GitHubError::GitHubError(int statusCode, QString message)
    : Error(describe(statusCode, message)),
      m_statusCode(statusCode),
      m_message(std::move(message))
{ }

GitHubError::GitHubError(int statusCode, QString message, QString description)
    : Error(std::move(description)),
      m_statusCode(statusCode),
      m_message(std::move(message))
{ }

QString GitHubError::describe(int statusCode, const QString &message)
{
    switch (statusCode) {
    case 404:
        return QStringLiteral("No encontrado (404). Comprueba el repositorio y que el token tenga "
                              "acceso a él.");
    case 403: {
        // GitHub's message may end a sentence of its own: one period between them.
        const QString said = message.endsWith(u'.') ? message.chopped(1) : message;
        return u"Permiso denegado (403): "_s + said + u". Revisa los permisos del token."_s;
    }
    case 401: return u"Token inválido o caducado (401)."_s;
    default: return u"GitHub respondió "_s + QString::number(statusCode) + u": "_s + message;
    }
}

namespace {

QString singleSignOnText(const QString &message, const QString &url)
{
    const QString said = message.endsWith(u'.') ? message : message + u'.';
    if (url.isEmpty())
        return said + u" La organización pide autorizar el token para su inicio de sesión único (SSO)."_s;
    return said + u" Autoriza el token para el inicio de sesión único (SSO) de la organización en "_s + url + u'.';
}

} // namespace

SingleSignOnError::SingleSignOnError(int statusCode, QString message, const QByteArray &header)
    : GitHubError(statusCode, message, singleSignOnText(message, urlOf(header))),
      m_url(urlOf(header))
{ }

QString SingleSignOnError::urlOf(const QByteArray &header)
{
    for (const QByteArray &part : header.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith("url="))
            return QString::fromUtf8(item.mid(4));
    }
    return {};
}

MissingBaseBranchError::MissingBaseBranchError(QString branch, QString base)
    : Error(u"La rama "_s + branch + u" no existe y no se puede crear: la rama "_s + base + u" no tiene commits."_s),
      m_branch(std::move(branch)),
      m_base(std::move(base))
{ }

MergeConflictError::MergeConflictError(QString base, QString head)
    : Error(u"No se puede hacer el pull: «"_s + head + u"» tiene cambios en conflicto con «"_s + base
            + QStringLiteral("». No se ha modificado nada; resuelve los conflictos en local y "
                             "vuelve a intentarlo.")),
      m_base(std::move(base)),
      m_head(std::move(head))
{ }

TransportError::TransportError(QNetworkReply::NetworkError code, QString detail)
    : Error(describe(code)),
      m_code(code),
      m_detail(std::move(detail))
{ }

QString TransportError::describe(QNetworkReply::NetworkError code)
{
    switch (code) {
    // The client's transfer time-out aborts the request, which the network
    // layer reports as cancelled; nothing else cancels a request in flight.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError: return u"El servidor no respondió a tiempo."_s;
    case QNetworkReply::RemoteHostClosedError:
        return u"Se perdió la conexión con el servidor antes de recibir su respuesta."_s;
    case QNetworkReply::ConnectionRefusedError: return u"El servidor rechazó la conexión."_s;
    case QNetworkReply::HostNotFoundError: return u"No se encontró el servidor. Comprueba la dirección."_s;
    case QNetworkReply::SslHandshakeFailedError: return u"No se pudo establecer una conexión segura con el servidor."_s;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return u"No hay conexión a la red."_s;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError: return u"No se pudo conectar a través del proxy."_s;
    default: break;
    }
    return u"No se pudo comunicar con el servidor."_s;
}

QString httpReasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 300: return u"multiple choices"_s;
    case 301: return u"moved permanently"_s;
    case 302: return u"found"_s;
    case 303: return u"see other"_s;
    case 304: return u"not modified"_s;
    case 307: return u"temporary redirect"_s;
    case 308: return u"permanent redirect"_s;
    case 400: return u"bad request"_s;
    case 401: return u"unauthorized"_s;
    case 402: return u"payment required"_s;
    case 403: return u"forbidden"_s;
    case 404: return u"not found"_s;
    case 405: return u"method not allowed"_s;
    case 406: return u"not acceptable"_s;
    case 408: return u"request timed out"_s;
    case 409: return u"conflict"_s;
    case 410: return u"gone"_s;
    case 411: return u"length required"_s;
    case 412: return u"precondition failed"_s;
    case 413: return u"request too large"_s;
    case 414: return u"requested URL too long"_s;
    case 415: return u"unsupported media type"_s;
    case 422: return u"unprocessable entity"_s;
    case 423: return u"locked"_s;
    case 428: return u"precondition required"_s;
    case 429: return u"too many requests"_s;
    case 451: return u"unavailable for legal reasons"_s;
    case 500: return u"internal server error"_s;
    case 501: return u"unimplemented"_s;
    case 502: return u"bad gateway"_s;
    case 503: return u"service unavailable"_s;
    case 504: return u"gateway timed out"_s;
    case 505: return u"HTTP version not supported"_s;
    default: break;
    }
    if (statusCode >= 100 && statusCode < 200)
        return u"informational"_s;
    if (statusCode >= 200 && statusCode < 300)
        return u"success"_s;
    if (statusCode >= 300 && statusCode < 400)
        return u"redirected"_s;
    if (statusCode >= 400 && statusCode < 500)
        return u"client error"_s;
    if (statusCode >= 500 && statusCode < 600)
        return u"server error"_s;
    return u"server error"_s;
}

} // namespace talvora
