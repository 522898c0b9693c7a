#include "model/device.h"

namespace talvora::device {

Texts textsFor(Kind kind)
{
    switch (kind) {
    case Kind::phone:
        return {
                QStringLiteral("El token se guarda en el Llavero del iPhone y solo se envía a GitHub."),
                QStringLiteral("Los valores se guardan en el Llavero de este iPhone y se cifran con la clave pública "
                               "de cada repositorio antes de enviarse."),
                QStringLiteral("Los valores se guardan en el Llavero de este iPhone y se cifran con la clave pública "
                               "de la organización antes de enviarse."),
                QStringLiteral("Se borrará el preset y sus valores guardados en este iPhone. Lo ya aplicado en GitHub "
                               "no se modifica."),
                QStringLiteral("Se borrará el token del Llavero. Tus presets se conservan."),
                QString(),
        };
    case Kind::desktop: break;
    }
    return {
            QStringLiteral("El token se guarda en el llavero del sistema y solo se envía a GitHub."),
            QStringLiteral("Los valores se guardan en el llavero del sistema y se cifran con la clave pública de cada "
                           "repositorio antes de enviarse."),
            QStringLiteral("Los valores se guardan en el llavero del sistema y se cifran con la clave pública de la "
                           "organización antes de enviarse."),
            QStringLiteral("Se borrará el preset y sus valores guardados en este equipo. Lo ya aplicado en GitHub no "
                           "se modifica."),
            QStringLiteral("Se borrará el token del llavero del sistema. Tus presets se conservan."),
            QStringLiteral("Abre una sesión de escritorio con el llavero desbloqueado, o inicia Talvora con "
                           "scripts/run, que usa un llavero temporal."),
    };
}

const Texts &texts()
{
    static const Texts value = textsFor(current);
    return value;
}

QByteArray userAgentFor(const QByteArray &platform, const QByteArray &version)
{
    QByteArray agent = "Talvora-" + platform;
    if (!version.isEmpty())
        agent += '/' + version;
    return agent;
}

const QByteArray &userAgent()
{
#if defined(Q_OS_IOS)
    // The phone build's established name, without a version.
    static const QByteArray value = userAgentFor("iOS", {});
#else
#if defined(Q_OS_LINUX)
    const QByteArray platform = "Linux";
#elif defined(Q_OS_MACOS)
    const QByteArray platform = "macOS";
#elif defined(Q_OS_WIN)
    const QByteArray platform = "Windows";
#elif defined(Q_OS_FREEBSD)
    const QByteArray platform = "FreeBSD";
#else
    const QByteArray platform = "Unix";
#endif
    static const QByteArray value = userAgentFor(platform, TALVORA_VERSION);
#endif
    return value;
}

} // namespace talvora::device
