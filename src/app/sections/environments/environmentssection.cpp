#include "app/sections/environments/environmentssection.h"

#include "app/journal/restore.h"

#include "app/sections/environments/reviewerids.h"
#include "github/githuberror.h"

#include <algorithm>

namespace talvora {

using namespace Qt::StringLiterals;
using Status = UploadResult::Status;
using State = PreviewLine::State;
using PolicyKind = DeploymentBranchPolicy::Kind;

namespace {

QString quoted(const QString &text)
{
    return u"«"_s + text + u"»"_s;
}

QString policyRaw(PolicyKind kind)
{
    switch (kind) {
    case PolicyKind::allBranches: return u"all"_s;
    case PolicyKind::protectedBranches: return u"protected"_s;
    case PolicyKind::custom: return u"custom"_s;
    }
    return {};
}

bool sameReviewer(const EnvironmentReviewerEntry &a, const EnvironmentReviewerEntry &b)
{
    if (a.type != b.type)
        return false;
    if (a.id != 0 && b.id != 0)
        return a.id == b.id;
    return a.reviewer().sameAs(b.reviewer());
}

bool containsReviewer(const QList<EnvironmentReviewerEntry> &list, const EnvironmentReviewerEntry &entry)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const auto &other) { return sameReviewer(other, entry); });
}

QString reviewerKey(const EnvironmentReviewerEntry &entry)
{
    return (entry.type == EnvironmentReviewer::Type::team ? u"reviewer:team:"_s : u"reviewer:user:"_s)
            + entry.name.toCaseFolded();
}

QString reviewerNames(const QList<EnvironmentReviewerEntry> &list)
{
    if (list.isEmpty())
        return u"ninguno"_s;
    QStringList names;
    for (const EnvironmentReviewerEntry &entry : list)
        names.append(entry.reviewer().displayName());
    return names.join(u", "_s);
}

QString minutesText(int minutes)
{
    return minutes == 1 ? u"1 minuto"_s : QString::number(minutes) + u" minutos"_s;
}

QString yesNo(bool value)
{
    return value ? u"Sí"_s : u"No"_s;
}

QString patternText(const QString &name, bool tag)
{
    return (tag ? u"etiqueta "_s : u"rama "_s) + quoted(name);
}

QList<std::pair<QString, bool>> wantedPatterns(const DeploymentBranchPolicy &policy)
{
    QList<std::pair<QString, bool>> patterns;
    for (const QString &pattern : policy.branchPatterns)
        patterns.append({pattern.trimmed(), false});
    for (const QString &pattern : policy.tagPatterns)
        patterns.append({pattern.trimmed(), true});
    return patterns;
}

QString patternsText(const QList<std::pair<QString, bool>> &patterns)
{
    if (patterns.isEmpty())
        return u"ninguno"_s;
    QStringList texts;
    for (const auto &[name, tag] : patterns)
        texts.append(patternText(name, tag));
    return texts.join(u", "_s);
}

// A required-reviewers rule only exists with reviewers: without them the
// switch means nothing and GitHub does not keep it.
bool effectiveSelfReview(const QList<EnvironmentReviewerEntry> &reviewers, bool preventSelfReview)
{
    return !reviewers.isEmpty() && preventSelfReview;
}

QList<EnvironmentReviewerEntry> namedOnly(const QList<EnvironmentReviewer> &reviewers)
{
    QList<EnvironmentReviewerEntry> entries;
    for (const EnvironmentReviewer &reviewer : reviewers)
        entries.append(EnvironmentReviewerEntry{reviewer.type, 0, reviewer.name.trimmed()});
    return entries;
}

bool sameReviewerSets(const QList<EnvironmentReviewerEntry> &a, const QList<EnvironmentReviewerEntry> &b)
{
    return a.size() == b.size()
            && std::all_of(a.cbegin(), a.cend(), [&](const auto &entry) { return containsReviewer(b, entry); });
}

// GitHub's refusal of a rule this repository cannot have; nothing when the
// failure is another.
std::optional<QString> refusalText(const GitHubError &error)
{
    if (error.statusCode() != 422)
        return std::nullopt;
    const QString message = error.message();
    if (message.contains(u"not a permitted key"_s, Qt::CaseInsensitive))
        return u"Este servidor de GitHub no admite una de estas reglas: "_s + message;
    if (message.contains(u"plan"_s, Qt::CaseInsensitive))
        return u"El plan de este repositorio no permite estas reglas de protección: "_s + message;
    return std::nullopt;
}

