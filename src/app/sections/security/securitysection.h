#pragma once

#include "app/section.h"

#include <QMap>

namespace talvora {

// The repository's security features and Actions permissions: one line per
// switch the preset sets. Each switch is read first and written only when
// GitHub holds something else; a switch the preset leaves as is is neither
// read nor written, so a run never turns off what it was not told to.
class SecuritySection final : public Section
{
public:
    // In the order applied: GitHub needs the alerts before the security
    // updates and secret scanning before its push protection.
    enum class Switch {
        dependabotAlerts,
        securityUpdates,
        secretScanning,
        pushProtection,
        privateReporting,
        workflowPermission,
        workflowsApprove,
        allowedActions,
    };
    [[nodiscard]] static const QList<Switch> &switches();
    // "Alertas de Dependabot", …: the line's name, the same in the editor.
    [[nodiscard]] static QString switchName(Switch which);
    // The line's identifier, the same on every repository and run of the process.
    [[nodiscard]] static QUuid lineID(Switch which);
    // What the preset asks of the switch, as GitHub spells it ("on"/"off" for
    // the features, "read"/"write", "all"/"local_only"); absent: leave as is.
    [[nodiscard]] static std::optional<QString> wanted(const SecuritySettings &settings, Switch which);
    // A value as the screens word it ("Activado", "Lectura y escritura", …).
    [[nodiscard]] static QString valueText(Switch which, const QString &value);

    // What was read of one switch on one repository.
    struct Found
    {
        enum class Kind {
            value, // `current` holds GitHub's value
            unknown, // GitHub did not say (not shown to this token): written as if it differed
            alwaysOn, // GitHub keeps it on here
            unavailable, // not offered here; `reason` says why
            failed, // the read failed; `reason` is the failure's text
        };
        Kind kind = Kind::unknown;
        QString current;
        QString reason;

        friend bool operator==(const Found &, const Found &) = default;
    };
    // What the repository holds, as read before any write.
    struct Current
    {
        QMap<Switch, Found> found;
        bool actionsEnabled = true; // sent back as read with the allowed actions
        bool isPrivate = true; // as read with secret scanning; private until known otherwise

        friend bool operator==(const Current &, const Current &) = default;
    };
    // Reads the switches `settings` sets, and only those. Never throws for
    // one switch: its Found says what went wrong.
    static QCoro::Task<Current> readCurrent(GitHubClient client, QString repository, SecuritySettings settings);

    // The switch's name in a journal line's restore blob ("dependabotAlerts", …), and back.
    [[nodiscard]] static QString switchKey(Switch which);
    [[nodiscard]] static std::optional<Switch> switchFromKey(const QString &key);
    // Writes `value` (as GitHub spells it) to one switch, as a restore does;
    // returns what the switch held before. Throws what the write threw.
    static QCoro::Task<Found> writeBack(GitHubClient client, QString repository, Switch which, QString value);

    [[nodiscard]] bool isUsed(const SecretSet &preset) const override;
    [[nodiscard]] QList<UploadResult> lines(const SecretSet &preset) const override;
    [[nodiscard]] int estimatedRequests(const SecretSet &preset) const override;
    QCoro::Task<> read(ReadScope &scope) const override;
    QCoro::Task<bool> apply(ApplyScope &scope) const override;
    [[nodiscard]] JournalLine::What journalWhat(const UploadResult &) const override
    {
        return JournalLine::What::security;
    }
    // In securitycapture.cpp.
    QCoro::Task<std::optional<CapturedPart>> capture(CaptureScope &scope) const override;

    // What applying `wanted` would do on a repository that holds `current`.
    [[nodiscard]] static QList<PreviewLine> previewLines(const SecuritySettings &wanted, const Current &current);

    // For the status screen's summary: a line read from GitHub that shows the
    // workflows' token may write, or that Dependabot alerts are off.
    [[nodiscard]] static bool givesWriteToken(const PreviewLine &line);
    [[nodiscard]] static bool lacksDependabotAlerts(const PreviewLine &line);

    static inline const QString notOfferedText =
            QStringLiteral("GitHub no ofrece el análisis de seguridad en este repositorio.");
    static inline const QString advancedSecurityOffText =
            QStringLiteral("GitHub Advanced Security no está activado en este repositorio.");
    static inline const QString reportingNotOfferedText =
            QStringLiteral("GitHub no ofrece los informes privados de vulnerabilidades en este repositorio.");
    static inline const QString actionsDisabledText =
            QStringLiteral("GitHub Actions está desactivado en este repositorio.");
};

} // namespace talvora
