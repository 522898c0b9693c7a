/*
 * Edits the deployment environments of a preset and, before an exact apply, finds out what that
 * apply would take away. The setters write through changePreset(), and the getters read the preset
 * back, so no second copy of the settings is kept here. Opening the confirmation starts a check
 * that reads the preset's repositories, merges equal removals and counts them. The confirmation
 * texts and the approvals follow from the state of that check, and a serial number keeps an
 * outdated one from overwriting a newer one.
 */
#include "environmentssectionmodel.h"

#include "app/runner.h"
#include "app/sections/environments/environmentssection.h"
#include "model/error.h"
#include "ui/presets/sections/pickeroptions.h"

#include <QPointer>

namespace talvora {

using namespace Qt::StringLiterals;
using PolicyKind = DeploymentBranchPolicy::Kind;

namespace {

QString joined(const QList<EnvironmentReviewer> &reviewers, EnvironmentReviewer::Type type)
{
    QStringList names;
    for (const EnvironmentReviewer &reviewer : reviewers) {
        if (reviewer.type == type)
            names.append(reviewer.name);
    }
    return names.join(u", "_s);
}

// Replaces the reviewers of one type and keeps those of the other. With user ana and team ops,
// setting the users to bob and eva gives bob, eva, ops.
QList<EnvironmentReviewer> withNames(const QList<EnvironmentReviewer> &reviewers, EnvironmentReviewer::Type type,
                                     const QStringList &names)
{
    QList<EnvironmentReviewer> list;
    // Users first, then teams, each in the order typed.
    for (const EnvironmentReviewer::Type kind : {EnvironmentReviewer::Type::user, EnvironmentReviewer::Type::team}) {
        if (kind == type) {
            for (const QString &name : names)
                list.append(EnvironmentReviewer{type, name});
        } else {
            for (const EnvironmentReviewer &reviewer : reviewers) {
                if (reviewer.type == kind)
                    list.append(reviewer);
            }
        }
    }
    return list;
}

// Prepares an error text to be followed by another sentence: "Timeout" becomes "Timeout.", while a
// text that already ends in a full stop, or is empty, gains nothing.
QString asSentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace

EnvironmentsSectionModel::EnvironmentsSectionModel(PresetSectionHost &host, QObject *parent)
    : PresetSection(host, parent)
{ }

bool EnvironmentsSectionModel::affectedBy(const SecretSet &before, const SecretSet &after) const
{
    return before.environments != after.environments;
}

// Reads a comma separated field as typed. "@ana, Bob, , ANA" gives ana and Bob: the at sign and
// the blanks go, empty parts are skipped, and the first spelling of a repeated name wins.
QStringList EnvironmentsSectionModel::splitNames(const QString &text)
{
    QStringList names;
    for (const QString &part : text.split(u',')) {
        QString name = part.trimmed();
        if (name.startsWith(u'@'))
            name.remove(0, 1);
        const bool repeated = std::any_of(names.cbegin(), names.cend(), [&](const QString &other) {
            return other.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!name.isEmpty() && !repeated)
            names.append(name);
    }
    return names;
}

int EnvironmentsSectionModel::count() const
{
    return preset().environments ? int(preset().environments->environments.size()) : 0;
}

QVariantList EnvironmentsSectionModel::environments() const
{
    QVariantList list;
    if (!preset().environments)
        return list;
    for (const DeploymentEnvironment &e : preset().environments->environments) {
        // The view reads these keys. Lists are joined with commas, the form in which the setters
        // take them back, and the policy is the same number that setPolicy() accepts.
        list.append(QVariantMap{
                {u"name"_s, e.name},
                {u"users"_s, joined(e.reviewers, EnvironmentReviewer::Type::user)},
                {u"teams"_s, joined(e.reviewers, EnvironmentReviewer::Type::team)},
                {u"preventSelfReview"_s, e.preventSelfReview},
                {u"waitTimer"_s, e.waitTimer},
                {u"policy"_s, int(e.branchPolicy.kind)},
                {u"branches"_s, e.branchPolicy.branchPatterns.join(u", "_s)},
                {u"tags"_s, e.branchPolicy.tagPatterns.join(u", "_s)},
        });
    }
    return list;
}

bool EnvironmentsSectionModel::exact() const
{
    return preset().environments && preset().environments->exact;
}

void EnvironmentsSectionModel::setExact(bool exact)
{
    changePreset([&](SecretSet &set) {
        // The settings may not exist yet, so switching the mode first creates them without any
        // environment.
        if (!set.environments)
            set.environments = EnvironmentsSettings{};
        set.environments->exact = exact;
    });
}

// The options must stay in the order of PolicyKind, since the policy travels as a plain number in
// both directions.
QVariantList EnvironmentsSectionModel::policyOptions()
{
    // Short enough to sit beside "Ramas" on a phone.
    return {pickerOption(u"Todas las ramas"_s), pickerOption(u"Solo protegidas"_s),
            pickerOption(u"Patrones elegidos"_s)};
}

QString EnvironmentsSectionModel::footer() const
{
    // Checked first, because without environments exact mode changes nothing either.
    if (count() == 0)
        return u"No se cambia ningún entorno. Añade uno para crearlo o ajustarlo en todos los repositorios."_s;
    if (exact())
        return u"Cada entorno quedará como el preset: antes de aplicar, la confirmación nombra los revisores, "
               u"patrones y esperas que se quitarán o bajarán, y solo se quita eso. Nunca se borra un entorno."_s;
    return u"Solo se añade: no se quita ningún revisor ni patrón, no se baja la espera y no se abre la política de "
           u"ramas. Los revisores se escriben por nombre (usuarios y equipos de la organización, separados por "
           u"comas)."_s;
}

void EnvironmentsSectionModel::addEnvironment()
{
    changePreset([&](SecretSet &set) {
        if (!set.environments)
            set.environments = EnvironmentsSettings{};
        DeploymentEnvironment environment;
        // The environment the preset's secrets go into comes first to mind.
        if (set.environments->environments.isEmpty() && set.target == SecretTarget::environment)
            environment.name = set.environment.trimmed();
        // Only the first environment can come with a name filled in; later ones start blank, as
        // the same name would just repeat it.
        set.environments->environments.append(environment);
    });
}

void EnvironmentsSectionModel::removeEnvironment(int index)
{
    changePreset([&](SecretSet &set) {
        // The index comes from the view and is checked against the preset as it is inside the
        // change. This return leaves only the lambda.
        if (!set.environments || index < 0 || index >= set.environments->environments.size())
            return;
        set.environments->environments.removeAt(index);
        // Without environments the section has nothing to store.
        if (set.environments->environments.isEmpty())
            set.environments.reset();
    });
}

// The setters for a single environment pass through here, so an index out of range is ignored in
// one place.
void EnvironmentsSectionModel::changeEnvironment(int index, const std::function<void(DeploymentEnvironment &)> &change)
{
    changePreset([&](SecretSet &set) {
        if (set.environments && index >= 0 && index < set.environments->environments.size())
            change(set.environments->environments[index]);
    });
}

void EnvironmentsSectionModel::setName(int index, const QString &name)
{
    changeEnvironment(index, [&](DeploymentEnvironment &e) { e.name = name; });
}

void EnvironmentsSectionModel::setUsers(int index, const QString &text)
{
    changeEnvironment(index, [&](DeploymentEnvironment &e) {
        e.reviewers = withNames(e.reviewers, EnvironmentReviewer::Type::user, splitNames(text));
    });
}

void EnvironmentsSectionModel::setTeams(int index, const QString &text)
{
    changeEnvironment(index, [&](DeploymentEnvironment &e) {
        // section() with -1 takes what follows the last slash, and a name without a slash comes
        // through whole.
        QStringList slugs;
        // "acme/ops" names the team "ops" of the repository's organization.
        for (const QString &name : splitNames(text))
            slugs.append(name.section(u'/', -1));
        e.reviewers = withNames(e.reviewers, EnvironmentReviewer::Type::team, slugs);
    });
}

void EnvironmentsSectionModel::setPreventSelfReview(int index, bool on)
{
    changeEnvironment(index, [&](DeploymentEnvironment &e) { e.preventSelfReview = on; });
}

void EnvironmentsSectionModel::setWaitTimer(int index, const QString &minutes)
{
    bool ok = false;
    // An empty field means no wait, so it gives 0 and leaves ok false, which is why the test below
    // asks for emptiness again. " 15 " gives 15, and "15m" keeps the previous value.
    const int value = minutes.trimmed().isEmpty() ? 0 : minutes.trimmed().toInt(&ok);
    // A number out of range stays, for the problems list to name.
    if (!minutes.trimmed().isEmpty() && !ok)
        return;
    changeEnvironment(index, [&](DeploymentEnvironment &e) { e.waitTimer = value; });
}

void EnvironmentsSectionModel::setPolicy(int index, int policy)
{
    // The upper bound relies on custom being the last policy kind; one added after it would be
    // refused here.
    if (policy < 0 || policy > int(PolicyKind::custom))
        return;
    changeEnvironment(index, [&](DeploymentEnvironment &e) { e.branchPolicy.kind = PolicyKind(policy); });
}

void EnvironmentsSectionModel::setBranches(int index, const QString &text)
{
    changeEnvironment(index, [&](DeploymentEnvironment &e) { e.branchPolicy.branchPatterns = splitNames(text); });
}

void EnvironmentsSectionModel::setTags(int index, const QString &text)
{
    changeEnvironment(index, [&](DeploymentEnvironment &e) { e.branchPolicy.tagPatterns = splitNames(text); });
}

// Starts the check afresh each time the confirmation opens. Old results are cleared first, so the
// texts cannot describe an earlier state of the preset.
void EnvironmentsSectionModel::confirmationOpened()
{
    m_check = Check::none;
    m_checkError.clear();
    m_removalKeys.clear();
    m_removals.clear();
    // Raised even if no check follows, which invalidates one still running from an earlier
    // opening.
    const int serial = ++m_checkSerial;
    // Past this line the preset surely has environment settings, because exact() is false without
    // them. The dereference in the check depends on that.
    if (!exact() || count() == 0)
        return;
    m_check = Check::checking;
    const std::optional<GitHubClient> client = host().makeClient();
    if (!client) {
        m_check = Check::failed;
        m_checkError = u"No hay conexión con GitHub."_s;
        return;
    }
    const QPointer<EnvironmentsSectionModel> self(this);
    // The client, the preset and the serial are passed as parameters so that they live in the
    // coroutine, and the check describes the preset as it was when the confirmation opened.
    [](GitHubClient client, QPointer<EnvironmentsSectionModel> self, SecretSet preset, int serial) -> QCoro::Task<> {
        // One slot per repository, sized in advance, so the lanes write to separate places and the
        // results keep the order of the repositories whichever finishes first. Shared ownership
        // lets the copied lambdas reach the same list.
        auto found = std::make_shared<QList<QList<EnvironmentsSection::Removal>>>(preset.repositories.size());
        auto failure = std::make_shared<std::optional<QString>>();
        const std::function<QCoro::Task<>(qsizetype)> work = [=](qsizetype i) -> QCoro::Task<> {
            try {
                (*found)[i] = co_await EnvironmentsSection::readRemovals(client, preset.repositories.at(i),
                                                                         *preset.environments);
            } catch (...) {
                // Only the first failure is kept, with its repository in front. It also stops
                // further work, as one unread repository already makes the answer incomplete.
                if (!*failure)
                    *failure = preset.repositories.at(i) + u": "_s + describeError(std::current_exception());
            }
        };
        // Also ends the work when the model is gone, since nobody is left to take the result.
        const std::function<bool()> stopped = [=] { return failure->has_value() || !self; };
        co_await runLanes(preset.repositories.size(), work, stopped);
        // The model must still exist and no newer confirmation may have opened during the reads;
        // otherwise this result belongs to nobody.
        if (!self || self->m_checkSerial != serial)
            co_return;
        for (const QList<EnvironmentsSection::Removal> &removals : std::as_const(*found)) {
            for (const EnvironmentsSection::Removal &removal : removals) {
                // The same removal in three repositories becomes one entry with count 3 and the
                // text of the first. The key list keeps the order of first appearance for the
                // sentence.
                auto entry = self->m_removals.find(removal.key);
                if (entry == self->m_removals.end()) {
                    self->m_removalKeys.append(removal.key);
                    self->m_removals.insert(removal.key, {removal.text, 1});
                } else {
                    ++entry->second;
                }
            }
        }
        // One failure marks the whole check as failed. Entries gathered from other repositories
        // may remain, so readers must look at m_check before they use them.
        self->m_check = *failure ? Check::failed : Check::done;
        self->m_checkError = failure->value_or(QString());
        Q_EMIT self->confirmationChanged();
    }(*client, self, preset(), serial);
}

QString EnvironmentsSectionModel::confirmationText() const
{
    switch (m_check) {
    case Check::none: return {};
    case Check::checking: return u"Comprobando qué se quitará de los entornos…"_s;
    case Check::failed:
        return u"No se pudo comprobar qué se quitará de los entornos: "_s + asSentence(m_checkError)
                + u" Con «Aplicar sin quitar nada», los entornos reciben lo que el preset añade y no pierden nada."_s;
    case Check::done: break;
    }
    // An empty list means "nothing to remove" only here, after the switch has dealt with the
    // states in which the answer is not known.
    if (m_removalKeys.isEmpty())
        return u"No se quitará ni bajará nada de los entornos."_s;
    QStringList parts;
    for (const QString &key : m_removalKeys) {
        // Keys and entries are added together, so each key has its entry. A finished sentence ends
        // its parts with "(1 repositorio)" or, for three, "(3 repositorios)".
        const auto &[text, repositories] = m_removals.value(key);
        parts.append(text
                     + (repositories == 1 ? u" (1 repositorio)"_s
                                          : u" ("_s + QString::number(repositories) + u" repositorios)"_s));
    }
    return u"Se quitará o bajará de los entornos: "_s + parts.join(u"; "_s) + u'.';
}

// Filled only while the check runs, and empty again once it is done or has failed.
QString EnvironmentsSectionModel::confirmationPendingText() const
{
    return m_check == Check::checking ? u"Comprobando los entornos…"_s : QString();
}

// An empty text means that the action keeps its usual label. The failed state renames it, in line
// with collectApprovals(), which then approves nothing.
QString EnvironmentsSectionModel::confirmationActionText() const
{
    return m_check == Check::failed ? u"Aplicar sin quitar nada"_s : QString();
}

void EnvironmentsSectionModel::collectApprovals(ApprovedRemovals &approved) const
{
    // Only what this confirmation named; after a failed check, nothing.
    if (m_check != Check::done)
        return;
    for (const QString &key : m_removalKeys)
        approved.insert(key, {});
}

} // namespace talvora
