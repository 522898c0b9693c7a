#pragma once

#include "ui/presets/sections/presetsection.h"

#include <QVariantList>

namespace talvora {

// The pull-request settings the preset applies, switched on as a whole.
class PullRequestsSectionModel : public talvora::PresetSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preset editor")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    // The pickers' entries, {text, icon} in index order.
    Q_PROPERTY(QVariantList creationPolicyOptions READ creationPolicyOptions CONSTANT)
    Q_PROPERTY(QVariantList deleteBranchOptions READ deleteBranchOptions CONSTANT)
    Q_PROPERTY(int creationPolicy READ creationPolicy WRITE setCreationPolicy NOTIFY changed)
    Q_PROPERTY(bool allowMergeCommit READ allowMergeCommit WRITE setAllowMergeCommit NOTIFY changed)
    Q_PROPERTY(bool allowSquashMerge READ allowSquashMerge WRITE setAllowSquashMerge NOTIFY changed)
    Q_PROPERTY(bool allowRebaseMerge READ allowRebaseMerge WRITE setAllowRebaseMerge NOTIFY changed)
    Q_PROPERTY(int deleteBranchOnMerge READ deleteBranchOnMerge WRITE setDeleteBranchOnMerge NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(bool footerIsError READ footerIsError NOTIFY changed)
public:
    explicit PullRequestsSectionModel(PresetSectionHost &host, QObject *parent = nullptr);

    [[nodiscard]] QString key() const override { return QStringLiteral("pullRequests"); }
    [[nodiscard]] QString view() const override { return QStringLiteral("PullRequestsSection.qml"); }

    [[nodiscard]] static QVariantList creationPolicyOptions();
    [[nodiscard]] static QVariantList deleteBranchOptions();

    [[nodiscard]] bool enabled() const;
    // On: the default settings, whatever was there before; off: forgotten.
    void setEnabled(bool enabled);
    // Index into allPullRequestCreationPolicies, -1 when none is stored.
    [[nodiscard]] int creationPolicy() const;
    void setCreationPolicy(int index);
    [[nodiscard]] bool allowMergeCommit() const;
    void setAllowMergeCommit(bool allow);
    [[nodiscard]] bool allowSquashMerge() const;
    void setAllowSquashMerge(bool allow);
    [[nodiscard]] bool allowRebaseMerge() const;
    void setAllowRebaseMerge(bool allow);
    // 0: leave as is, 1: on, 2: off.
    [[nodiscard]] int deleteBranchOnMerge() const;
    void setDeleteBranchOnMerge(int index);
    [[nodiscard]] QString footer() const;
    [[nodiscard]] bool footerIsError() const;

protected:
    [[nodiscard]] bool affectedBy(const SecretSet &before, const SecretSet &after) const override;

private:
    void editSettings(const std::function<void(RepositorySettings &)> &change);
};

} // namespace talvora