QList<const DeploymentEnvironment *> environmentsOf(const SecretSet &preset)
{
    QList<const DeploymentEnvironment *> list;
    if (preset.environments) {
        for (const DeploymentEnvironment &environment : preset.environments->environments)
            list.append(&environment);
    }
    return list;
}

} // namespace

QUuid EnvironmentsSection::lineID(const QString &environment)
{
    static const QUuid space = QUuid::createUuid();
    return QUuid::createUuidV5(space, environment.trimmed().toCaseFolded());
}

QString EnvironmentsSection::lineName(const QString &environment)
{
    return u"Entorno "_s + quoted(environment.trimmed());
}

QString EnvironmentsSection::approvalKey(const QString &environment, const QString &what)
{
    return u"environment:"_s + environment.trimmed().toCaseFolded() + u'\n' + what;
}

EnvironmentsSection::Target EnvironmentsSection::target(const DeploymentEnvironment &wanted,
                                                        const QList<EnvironmentReviewerEntry> &reviewers,
                                                        const std::optional<Current> &current, bool exact,
                                                        const Approved &approved)
{
    const QString name = wanted.name.trimmed();
    const QString of = u" de "_s + quoted(name);
    const auto mayRemove = [&](const QString &what, const QString &text, Target &t) {
        const Removal removal{approvalKey(name, what), text + of};
        if (exact && approved(removal.key)) {
            t.removed.append(removal);
            return true;
        }
        t.kept.append(text);
        return false;
    };

    Target t;
    const PolicyKind wantedPolicy = wanted.branchPolicy.kind;
    if (!current) {
        t.write = EnvironmentWrite{reviewers, wanted.preventSelfReview, wanted.waitTimer, wantedPolicy};
        if (wantedPolicy == PolicyKind::custom)
            t.patternsToCreate = wantedPatterns(wanted.branchPolicy);
        t.changes = true;
        t.write.preventSelfReview = effectiveSelfReview(t.write.reviewers, t.write.preventSelfReview);
        return t;
    }

    const EnvironmentState &now = current->state;
    EnvironmentWrite &write = t.write;
    write.reviewers = reviewers;
    for (const EnvironmentReviewerEntry &entry : now.reviewers) {
        if (!containsReviewer(reviewers, entry)
            && !mayRemove(reviewerKey(entry), u"revisor "_s + entry.reviewer().displayName(), t))
            write.reviewers.append(entry);
    }
    if (write.reviewers.size() > DeploymentEnvironment::maxReviewers) {
        t.failure = u"GitHub admite hasta 6 revisores y serían "_s + QString::number(write.reviewers.size()) + u": "_s
                + reviewerNames(write.reviewers) + u"."_s;
        return t;
    }

    write.preventSelfReview = wanted.preventSelfReview;
    if (now.preventSelfReview && !wanted.preventSelfReview)
        write.preventSelfReview =
                !mayRemove(u"selfReview"_s, u"«Impedir que quien lanza el despliegue lo apruebe»"_s, t);
    write.preventSelfReview = effectiveSelfReview(write.reviewers, write.preventSelfReview);

    write.waitTimer = wanted.waitTimer;
    if (wanted.waitTimer < now.waitTimer
        && !mayRemove(u"waitTimer:"_s + QString::number(now.waitTimer),
                      u"espera de "_s + minutesText(now.waitTimer) + u" (el preset pide "_s
                              + minutesText(wanted.waitTimer) + u")"_s,
                      t))
        write.waitTimer = now.waitTimer;

    // Narrowing from all branches is what the preset asks; any other change
    // of policy opens or drops a restriction GitHub holds.
    write.policy = wantedPolicy;
    if (now.policy != wantedPolicy && now.policy != PolicyKind::allBranches
        && !mayRemove(u"policy:"_s + policyRaw(now.policy),
                      u"la política de ramas «"_s + DeploymentBranchPolicy::kindText(now.policy) + u"»"_s, t))
        write.policy = now.policy;

    if (write.policy == PolicyKind::custom) {
        const QList<BranchPolicyEntry> have =
                now.policy == PolicyKind::custom ? current->patterns : QList<BranchPolicyEntry>{};
        const QList<std::pair<QString, bool>> want =
                wantedPolicy == PolicyKind::custom ? wantedPatterns(wanted.branchPolicy) : decltype(want){};
        for (const auto &pattern : want) {
            const bool present = std::any_of(have.cbegin(), have.cend(), [&](const BranchPolicyEntry &entry) {
                return entry.name == pattern.first && entry.tag == pattern.second;
            });
            if (!present)
                t.patternsToCreate.append(pattern);
        }
        for (const BranchPolicyEntry &entry : have) {
            const bool named = want.contains(std::pair{entry.name, entry.tag});
            if (!named && wantedPolicy == PolicyKind::custom
                && mayRemove(u"pattern:"_s + (entry.tag ? u"tag:"_s : u"branch:"_s) + entry.name,
                             u"el patrón de "_s + patternText(entry.name, entry.tag), t))
                t.patternsToDelete.append(entry);
        }
    }

    t.changes = !sameReviewerSets(write.reviewers, now.reviewers) || write.preventSelfReview != now.preventSelfReview
            || write.waitTimer != now.waitTimer || write.policy != now.policy || !t.patternsToCreate.isEmpty()
            || !t.patternsToDelete.isEmpty();
    return t;
}

