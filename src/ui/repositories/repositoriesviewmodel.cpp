/*
 * Keeps the flag for the settings sheet and words the offer to open a typed repository.
 */
#include "repositoriesviewmodel.h"

namespace talvora {

void RepositoriesViewModel::setShowSettings(bool show)
{
    if (m_showSettings == show)
        return;
    m_showSettings = show;
    Q_EMIT showSettingsChanged();
}

QString RepositoriesViewModel::candidateTitle() const
{
    // Without a candidate the title is empty, rather than a phrase with nothing between its
    // quotes.
    const std::optional<QString> candidate = manualCandidate();
    return candidate ? QStringLiteral("Abrir «") + *candidate + QStringLiteral("»") : QString();
}

QString RepositoriesViewModel::candidateFooter() const
{
    return QStringLiteral("El repositorio no está en la lista, pero puedes abrirlo si el token tiene acceso.");
}

} // namespace talvora
