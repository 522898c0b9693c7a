#pragma once

#include "ui/presets/sections/presetsection.h"

#include <QVariantList>

namespace talvora {

// "Entornos": the deployment environments the preset makes the same on its
// repositories, each with its reviewers (users and teams by name), the
// self-review switch, the wait timer and the branch policy; and whether the
// run may remove what the preset does not name ("Exactamente como el
// preset"), which the confirmation reads and names first.
class EnvironmentsSectionModel : public PresetSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preset editor")
    Q_PROPERTY(int count READ count NOTIFY changed)
    // One map per environment: name, users, teams (comma-separated),
    // preventSelfReview, waitTimer, policy (0 all, 1 protected, 2 chosen),
    // branches, tags (comma-separated).
    Q_PROPERTY(QVariantList environments READ environments NOTIFY changed)
    Q_PROPERTY(bool exact READ exact WRITE setExact NOTIFY changed)
    Q_PROPERTY(QVariantList policyOptions READ policyOptions CONSTANT)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
public:
    explicit EnvironmentsSectionModel(PresetSectionHost &host, QObject *parent = nullptr);

    [[nodiscard]] QString key() const override { return QStringLiteral("environments"); }
    [[nodiscard]] QString view() const override { return QStringLiteral("EnvironmentsSection.qml"); }

    [[nodiscard]] int count() const;
    [[nodiscard]] QVariantList environments() const;
    [[nodiscard]] bool exact() const;
    void setExact(bool exact);
    [[nodiscard]] static QVariantList policyOptions();
    [[nodiscard]] QString footer() const;

    Q_INVOKABLE void addEnvironment();
    Q_INVOKABLE void removeEnvironment(int index);
    Q_INVOKABLE void setName(int index, const QString &name);
    Q_INVOKABLE void setUsers(int index, const QString &text);
    Q_INVOKABLE void setTeams(int index, const QString &text);
    Q_INVOKABLE void setPreventSelfReview(int index, bool on);
    Q_INVOKABLE void setWaitTimer(int index, const QString &minutes);
    Q_INVOKABLE void setPolicy(int index, int policy);
    Q_INVOKABLE void setBranches(int index, const QString &text);
    Q_INVOKABLE void setTags(int index, const QString &text);

    void confirmationOpened() override;
    [[nodiscard]] QString confirmationText() const override;
    [[nodiscard]] QString confirmationPendingText() const override;
    [[nodiscard]] QString confirmationActionText() const override;
    void collectApprovals(ApprovedRemovals &approved) const override;

    // "alice, bob" into its names, blanks and repeats left out.
    [[nodiscard]] static QStringList splitNames(const QString &text);

protected:
    [[nodiscard]] bool affectedBy(const SecretSet &before, const SecretSet &after) const override;

private:
    void changeEnvironment(int index, const std::function<void(DeploymentEnvironment &)> &change);

    enum class Check { none, checking, failed, done };
    Check m_check = Check::none;
    QString m_checkError;
    // What exact mode removes, in the order first read, and on how many repositories.
    QStringList m_removalKeys;
    QHash<QString, std::pair<QString, int>> m_removals;
    int m_checkSerial = 0;
};

} // namespace talvora