QList<EnvironmentsSection::Removal> EnvironmentsSection::exactRemovals(const DeploymentEnvironment &wanted,
                                                                       const Current &current)
{
    return target(wanted, namedOnly(wanted.reviewers), current, true, [](const QString &) { return true; }).removed;
}

QCoro::Task<std::optional<EnvironmentsSection::Current>>
EnvironmentsSection::readCurrent(GitHubClient client, QString repository, QString name)
{
    const std::optional<EnvironmentState> state = co_await environmentsapi::fetch(client, repository, name);
    if (!state)
        co_return std::nullopt;
    Current current{*state, {}};
    if (state->policy == PolicyKind::custom)
        current.patterns = co_await environmentsapi::listBranchPolicies(client, repository, name);
    co_return current;
}

QCoro::Task<QList<EnvironmentsSection::Removal>>
EnvironmentsSection::readRemovals(GitHubClient client, QString repository, EnvironmentsSettings settings)
{
    QList<Removal> removals;
    for (const DeploymentEnvironment &wanted : settings.environments) {
        const std::optional<Current> current = co_await readCurrent(client, repository, wanted.name.trimmed());
        if (current)
            removals.append(exactRemovals(wanted, *current));
    }
    co_return removals;
}

QList<PreviewLine> EnvironmentsSection::previewLines(const DeploymentEnvironment &wanted,
                                                     const std::optional<Current> &current, bool exact)
{
    const QString name = quoted(wanted.name.trimmed());
    const auto line = [&](QString field, State state, QString now = {}, QString want = {}) {
        return PreviewLine{PreviewLine::Kind::environment,
                           field.isEmpty() ? name : name + u" · "_s + field,
                           state,
                           std::nullopt,
                           std::move(now),
                           std::move(want)};
    };
    if (!current)
        return {line({}, State::willCreate)};
    const QList<EnvironmentReviewerEntry> reviewers = namedOnly(wanted.reviewers);
    const Target t = target(wanted, reviewers, current, exact, [](const QString &) { return true; });
    if (t.failure) {
        return {line(u"revisores"_s, State::willChange, reviewerNames(current->state.reviewers), *t.failure)};
    }
    if (!t.changes)
        return {line({}, State::unchanged)};

    QList<PreviewLine> lines;
    const EnvironmentState &now = current->state;
    if (!sameReviewerSets(t.write.reviewers, now.reviewers)) {
        QStringList delta;
        for (const EnvironmentReviewerEntry &entry : t.write.reviewers) {
            if (!containsReviewer(now.reviewers, entry))
                delta.append(u"+"_s + entry.reviewer().displayName());
        }
        for (const EnvironmentReviewerEntry &entry : now.reviewers) {
            if (!containsReviewer(t.write.reviewers, entry))
                delta.append(u"−"_s + entry.reviewer().displayName());
        }
        lines.append(line(u"revisores"_s, State::willChange, reviewerNames(now.reviewers),
                          reviewerNames(t.write.reviewers) + u" ("_s + delta.join(u", "_s) + u")"_s));
    }
    if (t.write.preventSelfReview != now.preventSelfReview) {
        lines.append(line(u"impedir la autoaprobación"_s, State::willChange, yesNo(now.preventSelfReview),
                          yesNo(t.write.preventSelfReview)));
    }
    if (t.write.waitTimer != now.waitTimer) {
        lines.append(line(u"espera"_s, State::willChange, minutesText(now.waitTimer), minutesText(t.write.waitTimer)));
    }
    if (t.write.policy != now.policy) {
        lines.append(line(u"ramas"_s, State::willChange, DeploymentBranchPolicy::kindText(now.policy),
                          DeploymentBranchPolicy::kindText(t.write.policy)));
    }
    if (!t.patternsToCreate.isEmpty() || !t.patternsToDelete.isEmpty()) {
        QList<std::pair<QString, bool>> before;
        for (const BranchPolicyEntry &entry : current->patterns)
            before.append({entry.name, entry.tag});
        QList<std::pair<QString, bool>> after = before;
        after.removeIf([&](const auto &pattern) {
            return std::any_of(t.patternsToDelete.cbegin(), t.patternsToDelete.cend(), [&](const auto &entry) {
                return entry.name == pattern.first && entry.tag == pattern.second;
            });
        });
        after.append(t.patternsToCreate);
        lines.append(line(u"patrones"_s, State::willChange, patternsText(before), patternsText(after)));
    }
    return lines;
}

