#pragma once

#include "ui/presets/sections/presetsection.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

namespace talvora {

// The organization destination: the organization and kind pickers, the
// exact-mode switch, and reading who would lose access for the apply
// confirmation.
class OrganizationSectionModel : public talvora::PresetSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preset editor")
    Q_PROPERTY(bool isOrganization READ isOrganization NOTIFY changed)
    Q_PROPERTY(QString organization READ organization WRITE setOrganization NOTIFY changed)
    Q_PROPERTY(QStringList organizationOptions READ organizationOptions NOTIFY organizationOptionsChanged)
    Q_PROPERTY(int organizationKind READ organizationKind WRITE setOrganizationKind NOTIFY changed)
    Q_PROPERTY(QVariantList organizationKindOptions READ organizationKindOptions CONSTANT)
    Q_PROPERTY(bool onlyPresetRepositories READ onlyPresetRepositories WRITE setOnlyPresetRepositories NOTIFY changed)
public:
    explicit OrganizationSectionModel(PresetSectionHost &host, QObject *parent = nullptr);

    [[nodiscard]] QString key() const override { return QStringLiteral("organization"); }
    [[nodiscard]] QString view() const override { return QStringLiteral("OrganizationSection.qml"); }
    [[nodiscard]] Placement placement() const override { return Placement::destination; }

    [[nodiscard]] bool isOrganization() const;
    [[nodiscard]] QString organization() const;
    void setOrganization(const QString &login);
    // The user's organizations and the preset's own choice.
    [[nodiscard]] QStringList organizationOptions() const;
    // Index into allOrganizationSecretKinds.
    [[nodiscard]] int organizationKind() const;
    void setOrganizationKind(int index);
    [[nodiscard]] static QVariantList organizationKindOptions();
    [[nodiscard]] bool onlyPresetRepositories() const;
    void setOnlyPresetRepositories(bool on);

    // Exact mode, read for the confirmation: who loses access. The action
    // waits while it runs; once it failed, it applies without removing anyone.
    enum class AccessCheck { none, checking, done, failed };
    [[nodiscard]] AccessCheck accessCheck() const { return m_accessCheck; }
    // Per OrganizationItem::key(), once done.
    [[nodiscard]] const QHash<QString, QList<Repository>> &losingAccess() const { return m_losingAccess; }

    void confirmationOpened() override;
    [[nodiscard]] QString confirmationText() const override;
    [[nodiscard]] QString confirmationPendingText() const override;
    [[nodiscard]] QString confirmationActionText() const override;
    void collectApprovals(ApprovedRemovals &approved) const override;

Q_SIGNALS:
    void organizationOptionsChanged();

protected:
    [[nodiscard]] bool affectedBy(const SecretSet &before, const SecretSet &after) const override;
    void read() override;

private:
    void loadOrganizations();
    void editOrganization(const std::function<void(OrganizationDestination &)> &change);

    QStringList m_organizations;
    bool m_organizationsRequested = false;
    QHash<QString, QList<Repository>> m_losingAccess;
    // Items the switch cannot narrow (visible to all or to private
    // repositories): "NAME: es visible para …".
    QStringList m_unaffectedByExactMode;
    AccessCheck m_accessCheck = AccessCheck::none;
    QString m_accessCheckError;
    int m_losingAccessRead = 0; // only the latest read lands
};

} // namespace talvora
