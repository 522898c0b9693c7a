#include "model/environmentrules.h"

#include "model/recordsjson.h"

#include <QHash>
#include <QSet>

namespace talvora {

using namespace Qt::StringLiterals;
using nlohmann::json;
using nlohmann::ordered_json;
namespace jr = jsonread;

namespace {

QString quoted(const QString &text)
{
    return u"«"_s + text + u"»"_s;
}

const char *rawValue(EnvironmentReviewer::Type type)
{
    return type == EnvironmentReviewer::Type::team ? "team" : "user";
}

const char *rawValue(DeploymentBranchPolicy::Kind kind)
{
    switch (kind) {
    case DeploymentBranchPolicy::Kind::allBranches: return "all";
    case DeploymentBranchPolicy::Kind::protectedBranches: return "protected";
    case DeploymentBranchPolicy::Kind::custom: return "custom";
    }
    return "all";
}

QStringList stringsFromJson(const json &object, const jr::Path &path)
{
    QStringList list;
    if (const json *value = jr::optional(object, path)) {
        const json &array = jr::array(*value, path);
        qsizetype index = 0;
        for (const json &element : array)
            list.append(jr::string(element, path.element(index++)));
    }
    return list;
}

ordered_json stringsJson(const QStringList &list)
{
    ordered_json array = ordered_json::array();
    for (const QString &text : list)
        array.push_back(jr::toStd(text));
    return array;
}

} // namespace

QString EnvironmentReviewer::displayName() const
{
    return type == Type::team ? u"equipo "_s + quoted(name) : name;
}

bool EnvironmentReviewer::sameAs(const EnvironmentReviewer &other) const
{
    return type == other.type && name.trimmed().compare(other.name.trimmed(), Qt::CaseInsensitive) == 0;
}

QString DeploymentBranchPolicy::kindText(Kind kind)
{
    switch (kind) {
    case Kind::allBranches: return u"todas las ramas"_s;
    case Kind::protectedBranches: return u"solo ramas protegidas"_s;
    case Kind::custom: return u"ramas y etiquetas elegidas"_s;
    }
    return {};
}

QStringList environmentProblems(const EnvironmentsSettings &settings)
{
    QStringList problems;
    QSet<QString> names;
    for (const DeploymentEnvironment &environment : settings.environments) {
        const QString name = environment.name.trimmed();
        if (name.isEmpty()) {
            problems.append(u"Un entorno no tiene nombre."_s);
            continue;
        }
        // GitHub tells environments apart without case.
        if (names.contains(name.toLower()))
            problems.append(u"El entorno "_s + quoted(name) + u" está más de una vez."_s);
        names.insert(name.toLower());
        if (environment.reviewers.size() > DeploymentEnvironment::maxReviewers)
            problems.append(u"El entorno "_s + quoted(name) + u" tiene más de 6 revisores."_s);
        for (qsizetype i = 0; i < environment.reviewers.size(); ++i) {
            const EnvironmentReviewer &reviewer = environment.reviewers[i];
            if (reviewer.name.trimmed().isEmpty()) {
                problems.append(u"Un revisor del entorno "_s + quoted(name) + u" no tiene nombre."_s);
                continue;
            }
            for (qsizetype j = 0; j < i; ++j) {
                if (environment.reviewers[j].sameAs(reviewer)) {
                    problems.append(u"El revisor "_s + reviewer.displayName() + u" está dos veces en "_s + quoted(name)
                                    + u"."_s);
                    break;
                }
            }
        }
        if (environment.waitTimer < 0 || environment.waitTimer > DeploymentEnvironment::maxWaitTimer)
            problems.append(u"La espera del entorno "_s + quoted(name) + u" debe ir de 0 a 43 200 minutos."_s);
        const DeploymentBranchPolicy &policy = environment.branchPolicy;
        if (policy.kind == DeploymentBranchPolicy::Kind::custom) {
            if (policy.branchPatterns.isEmpty() && policy.tagPatterns.isEmpty())
                problems.append(u"El entorno "_s + quoted(name) + u" no nombra ninguna rama ni etiqueta."_s);
            const auto blank = [](const QString &pattern) { return pattern.trimmed().isEmpty(); };
            if (std::any_of(policy.branchPatterns.cbegin(), policy.branchPatterns.cend(), blank)
                || std::any_of(policy.tagPatterns.cbegin(), policy.tagPatterns.cend(), blank))
                problems.append(u"Un patrón de ramas o etiquetas de "_s + quoted(name) + u" está vacío."_s);
        }
    }
    return problems;
}

size_t qHash(const EnvironmentsSettings &settings, size_t seed) noexcept
{
    seed = qHashMulti(seed, settings.exact);
    for (const DeploymentEnvironment &e : settings.environments) {
        seed = qHashMulti(seed, e.name, e.preventSelfReview, e.waitTimer, int(e.branchPolicy.kind));
        for (const EnvironmentReviewer &r : e.reviewers)
            seed = qHashMulti(seed, int(r.type), r.name);
        seed = qHashRange(e.branchPolicy.branchPatterns.cbegin(), e.branchPolicy.branchPatterns.cend(), seed);
        seed = qHashRange(e.branchPolicy.tagPatterns.cbegin(), e.branchPolicy.tagPatterns.cend(), seed);
    }
    return seed;
}

ordered_json toJson(const EnvironmentsSettings &settings)
{
    ordered_json environments = ordered_json::array();
    for (const DeploymentEnvironment &e : settings.environments) {
        ordered_json reviewers = ordered_json::array();
        for (const EnvironmentReviewer &r : e.reviewers)
            reviewers.push_back(ordered_json{{"type", rawValue(r.type)}, {"name", jr::toStd(r.name)}});
        ordered_json policy{{"kind", rawValue(e.branchPolicy.kind)}};
        if (e.branchPolicy.kind == DeploymentBranchPolicy::Kind::custom) {
            policy["branches"] = stringsJson(e.branchPolicy.branchPatterns);
            policy["tags"] = stringsJson(e.branchPolicy.tagPatterns);
        }
        environments.push_back(ordered_json{{"name", jr::toStd(e.name)},
                                            {"reviewers", std::move(reviewers)},
                                            {"preventSelfReview", e.preventSelfReview},
                                            {"waitTimer", e.waitTimer},
                                            {"branchPolicy", std::move(policy)}});
    }
    return ordered_json{{"exact", settings.exact}, {"environments", std::move(environments)}};
}

EnvironmentsSettings environmentsSettingsFromJson(const json &value, const jr::Path &path)
{
    jr::object(value, path);
    EnvironmentsSettings settings;
    settings.exact = jr::optionalBool(value, path.member("exact")).value_or(false);
    const jr::Path listPath = path.member("environments");
    const json &list = jr::array(jr::required(value, listPath), listPath);
    qsizetype index = 0;
    for (const json &element : list) {
        const jr::Path ePath = listPath.element(index++);
        jr::object(element, ePath);
        DeploymentEnvironment e;
        e.name = jr::requiredString(element, ePath.member("name"));
        const jr::Path reviewersPath = ePath.member("reviewers");
        if (const json *reviewers = jr::optional(element, reviewersPath)) {
            qsizetype r = 0;
            for (const json &entry : jr::array(*reviewers, reviewersPath)) {
                const jr::Path rPath = reviewersPath.element(r++);
                jr::object(entry, rPath);
                const QString type = jr::requiredString(entry, rPath.member("type"));
                if (type != u"user"_s && type != u"team"_s)
                    jr::failValue(rPath.member("type"));
                e.reviewers.append(EnvironmentReviewer{type == u"team"_s ? EnvironmentReviewer::Type::team
                                                                         : EnvironmentReviewer::Type::user,
                                                       jr::requiredString(entry, rPath.member("name"))});
            }
        }
        e.preventSelfReview = jr::optionalBool(element, ePath.member("preventSelfReview")).value_or(false);
        const jr::Path timerPath = ePath.member("waitTimer");
        if (const json *timer = jr::optional(element, timerPath))
            e.waitTimer = int(jr::integer(*timer, timerPath));
        const jr::Path policyPath = ePath.member("branchPolicy");
        if (const json *policy = jr::optional(element, policyPath)) {
            jr::object(*policy, policyPath);
            const QString kind = jr::requiredString(*policy, policyPath.member("kind"));
            if (kind == u"all"_s)
                e.branchPolicy.kind = DeploymentBranchPolicy::Kind::allBranches;
            else if (kind == u"protected"_s)
                e.branchPolicy.kind = DeploymentBranchPolicy::Kind::protectedBranches;
            else if (kind == u"custom"_s)
                e.branchPolicy.kind = DeploymentBranchPolicy::Kind::custom;
            else
                jr::failValue(policyPath.member("kind"));
            e.branchPolicy.branchPatterns = stringsFromJson(*policy, policyPath.member("branches"));
            e.branchPolicy.tagPatterns = stringsFromJson(*policy, policyPath.member("tags"));
        }
        settings.environments.append(std::move(e));
    }
    return settings;
}

} // namespace talvora