bool EnvironmentsSection::isUsed(const SecretSet &preset) const
{
    return preset.environments && !preset.environments->environments.isEmpty();
}

QList<UploadResult> EnvironmentsSection::lines(const SecretSet &preset) const
{
    QList<UploadResult> lines;
    for (const DeploymentEnvironment *environment : environmentsOf(preset))
        lines.append(UploadResult{lineID(environment->name), lineName(environment->name), Status::pending()});
    return lines;
}

int EnvironmentsSection::estimatedRequests(const SecretSet &preset) const
{
    int requests = 0;
    for (const DeploymentEnvironment *environment : environmentsOf(preset)) {
        requests += 2; // read, write
        if (environment->branchPolicy.kind == PolicyKind::custom)
            requests += 1 + int(wantedPatterns(environment->branchPolicy).size());
    }
    return requests;
}

QCoro::Task<> EnvironmentsSection::read(ReadScope &scope) const
{
    const bool exact = scope.preset.environments->exact;
    QSet<QString> named;
    for (const DeploymentEnvironment *wanted : environmentsOf(scope.preset)) {
        named.insert(wanted->name.trimmed().toCaseFolded());
        const std::optional<Current> current =
                co_await readCurrent(scope.client, scope.repository, wanted->name.trimmed());
        if (!current) // a 404 is also what a missing repository gives
            co_await scope.details();
        scope.result.lines.append(previewLines(*wanted, current, exact));
    }
    const QStringList onGitHub = co_await environmentsapi::listNames(scope.client, scope.repository);
    for (const QString &name : onGitHub) {
        if (!named.contains(name.toCaseFolded())) {
            scope.result.lines.append(PreviewLine{
                    PreviewLine::Kind::environment, quoted(name), State::notInPreset, std::nullopt, {}, {}});
        }
    }
}

namespace { } // namespace

QString EnvironmentsSection::rulesText(const EnvironmentState &state, const QList<std::pair<QString, bool>> &patterns)
{
    QString text = u"revisores: "_s + reviewerNames(state.reviewers) + u" · impedir la autoaprobación: "_s
            + yesNo(state.preventSelfReview) + u" · espera: "_s + minutesText(state.waitTimer) + u" · ramas: "_s
            + DeploymentBranchPolicy::kindText(state.policy);
    if (state.policy == PolicyKind::custom)
        text += u" ("_s + patternsText(patterns) + u")"_s;
    return text;
}

