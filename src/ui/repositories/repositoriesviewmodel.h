#pragma once

#include "ui/repositories/repositorycatalogue.h"

namespace talvora {

// The repository browser (second tab): searching the catalogue, opening a
// listed or a typed repository, and the settings sheet.
class RepositoriesViewModel : public talvora::RepositoryCatalogueViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
public:
    using RepositoryCatalogueViewModel::RepositoryCatalogueViewModel;

    [[nodiscard]] bool showSettings() const noexcept { return m_showSettings; }
    void setShowSettings(bool show);

    [[nodiscard]] QString candidateTitle() const override;
    [[nodiscard]] QString candidateFooter() const override;

Q_SIGNALS:
    void showSettingsChanged();

private:
    bool m_showSettings = false;
};

} // namespace talvora
