#pragma once

// Every way the test GitHub server can fail one request, with the Spanish text
// the user must then read. Shared by the fault tests of the apply run, the
// catalogue and the repository settings screen.

#include "support/testgithubserver.h"

#include <QString>
#include <QtTest>

#include <chrono>
#include <string>

namespace talvora::testing {

enum class Fault {
    ServerErrorJson, // 500 with GitHub's {"message": …}
    ServerErrorBare, // 500 with an empty body
    ServerErrorHtml, // 503 with an HTML page, as a proxy answers
    UnauthorizedJson,
    UnauthorizedBare,
    ForbiddenJson,
    ForbiddenBare,
    NotFoundJson,
    NotFoundBare,
    UnprocessableJson,
    UnprocessableBare,
    MalformedSuccess, // 200 with a body that is not JSON
    WrongShapeSuccess, // 200 with JSON that lacks what the record needs
    Dropped, // connection closed without an answer
    Truncated, // answer cut off after its first bytes
    TimedOut, // no answer within the transfer time-out
};

// The transfer time-out the fault tests give the clients, and how long a
// request that must time out is held back (well past it, but short).
inline constexpr std::chrono::milliseconds faultTimeout{1000};
inline constexpr std::chrono::milliseconds faultHold{4000};

inline const char *faultName(Fault fault)
{
    switch (fault) {
    case Fault::ServerErrorJson: return "500 json";
    case Fault::ServerErrorBare: return "500 empty";
    case Fault::ServerErrorHtml: return "503 html";
    case Fault::UnauthorizedJson: return "401 json";
    case Fault::UnauthorizedBare: return "401 empty";
    case Fault::ForbiddenJson: return "403 json";
    case Fault::ForbiddenBare: return "403 empty";
    case Fault::NotFoundJson: return "404 json";
    case Fault::NotFoundBare: return "404 empty";
    case Fault::UnprocessableJson: return "422 json";
    case Fault::UnprocessableBare: return "422 empty";
    case Fault::MalformedSuccess: return "200 not json";
    case Fault::WrongShapeSuccess: return "200 wrong shape";
    case Fault::Dropped: return "dropped";
    case Fault::Truncated: return "truncated";
    case Fault::TimedOut: return "timed out";
    }
    return "?";
}

// Makes every request of `method` on `path` (a glob) fail as `fault` says.
inline void injectFault(test::TestGitHubServer &server, const std::string &method, const std::string &path, Fault fault)
{
    switch (fault) {
    case Fault::ServerErrorJson: server.injectStatus(method, path, 500); break;
    case Fault::ServerErrorBare: server.injectStatus(method, path, 500, std::string()); break;
    case Fault::ServerErrorHtml: server.injectMalformed(method, path, 503); break;
    case Fault::UnauthorizedJson: server.injectStatus(method, path, 401); break;
    case Fault::UnauthorizedBare: server.injectStatus(method, path, 401, std::string()); break;
    case Fault::ForbiddenJson:
        server.injectStatus(method, path, 403,
                            std::string(R"({"message":"Resource not accessible by personal access token"})"));
        break;
    case Fault::ForbiddenBare: server.injectStatus(method, path, 403, std::string()); break;
    case Fault::NotFoundJson: server.injectStatus(method, path, 404); break;
    case Fault::NotFoundBare: server.injectStatus(method, path, 404, std::string()); break;
    case Fault::UnprocessableJson:
        server.injectStatus(method, path, 422, std::string(R"({"message":"Validation Failed","errors":[]})"));
        break;
    case Fault::UnprocessableBare: server.injectStatus(method, path, 422, std::string()); break;
    case Fault::MalformedSuccess: server.injectMalformed(method, path, 200); break;
    case Fault::WrongShapeSuccess: server.injectStatus(method, path, 200, std::string(R"({"id":1})")); break;
    // Qt sends a request again once by itself when a connection closes before
    // any answer: every attempt is dropped.
    case Fault::Dropped: server.injectDrop(method, path, -1); break;
    case Fault::Truncated: server.injectTruncated(method, path); break;
    case Fault::TimedOut: server.injectDelay(method, path, faultHold); break;
    }
}

// What the user reads for the fault. `shapeComplaint` says what the record
// decoded from a 200 finds wrong in {"id":1} (WrongShapeSuccess).
inline QString faultText(Fault fault, const QString &shapeComplaint = QString())
{
    switch (fault) {
    case Fault::ServerErrorJson: return QStringLiteral("GitHub respondió 500: Internal Server Error");
    case Fault::ServerErrorBare: return QStringLiteral("GitHub respondió 500: internal server error");
    case Fault::ServerErrorHtml: return QStringLiteral("GitHub respondió 503: service unavailable");
    case Fault::UnauthorizedJson:
    case Fault::UnauthorizedBare: return QStringLiteral("Token inválido o caducado (401).");
    case Fault::ForbiddenJson:
        return QStringLiteral("Permiso denegado (403): Resource not accessible by personal access token. Revisa "
                              "los permisos del token.");
    case Fault::ForbiddenBare:
        return QStringLiteral("Permiso denegado (403): forbidden. Revisa los permisos del token.");
    case Fault::NotFoundJson:
    case Fault::NotFoundBare:
        return QStringLiteral("No encontrado (404). Comprueba el repositorio y que el token tenga acceso a él.");
    case Fault::UnprocessableJson: return QStringLiteral("GitHub respondió 422: Validation Failed");
    case Fault::UnprocessableBare: return QStringLiteral("GitHub respondió 422: unprocessable entity");
    case Fault::MalformedSuccess:
        return QStringLiteral("Los datos no tienen el formato esperado: JSON no válido en la posición 1.");
    case Fault::WrongShapeSuccess:
        return QStringLiteral("Los datos no tienen el formato esperado: %1.").arg(shapeComplaint);
    case Fault::Dropped:
    case Fault::Truncated:
        return QStringLiteral("Se perdió la conexión con el servidor antes de recibir su respuesta.");
    case Fault::TimedOut: return QStringLiteral("El servidor no respondió a tiempo.");
    }
    return {};
}

inline constexpr Fault allFaults[] = {
        Fault::ServerErrorJson,   Fault::ServerErrorBare,   Fault::ServerErrorHtml,   Fault::UnauthorizedJson,
        Fault::UnauthorizedBare,  Fault::ForbiddenJson,     Fault::ForbiddenBare,     Fault::NotFoundJson,
        Fault::NotFoundBare,      Fault::UnprocessableJson, Fault::UnprocessableBare, Fault::MalformedSuccess,
        Fault::WrongShapeSuccess, Fault::Dropped,           Fault::Truncated,         Fault::TimedOut,
};

} // namespace talvora::testing

Q_DECLARE_METATYPE(talvora::testing::Fault)