namespace {

QList<std::pair<QString, bool>> patternsOf(const QList<BranchPolicyEntry> &entries)
{
    QList<std::pair<QString, bool>> patterns;
    for (const BranchPolicyEntry &entry : entries)
        patterns.append({entry.name, entry.tag});
    return patterns;
}

// What GitHub held before a write and after it, for the journal.
struct RulesValues
{
    std::optional<QString> before;
    std::optional<QString> after;
    QByteArray restore;
};

// Applies one environment to one repository and gives its line's outcome.
QCoro::Task<Status> applyEnvironment(ApplyScope &scope, const DeploymentEnvironment &wanted, bool exact,
                                     QString *detail, RulesValues *values)
{
    const QString name = wanted.name.trimmed();
    const QString owner = scope.repository.section(u'/', 0, 0);
    ReviewerIds &ids = scope.shared().memo<ReviewerIds>();
    QList<EnvironmentReviewerEntry> reviewers;
    for (const EnvironmentReviewer &reviewer : wanted.reviewers) {
        const ReviewerIds::Answer answer = co_await ids.lookup(scope.client, reviewer, owner);
        if (!answer.failure.isEmpty())
            co_return Status::failed(answer.failure);
        if (!answer.id)
            co_return Status::failed(ReviewerIds::missingText(reviewer, owner));
        reviewers.append(EnvironmentReviewerEntry{reviewer.type, *answer.id, reviewer.name.trimmed()});
    }

    const std::optional<EnvironmentsSection::Current> current =
            co_await EnvironmentsSection::readCurrent(scope.client, scope.repository, name);
    const ApprovedRemovals &approved = scope.shared().approved;
    const EnvironmentsSection::Target t = EnvironmentsSection::target(
            wanted, reviewers, current, exact, [&](const QString &key) { return approved.contains(key); });
    if (t.failure)
        co_return Status::failed(*t.failure);
    if (!t.kept.isEmpty())
        *detail = u"Se conserva lo que el preset no nombra: "_s + t.kept.join(u", "_s) + u"."_s;
    if (!t.changes)
        co_return Status::unchanged();

    const bool rulesChange = !current || current->state.waitTimer != t.write.waitTimer
            || current->state.preventSelfReview != t.write.preventSelfReview || current->state.policy != t.write.policy
            || !sameReviewerSets(current->state.reviewers, t.write.reviewers);
    QStringList dropped;
    QList<std::pair<QString, bool>> patterns = current ? patternsOf(current->patterns) : decltype(patterns){};
    if (current) {
        values->before = EnvironmentsSection::rulesText(current->state, patterns);
        values->restore = environmentRestore(scope.repository, current->state, patterns);
    }
    EnvironmentState after = current ? current->state : EnvironmentState{};
    if (rulesChange) {
        try {
            const EnvironmentState answer =
                    co_await environmentsapi::put(scope.client, scope.repository, name, t.write);
            after = answer;
            // GitHub leaves out, without a word, a reviewer who cannot read
            // the repository (a team without access): the answer tells.
            for (const EnvironmentReviewerEntry &sent : t.write.reviewers) {
                if (!containsReviewer(answer.reviewers, sent))
                    dropped.append(sent.reviewer().displayName());
            }
        } catch (const GitHubError &error) {
            if (const std::optional<QString> refusal = refusalText(error))
                co_return Status::unavailable(*refusal);
            throw;
        }
    }
    for (const BranchPolicyEntry &entry : t.patternsToDelete) {
        co_await environmentsapi::deleteBranchPolicy(scope.client, scope.repository, name, entry.id);
        patterns.removeAll(std::pair{entry.name, entry.tag});
    }
    for (const auto &[pattern, tag] : t.patternsToCreate) {
        co_await environmentsapi::createBranchPolicy(scope.client, scope.repository, name, pattern, tag);
        patterns.append({pattern, tag});
    }
    values->after = EnvironmentsSection::rulesText(after, patterns);

    if (!dropped.isEmpty()) {
        co_return Status::failed(u"GitHub no dejó como revisor a "_s + dropped.join(u", "_s)
                                 + u": cada revisor necesita acceso al repositorio."_s);
    }
    co_return current ? Status::updated() : Status::created();
}

} // namespace

QCoro::Task<bool> EnvironmentsSection::apply(ApplyScope &scope) const
{
    const bool exact = scope.preset.environments->exact;
    bool secretsEnvironmentReady = true;
    QString secretsEnvironmentFailure;
    for (const DeploymentEnvironment *wanted : environmentsOf(scope.preset)) {
        if (scope.stopped())
            co_return false;
        const QUuid line = lineID(wanted->name);
        scope.setLine(line, Status::running());
        QString detail;
        RulesValues values;
        Status outcome = Status::failed({});
        try {
            outcome = co_await applyEnvironment(scope, *wanted, exact, &detail, &values);
        } catch (...) {
            outcome = Status::failed(currentErrorText());
        }
        if (scope.gone())
            co_return false;
        if (!detail.isEmpty())
            scope.setLineDetail(line, detail);
        scope.setLineValues(line, values.before, values.after, values.restore);
        scope.setLine(line, outcome);
        if (outcome.isFailed() && scope.preset.target == SecretTarget::environment
            && wanted->name.trimmed().compare(scope.environment, Qt::CaseInsensitive) == 0) {
            secretsEnvironmentReady = false;
            secretsEnvironmentFailure = outcome.message;
        }
    }
    // The secrets and variables of an environment that could not be set up
    // as the preset says do not go into it.
    if (!secretsEnvironmentReady) {
        scope.failItems(u"El entorno "_s + quoted(scope.environment) + u" no quedó como dice el preset: "_s
                        + secretsEnvironmentFailure);
        co_return false;
    }
    co_return !scope.stopped();
}

} // namespace talvora
