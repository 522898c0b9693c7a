#include "app/sections/security/securitysection.h"

#include "app/journal/restore.h"
#include "github/securityapi.h"
#include "model/error.h"

#include <array>

namespace talvora {

using namespace Qt::StringLiterals;
using State = PreviewLine::State;
using Status = UploadResult::Status;
using Switch = SecuritySection::Switch;
using Found = SecuritySection::Found;

namespace {

const QString on = u"on"_s;
const QString off = u"off"_s;

QString onOff(bool enabled)
{
    return enabled ? on : off;
}

std::optional<QString> onOff(const std::optional<bool> &enabled)
{
    if (!enabled)
        return std::nullopt;
    return onOff(*enabled);
}

bool isFeature(Switch which)
{
    return which == Switch::dependabotAlerts || which == Switch::securityUpdates || which == Switch::secretScanning
            || which == Switch::pushProtection || which == Switch::privateReporting;
}

Found valueFound(QString current)
{
    return Found{Found::Kind::value, std::move(current), {}};
}

Found unavailableFound(QString reason)
{
    return Found{Found::Kind::unavailable, {}, std::move(reason)};
}

// GitHub's own words for a refusal, or the usual text when it gave none.
QString reasonOf(const GitHubError &error)
{
    return error.message().isEmpty() ? QString(error.what()) : error.message();
}

// A read that failed: what GitHub documents as "not offered here" is that;
// anything else (no admin right, no answer) is the usual failure text.
// Rethrows when the run closed its gate before the request went out.
Found failedRead(Switch which)
{
    try {
        throw;
    } catch (const GitHubError &error) {
        if (error.statusCode() == 422 && which != Switch::workflowPermission && which != Switch::workflowsApprove)
            return unavailableFound(reasonOf(error));
        if (error.statusCode() == 404 && which == Switch::privateReporting)
            return unavailableFound(SecuritySection::reportingNotOfferedText);
    } catch (...) {
    }
    const std::optional<QString> text = ownFailureText();
    if (!text)
        throw;
    return Found{Found::Kind::failed, {}, *text};
}

// A refused write: the outcome its line shows, or nothing for a failure
// that is not a refusal of the feature (the caller words it).
std::optional<Status> refusedWrite(Switch which, const QString &wanted, bool isPrivate)
{
    try {
        throw;
    } catch (const GitHubError &error) {
        const int code = error.statusCode();
        // GitHub refuses to turn off what it keeps on for public repositories.
        if (code == 422 && wanted == off && !isPrivate
            && (which == Switch::secretScanning || which == Switch::pushProtection))
            return Status::alwaysOn();
        // The updates are refused while the alerts are off, which the user can mend:
        // that stays a failure.
        if (code == 422 && isFeature(which) && which != Switch::securityUpdates)
            return Status::unavailable(reasonOf(error));
        if (code == 404 && which == Switch::privateReporting)
            return Status::unavailable(SecuritySection::reportingNotOfferedText);
        // An organization's or enterprise's policy holds the Actions permissions.
        if (code == 409 && !isFeature(which))
            return Status::unavailable(reasonOf(error));
    } catch (...) {
    }
    return std::nullopt;
}

bool wants(const SecuritySettings &settings, std::initializer_list<Switch> which)
{
    for (Switch s : which) {
        if (SecuritySection::wanted(settings, s))
            return true;
    }
    return false;
}

} // namespace

const QList<Switch> &SecuritySection::switches()
{
    static const QList<Switch> order{Switch::dependabotAlerts, Switch::securityUpdates,  Switch::secretScanning,
                                     Switch::pushProtection,   Switch::privateReporting, Switch::workflowPermission,
                                     Switch::workflowsApprove, Switch::allowedActions};
    return order;
}

QString SecuritySection::switchName(Switch which)
{
    switch (which) {
    case Switch::dependabotAlerts: return u"Alertas de Dependabot"_s;
    case Switch::securityUpdates: return u"Actualizaciones de seguridad de Dependabot"_s;
    case Switch::secretScanning: return u"Escaneo de secretos"_s;
    case Switch::pushProtection: return u"Protección al enviar (push protection)"_s;
    case Switch::privateReporting: return u"Informes privados de vulnerabilidades"_s;
    case Switch::workflowPermission: return u"Permisos del token de los flujos de trabajo"_s;
    case Switch::workflowsApprove: return u"Los flujos pueden aprobar pull requests"_s;
    case Switch::allowedActions: return u"Acciones permitidas"_s;
    }
    return {};
}

QUuid SecuritySection::lineID(Switch which)
{
    static const QMap<Switch, QUuid> ids = [] {
        QMap<Switch, QUuid> made;
        for (Switch s : switches())
            made.insert(s, QUuid::createUuid());
        return made;
    }();
    return ids.value(which);
}

std::optional<QString> SecuritySection::wanted(const SecuritySettings &settings, Switch which)
{
    switch (which) {
    case Switch::dependabotAlerts: return onOff(settings.dependabotAlerts);
    case Switch::securityUpdates: return onOff(settings.dependabotSecurityUpdates);
    case Switch::secretScanning: return onOff(settings.secretScanning);
    case Switch::pushProtection: return onOff(settings.secretScanningPushProtection);
    case Switch::privateReporting: return onOff(settings.privateVulnerabilityReporting);
    case Switch::workflowPermission:
        if (settings.workflowPermission)
            return rawValue(*settings.workflowPermission);
        return std::nullopt;
    case Switch::workflowsApprove: return onOff(settings.workflowsCanApprovePullRequests);
    case Switch::allowedActions:
        if (settings.allowedActions)
            return rawValue(*settings.allowedActions);
        return std::nullopt;
    }
    return std::nullopt;
}

QString SecuritySection::valueText(Switch which, const QString &value)
{
    if (which == Switch::workflowPermission) {
        if (value == u"read"_s)
            return u"Lectura"_s;
        if (value == u"write"_s)
            return u"Lectura y escritura"_s;
    } else if (which == Switch::allowedActions) {
        if (value == u"all"_s)
            return u"Todas"_s;
        if (value == u"local_only"_s)
            return u"Solo del propietario"_s;
        if (value == u"selected"_s)
            return u"Seleccionadas"_s;
    } else if (which == Switch::workflowsApprove) {
        if (value == on)
            return u"Sí"_s;
        if (value == off)
            return u"No"_s;
    } else {
        if (value == on)
            return u"Activado"_s;
        if (value == off)
            return u"Desactivado"_s;
    }
    return value.isEmpty() ? u"Desconocido"_s : value;
}

QCoro::Task<SecuritySection::Current> SecuritySection::readCurrent(GitHubClient client, QString repository,
                                                                   SecuritySettings settings)
{
    Current current;
    auto &found = current.found;
    if (wants(settings, {Switch::dependabotAlerts})) {
        try {
            found[Switch::dependabotAlerts] =
                    valueFound(onOff(co_await securityapi::dependabotAlertsEnabled(client, repository)));
        } catch (...) {
            found[Switch::dependabotAlerts] = failedRead(Switch::dependabotAlerts);
        }
    }
    if (wants(settings, {Switch::securityUpdates})) {
        try {
            found[Switch::securityUpdates] =
                    valueFound(onOff(co_await securityapi::securityUpdatesEnabled(client, repository)));
        } catch (...) {
            found[Switch::securityUpdates] = failedRead(Switch::securityUpdates);
        }
    }
    if (wants(settings, {Switch::secretScanning, Switch::pushProtection})) {
        const std::array<Switch, 2> both{Switch::secretScanning, Switch::pushProtection};
        try {
            const securityapi::SecurityAnalysis analysis =
                    co_await securityapi::fetchSecurityAnalysis(client, repository);
            current.isPrivate = analysis.isPrivate;
            for (Switch s : both) {
                const std::optional<bool> enabled =
                        s == Switch::secretScanning ? analysis.secretScanning : analysis.pushProtection;
                if (analysis.visible && !analysis.offered)
                    found[s] = unavailableFound(notOfferedText);
                else if (!enabled)
                    found[s] = Found{}; // not shown to this token: the write tells
                else if (*enabled && !analysis.isPrivate)
                    found[s] = Found{Found::Kind::alwaysOn, on, {}};
                else if (!*enabled && analysis.isPrivate && analysis.advancedSecurity == false)
                    found[s] = Found{Found::Kind::unavailable, off, advancedSecurityOffText}; // GitHub refuses it
                else
                    found[s] = valueFound(onOff(*enabled));
            }
        } catch (...) {
            const Found failed = failedRead(Switch::secretScanning);
            for (Switch s : both)
                found[s] = failed;
        }
    }
    if (wants(settings, {Switch::privateReporting})) {
        try {
            found[Switch::privateReporting] =
                    valueFound(onOff(co_await securityapi::privateReportingEnabled(client, repository)));
        } catch (...) {
            found[Switch::privateReporting] = failedRead(Switch::privateReporting);
        }
    }
    if (wants(settings, {Switch::workflowPermission, Switch::workflowsApprove})) {
        try {
            const securityapi::WorkflowPermissions permissions =
                    co_await securityapi::fetchWorkflowPermissions(client, repository);
            found[Switch::workflowPermission] = valueFound(permissions.defaultPermissions);
            found[Switch::workflowsApprove] = valueFound(onOff(permissions.canApprovePullRequestReviews));
        } catch (...) {
            const Found failed = failedRead(Switch::workflowPermission);
            found[Switch::workflowPermission] = failed;
            found[Switch::workflowsApprove] = failed;
        }
    }
    if (wants(settings, {Switch::allowedActions})) {
        try {
            const securityapi::ActionsPermissions permissions =
                    co_await securityapi::fetchActionsPermissions(client, repository);
            current.actionsEnabled = permissions.enabled;
            found[Switch::allowedActions] = permissions.enabled ? valueFound(permissions.allowedActions)
                                                                : unavailableFound(actionsDisabledText);
        } catch (...) {
            found[Switch::allowedActions] = failedRead(Switch::allowedActions);
        }
    }
    co_return current;
}

bool SecuritySection::isUsed(const SecretSet &preset) const
{
    return preset.security && !preset.security->isEmpty();
}

QList<UploadResult> SecuritySection::lines(const SecretSet &preset) const
{
    QList<UploadResult> lines;
    for (Switch s : switches()) {
        if (wanted(*preset.security, s))
            lines.append(UploadResult{lineID(s), switchName(s), Status::pending()});
    }
    return lines;
}

int SecuritySection::estimatedRequests(const SecretSet &preset) const
{
    const SecuritySettings &settings = *preset.security;
    // One read per endpoint the preset's switches share, one write per switch
    // when it differs (the two workflow switches share theirs).
    int requests = 0;
    for (const auto group : {std::initializer_list<Switch>{Switch::dependabotAlerts},
                             std::initializer_list<Switch>{Switch::securityUpdates},
                             std::initializer_list<Switch>{Switch::secretScanning, Switch::pushProtection},
                             std::initializer_list<Switch>{Switch::privateReporting},
                             std::initializer_list<Switch>{Switch::workflowPermission, Switch::workflowsApprove},
                             std::initializer_list<Switch>{Switch::allowedActions}}) {
        requests += wants(settings, group) ? 1 : 0;
    }
    for (Switch s : switches()) {
        if (s != Switch::workflowsApprove && wanted(settings, s))
            ++requests;
    }
    if (!settings.workflowPermission && settings.workflowsCanApprovePullRequests)
        ++requests;
    return requests;
}

QCoro::Task<> SecuritySection::read(ReadScope &scope) const
{
    const SecuritySettings settings = *scope.preset.security;
    const Current current = co_await readCurrent(scope.client, scope.repository, settings);
    scope.result.lines.append(previewLines(settings, current));
}

namespace {

QCoro::Task<> writeSwitch(GitHubClient client, QString repository, Switch which, QString value,
                          SecuritySection::Current current)
{
    const bool enabled = value == on;
    switch (which) {
    case Switch::dependabotAlerts: co_await securityapi::setDependabotAlerts(client, repository, enabled); break;
    case Switch::securityUpdates: co_await securityapi::setSecurityUpdates(client, repository, enabled); break;
    case Switch::secretScanning:
        co_await securityapi::setSecurityFeature(client, repository,
                                                 QString::fromLatin1(securityapi::secretScanningFeature), enabled);
        break;
    case Switch::pushProtection:
        co_await securityapi::setSecurityFeature(client, repository,
                                                 QString::fromLatin1(securityapi::pushProtectionFeature), enabled);
        break;
    case Switch::privateReporting: co_await securityapi::setPrivateReporting(client, repository, enabled); break;
    case Switch::workflowPermission:
        co_await securityapi::setWorkflowPermissions(client, repository, value, std::nullopt);
        break;
    case Switch::workflowsApprove:
        co_await securityapi::setWorkflowPermissions(client, repository, std::nullopt, enabled);
        break;
    case Switch::allowedActions:
        co_await securityapi::setAllowedActions(client, repository, current.actionsEnabled, value);
        break;
    }
}

} // namespace

QString SecuritySection::switchKey(Switch which)
{
    switch (which) {
    case Switch::dependabotAlerts: return u"dependabotAlerts"_s;
    case Switch::securityUpdates: return u"securityUpdates"_s;
    case Switch::secretScanning: return u"secretScanning"_s;
    case Switch::pushProtection: return u"pushProtection"_s;
    case Switch::privateReporting: return u"privateReporting"_s;
    case Switch::workflowPermission: return u"workflowPermission"_s;
    case Switch::workflowsApprove: return u"workflowsApprove"_s;
    case Switch::allowedActions: return u"allowedActions"_s;
    }
    return {};
}

std::optional<Switch> SecuritySection::switchFromKey(const QString &key)
{
    for (Switch s : switches()) {
        if (switchKey(s) == key)
            return s;
    }
    return std::nullopt;
}

QCoro::Task<Found> SecuritySection::writeBack(GitHubClient client, QString repository, Switch which, QString value)
{
    // Read only this switch (the values here only say which to read).
    SecuritySettings only;
    switch (which) {
    case Switch::dependabotAlerts: only.dependabotAlerts = true; break;
    case Switch::securityUpdates: only.dependabotSecurityUpdates = true; break;
    case Switch::secretScanning: only.secretScanning = true; break;
    case Switch::pushProtection: only.secretScanningPushProtection = true; break;
    case Switch::privateReporting: only.privateVulnerabilityReporting = true; break;
    case Switch::workflowPermission: only.workflowPermission = WorkflowPermission{}; break;
    case Switch::workflowsApprove: only.workflowsCanApprovePullRequests = true; break;
    case Switch::allowedActions: only.allowedActions = AllowedActions{}; break;
    }
    const Current current = co_await readCurrent(client, repository, only);
    co_await writeSwitch(client, repository, which, value, current);
    co_return current.found.value(which);
}

QCoro::Task<bool> SecuritySection::apply(ApplyScope &scope) const
{
    const SecuritySettings settings = *scope.preset.security;
    QList<Switch> used;
    for (Switch s : switches()) {
        if (wanted(settings, s))
            used.append(s);
    }
    if (used.isEmpty())
        co_return true;

    // The first line stands for the reads, which come before any write.
    scope.setLine(lineID(used.first()), Status::running());
    Current current;
    try {
        current = co_await readCurrent(scope.client, scope.repository, settings);
    } catch (...) {
        // Only a closed gate gets here: the run stopped before the reads went out.
        if (!scope.gone())
            scope.setLine(lineID(used.first()), Status::pending());
        co_return false;
    }
    if (scope.gone())
        co_return false;

    // What needs no write ends now; the rest, in order.
    QList<Switch> writes;
    for (Switch s : used) {
        const QString want = *wanted(settings, s);
        const Found found = current.found.value(s);
        switch (found.kind) {
        case Found::Kind::failed: scope.setLine(lineID(s), Status::failed(found.reason)); break;
        case Found::Kind::unavailable: scope.setLine(lineID(s), Status::unavailable(found.reason)); break;
        case Found::Kind::alwaysOn: scope.setLine(lineID(s), Status::alwaysOn()); break;
        case Found::Kind::value:
            if (found.current == want) {
                scope.setLine(lineID(s), Status::unchanged());
                break;
            }
            [[fallthrough]];
        case Found::Kind::unknown: writes.append(s); break;
        }
    }

    for (qsizetype i = 0; i < writes.size(); ++i) {
        if (scope.stopped()) {
            // What was not written waits as pending, which the run's end words.
            for (qsizetype rest = i; rest < writes.size(); ++rest)
                scope.setLine(lineID(writes[rest]), Status::pending());
            co_return false;
        }
        const Switch s = writes[i];
        const QString want = *wanted(settings, s);
        // The two workflow switches go in one request when both change.
        const bool pair = s == Switch::workflowPermission && writes.contains(Switch::workflowsApprove);
        QList<QUuid> lines{lineID(s)};
        if (pair)
            lines.append(lineID(Switch::workflowsApprove));
        for (const QUuid &line : lines)
            scope.setLine(line, Status::running());
        std::optional<Status> outcome;
        try {
            if (pair) {
                co_await securityapi::setWorkflowPermissions(scope.client, scope.repository, want,
                                                             *settings.workflowsCanApprovePullRequests);
            } else {
                co_await writeSwitch(scope.client, scope.repository, s, want, current);
            }
            outcome = Status::updated();
        } catch (...) {
            outcome = refusedWrite(s, want, current.isPrivate);
            if (!outcome) {
                const std::optional<QString> text = ownFailureText();
                if (text)
                    outcome = Status::failed(*text);
            }
        }
        if (scope.gone())
            co_return false;
        for (const Switch written : pair ? QList<Switch>{s, Switch::workflowsApprove} : QList<Switch>{s}) {
            const Found before = current.found.value(written);
            const QString sent = *wanted(settings, written);
            const bool known = before.kind == Found::Kind::value;
            scope.setLineValues(
                    lineID(written), known ? std::optional(valueText(written, before.current)) : std::nullopt,
                    valueText(written, sent),
                    known ? securityRestore(scope.repository, switchKey(written), before.current) : QByteArray());
        }
        for (const QUuid &line : lines)
            scope.setLine(line, outcome.value_or(Status::pending()));
        if (!outcome)
            co_return false; // the run closed its gate: nothing more goes out
        if (pair)
            writes.removeAll(Switch::workflowsApprove);
    }
    co_return true;
}

QList<PreviewLine> SecuritySection::previewLines(const SecuritySettings &wanted, const Current &current)
{
    QList<PreviewLine> lines;
    for (Switch s : switches()) {
        const std::optional<QString> want = SecuritySection::wanted(wanted, s);
        if (!want)
            continue;
        const Found found = current.found.value(s);
        PreviewLine line{PreviewLine::Kind::securitySetting, switchName(s),      State::willChange, std::nullopt,
                         valueText(s, found.current),        valueText(s, *want)};
        switch (found.kind) {
        case Found::Kind::value: line.state = found.current == *want ? State::unchanged : State::willChange; break;
        case Found::Kind::unknown: line.state = State::willChange; break;
        case Found::Kind::alwaysOn: line.state = State::alwaysOn; break;
        case Found::Kind::unavailable:
            line.state = State::unavailable;
            line.reason = found.reason;
            break;
        case Found::Kind::failed:
            line.state = State::unreadable;
            line.reason = found.reason;
            break;
        }
        lines.append(line);
    }
    return lines;
}

namespace {

// The line shows a value read from GitHub.
bool readLine(const PreviewLine &line, Switch which)
{
    return line.kind == PreviewLine::Kind::securitySetting && line.name == SecuritySection::switchName(which)
            && (line.state == State::unchanged || line.state == State::willChange);
}

} // namespace

bool SecuritySection::givesWriteToken(const PreviewLine &line)
{
    return readLine(line, Switch::workflowPermission)
            && line.current == valueText(Switch::workflowPermission, u"write"_s);
}

bool SecuritySection::lacksDependabotAlerts(const PreviewLine &line)
{
    return readLine(line, Switch::dependabotAlerts) && line.current == valueText(Switch::dependabotAlerts, off);
}

} // namespace talvora
