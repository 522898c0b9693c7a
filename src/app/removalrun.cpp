// Removal runs: deleting secrets and variables
// from the repositories of a preset, on the apply engine's lanes and pause.

#include "app/journal/restore.h"
#include "app/logging.h"
#include "app/ratelimitpause.h"
#include "app/runner.h"
#include "app/sections/secrets/secretssection.h"
#include "app/sections/variables/variablessection.h"
#include "app/uploadengine.h"

#include "model/blanks.h"
#include "model/error.h"
#include "model/secretnames.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <vector>

namespace talvora {

using namespace Qt::StringLiterals;
using Status = UploadResult::Status;

struct UploadEngine::RemovalRun
{
    QPointer<UploadEngine> guard;
    SecretTarget target = SecretTarget::actions;
    QString environment;
    QList<RepositoryRemoval> removals;
    GitHubClient client; // sends through `pause`
    std::shared_ptr<RateLimitPause> pause;
    std::optional<OrganizationRemoval> organization;
    OrganizationDestination destination; // login trimmed
    QList<Repository> catalogue; // ids of the repositories losing access
    bool refused = false; // the organization item's read failed every line: nothing is sent

    [[nodiscard]] UploadEngine *engine() const { return guard.data(); }
    [[nodiscard]] bool stopped() const { return !guard || pause->closed(); }
};

namespace {

// True when GitHub removed the item, false when it answered 404; each
// section knows its own DELETE.
QCoro::Task<bool> deleteItem(GitHubClient client, QString repository, SecretTarget target, QString environment,
                             RemovalItem item)
{
    if (item.kind == RemovalItem::Kind::variable)
        co_return co_await VariablesSection::remove(client, repository, target, environment, item.name);
    co_return co_await SecretsSection::remove(client, repository, target, environment, item.name);
}

OrganizationItem organizationItem(const RemovalItem &item)
{
    return OrganizationItem{item.kind == RemovalItem::Kind::variable ? OrganizationItem::Kind::variable
                                                                     : OrganizationItem::Kind::secret,
                            item.id, item.name, QString()};
}

// The repository's id: from the catalogue (case-blind), else read from GitHub.
QCoro::Task<qint64> repositoryID(GitHubClient client, QList<Repository> catalogue, QString name)
{
    const QString wanted = name.toCaseFolded();
    for (const Repository &repository : catalogue) {
        if (repository.fullName.toCaseFolded() == wanted)
            co_return repository.id;
    }
    const Repository read = co_await client.fetchRepository(std::move(name));
    co_return read.id;
}

// Takes the item out of the preset; false when the preset does not hold it.
bool dropItem(SecretSet &preset, const RemovalItem &item)
{
    switch (item.kind) {
    case RemovalItem::Kind::secret:
        return preset.secrets.removeIf([&](const SecretItem &secret) { return secret.id == item.id; }) > 0;
    case RemovalItem::Kind::variable:
        return preset.variables.removeIf([&](const VariableItem &variable) { return variable.id == item.id; }) > 0;
    }
    return false;
}

// Every item of the plan once, in the order first met.
QList<RemovalItem> distinctItems(const QList<RepositoryRemoval> &removals)
{
    QList<RemovalItem> items;
    for (const RepositoryRemoval &removal : removals) {
        for (const RemovalItem &item : removal.items) {
            if (std::none_of(items.cbegin(), items.cend(), [&](const RemovalItem &i) { return i.id == item.id; }))
                items.append(item);
        }
    }
    return items;
}

// "«NOMBRE»" for one item, otherwise "N secretos" (or variables, or elementos when mixed).
QString itemsText(const QList<RemovalItem> &items)
{
    if (items.size() == 1)
        return QStringLiteral("«") + items.first().name + QStringLiteral("»");
    const auto all = [&](RemovalItem::Kind kind) {
        return std::all_of(items.cbegin(), items.cend(), [&](const RemovalItem &i) { return i.kind == kind; });
    };
    const QString what = all(RemovalItem::Kind::secret) ? QStringLiteral(" secretos")
            : all(RemovalItem::Kind::variable)          ? QStringLiteral(" variables")
                                                        : QStringLiteral(" elementos");
    return QString::number(items.size()) + what;
}

bool isDone(Status::Kind kind)
{
    return kind == Status::Kind::removed || kind == Status::Kind::absent;
}

} // namespace

QList<RepositoryRemoval> UploadEngine::removalFromAll(const SecretSet &preset, const RemovalItem &item)
{
    QList<RepositoryRemoval> removals;
    QSet<QString> seen;
    for (const QString &repository : preset.repositories) {
        if (!seen.contains(repository)) {
            seen.insert(repository);
            removals.append(RepositoryRemoval{repository, {item}});
        }
    }
    return removals;
}

QString UploadEngine::itemPhrase(const RemovalItem &item)
{
    return (item.kind == RemovalItem::Kind::variable ? u"la variable «"_s : u"el secreto «"_s) + item.name + u"»"_s;
}

QString UploadEngine::accessRefusal(const RemovalItem &item, const QString &organization, SecretVisibility visibility)
{
    QString phrase = itemPhrase(item);
    phrase[0] = phrase[0].toUpper();
    switch (visibility) {
    case SecretVisibility::all: phrase += u" es visible para todos los repositorios"_s; break;
    case SecretVisibility::privateRepositories: phrase += u" es visible para los repositorios privados"_s; break;
    // GitHub refused (409): it is no longer visible to chosen repositories only.
    case SecretVisibility::selected: phrase += u" ya no es visible solo para repositorios elegidos"_s; break;
    }
    return phrase + u" de la organización "_s + organization
            + u": no se puede quitar el acceso solo a los repositorios del preset sin cambiar quién más puede "
              u"leerlo."_s;
}

bool UploadEngine::removablePerRepository(const SecretSet &preset)
{
    if (preset.target == SecretTarget::organization)
        return false;
    return preset.target != SecretTarget::environment || !trimmedBlanks(preset.environment).isEmpty();
}

QString UploadEngine::removalQuestion(const QList<RepositoryRemoval> &removals)
{
    const auto repositories = std::count_if(removals.cbegin(), removals.cend(),
                                            [](const RepositoryRemoval &r) { return !r.items.isEmpty(); });
    const QString where = repositories == 1 ? QStringLiteral("1 repositorio")
                                            : QString::number(repositories) + QStringLiteral(" repositorios");
    return QStringLiteral("¿Eliminar ") + itemsText(distinctItems(removals)) + QStringLiteral(" de ") + where
            + QStringLiteral("?");
}

void UploadEngine::setRemoval(std::optional<Removal> removal)
{
    const bool was = m_removal.has_value();
    m_removal = std::move(removal);
    if (was != m_removal.has_value())
        Q_EMIT runKindChanged();
}

QCoro::Task<> UploadEngine::startRemoval(QUuid setID, QList<RepositoryRemoval> removals)
{
    if (!m_presets.hasPreset(setID) || isUploading())
        co_return;
    const SecretSet preset = m_presets.preset(setID);
    // No request goes to a path that cannot exist.
    if (!removablePerRepository(preset))
        co_return;
    Removal removal;
    removal.setID = setID;
    removal.target = preset.target;
    removal.environment = trimmedBlanks(preset.environment);
    removal.uploadDestination = QStringLiteral("Eliminar ") + itemsText(distinctItems(removals)) + QStringLiteral(" · ")
            + targetLabel(preset);
    removals.removeIf([](const RepositoryRemoval &r) { return r.items.isEmpty(); });
    removal.outstanding = removals;
    if (removals.isEmpty() || !m_connection.makeClient())
        co_return;
    setRemoval(removal);
    co_await runRemoval(std::move(removals), false);
}

QCoro::Task<> UploadEngine::startOrganizationRemoval(QUuid setID, RemovalItem item, OrganizationRemoval what)
{
    if (!m_presets.hasPreset(setID) || isUploading())
        co_return;
    const SecretSet preset = m_presets.preset(setID);
    if (preset.target != SecretTarget::organization || !preset.organization
        || trimmedBlanks(preset.organization->login).isEmpty() || item.name.isEmpty())
        co_return;
    Removal removal;
    removal.setID = setID;
    removal.target = preset.target;
    removal.organization = what;
    removal.destination = *preset.organization;
    removal.destination.login = trimmedBlanks(removal.destination.login);
    const QString element = organizationElementName(preset);
    QList<RepositoryRemoval> removals;
    if (what == OrganizationRemoval::access) {
        removals = removalFromAll(preset, item);
        removal.uploadDestination = u"Quitar el acceso a «"_s + item.name + u"» · "_s + element;
    } else {
        removals = {RepositoryRemoval{element, {item}}};
        removal.uploadDestination = u"Eliminar «"_s + item.name + u"» · "_s + element;
    }
    removal.outstanding = removals;
    if (removals.isEmpty() || !m_connection.makeClient())
        co_return;
    setRemoval(removal);
    co_await runRemoval(std::move(removals), false);
}

QCoro::Task<> UploadEngine::retryRemoval()
{
    const QStringList failed = failedRepositories(m_uploads);
    QList<RepositoryRemoval> again;
    for (const RepositoryRemoval &removal : m_removal->outstanding) {
        if (failed.contains(removal.repository) && !removal.items.isEmpty())
            again.append(removal);
    }
    if (again.isEmpty())
        co_return;
    co_await runRemoval(std::move(again), true);
}

QCoro::Task<> UploadEngine::runRemoval(QList<RepositoryRemoval> removals, bool retry)
{
    const std::optional<GitHubClient> client = m_connection.makeClient();
    if (!client || isUploading() || !m_removal)
        co_return;
    const Removal &removal = *m_removal;

    setUploadSetID(removal.setID);
    setUploadSetName(displayName(m_presets.preset(removal.setID)));
    setUploadDestination(removal.uploadDestination);
    const bool access = removal.organization == OrganizationRemoval::access;
    QList<RepositoryUpload> uploads;
    uploads.reserve(removals.size());
    for (const RepositoryRemoval &r : removals) {
        QList<UploadResult> lines;
        for (const RemovalItem &item : r.items) {
            // An access line speaks of the access, whatever the item's kind.
            const auto kind = access                           ? UploadResult::Item::step
                    : item.kind == RemovalItem::Kind::variable ? UploadResult::Item::variable
                                                               : UploadResult::Item::secret;
            lines.append(
                    UploadResult{item.id, access ? u"Acceso a "_s + item.name : item.name, Status::pending(), kind});
        }
        uploads.append(RepositoryUpload{r.repository, lines, std::nullopt});
    }
    setUploads(uploads);
    QHash<QUuid, JournalLine::What> what;
    for (const RepositoryRemoval &r : removals) {
        for (const RemovalItem &item : r.items)
            what.insert(item.id, access ? JournalLine::What::organizationSelection : JournalLine::What::removal);
    }
    beginJournalRun(removal.organization ? JournalRun::Kind::organizationRemoval : JournalRun::Kind::removal, retry,
                    std::move(what), removal.organization ? u"Organización "_s + removal.destination.login : QString(),
                    removal.destination.login);
    setUploading(true);
    Q_EMIT runStarted();
    qCDebug(lcApply).nospace() << "removal start: " << (retry ? "retry, " : "") << removals.size() << " repositories";

    const std::shared_ptr<RateLimitPause> pause = openGate();
    const auto run = std::make_shared<RemovalRun>(RemovalRun{this, removal.target, removal.environment, removals,
                                                             client->withGate(pause), pause, removal.organization,
                                                             removal.destination, m_connection.repositories()});

    if (run->organization) {
        const std::optional<QString> refusal = co_await checkOrganizationItem(run);
        if (!run->engine())
            co_return;
        if (refusal) {
            failPendingLines(*refusal);
            run->refused = true;
        }
    }

    // Named first: GCC 12 destroys a lambda made inside a co_await expression twice.
    const std::function<QCoro::Task<>(qsizetype)> work = [run](qsizetype i) {
        return removeFromRepository(run, run->removals.at(i));
    };
    const std::function<bool()> stopped = [run] { return run->refused || run->stopped(); };
    co_await runLanes(run->removals.size(), work, stopped);
    if (!run->engine())
        co_return;

    endJournalRun();
    closeGate();
    setUploading(false);
    settleRemoval();
}

QCoro::Task<std::optional<QString>> UploadEngine::checkOrganizationItem(std::shared_ptr<RemovalRun> run)
{
    const RemovalItem item = distinctItems(run->removals).value(0);
    std::optional<OrganizationItemPlan> plan;
    QString failure;
    try {
        plan = co_await readItemPlan(run->client, run->destination, organizationItem(item), {}, std::nullopt);
    } catch (const NotSentError &) {
        co_return std::nullopt; // the closed gate failed the lines already
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!plan)
        co_return failure;
    if (!plan->exists) {
        // Not "No existía": a missing organization, or one the token cannot
        // see, answers the same 404.
        QString phrase = itemPhrase(item);
        phrase[0] = phrase[0].toUpper();
        co_return phrase + u" no está en la organización "_s + run->destination.login
                + u" (o el token no la ve). No se ha cambiado nada."_s;
    }
    if (run->organization == OrganizationRemoval::access && plan->visibility != SecretVisibility::selected)
        co_return accessRefusal(item, run->destination.login, plan->visibility);
    co_return std::nullopt;
}

// True when removed, false when absent; throws what the line fails with.
QCoro::Task<bool> UploadEngine::removeOne(std::shared_ptr<RemovalRun> run, QString repository, RemovalItem item)
{
    const GitHubClient &client = run->client;
    const QString &login = run->destination.login;
    const bool variable = item.kind == RemovalItem::Kind::variable;
    // (No co_await inside a conditional expression: GCC 12 evaluates both branches.)
    if (run->organization == OrganizationRemoval::item) {
        if (variable)
            co_return co_await client.deleteOrganizationVariable(login, item.name);
        co_return co_await client.deleteOrganizationSecret(login, run->destination.kind, item.name);
    }
    if (run->organization == OrganizationRemoval::access) {
        const qint64 id = co_await repositoryID(client, run->catalogue, repository);
        if (UploadEngine *engine = run->engine()) {
            // Given back by a restore: the repository rejoins the item's readers.
            engine->m_lineValues.insert(
                    {repository, item.id},
                    LineValues{u"con acceso"_s, u"sin acceso"_s,
                               organizationAccessRestore(login,
                                                         variable ? std::nullopt : std::optional(run->destination.kind),
                                                         item.name, repository, id)});
        }
        bool refused = false;
        bool removed = false;
        try {
            if (variable)
                removed = co_await client.removeVariableSelectedRepository(login, item.name, id);
            else
                removed = co_await client.removeSelectedRepository(login, run->destination.kind, item.name, id);
        } catch (const GitHubError &error) {
            if (error.statusCode() != 409)
                throw;
            refused = true; // the visibility changed since the item was read
        }
        if (refused)
            throw Error(accessRefusal(item, login, SecretVisibility::selected));
        co_return removed;
    }
    if (co_await deleteItem(client, repository, run->target, run->environment, item))
        co_return true;
    // The same 404 comes for a repository that does not exist or that the
    // token cannot see: "absent" only once the repository reads.
    co_await client.fetchRepositoryDetails(repository);
    co_return false;
}

QCoro::Task<> UploadEngine::removeFromRepository(std::shared_ptr<RemovalRun> run, RepositoryRemoval removal)
{
    for (const RemovalItem &item : removal.items) {
        run->engine()->setLine(removal.repository, item.id, Status::running());
        std::optional<bool> removed;
        std::optional<QString> failure;
        try {
            removed = co_await removeOne(run, removal.repository, item);
        } catch (...) {
            failure = describeError(std::current_exception());
        }
        // The answer to a request already sent is written even after a stop.
        UploadEngine *engine = run->engine();
        if (!engine)
            co_return;
        engine->setLine(removal.repository, item.id,
                        removed ? (*removed ? Status::removed() : Status::absent()) : Status::failed(*failure));
        if (run->stopped())
            co_return;
    }
}

void UploadEngine::settleRemoval()
{
    if (!m_removal)
        return;
    Removal &removal = *m_removal;
    QList<RemovalItem> touched;
    for (const RepositoryUpload &upload : m_uploads) {
        const auto found = std::find_if(removal.outstanding.begin(), removal.outstanding.end(),
                                        [&](const RepositoryRemoval &r) { return r.repository == upload.repository; });
        if (found == removal.outstanding.end())
            continue;
        for (const UploadResult &line : upload.results) {
            if (upload.error || !isDone(line.status.kind))
                continue;
            for (const RemovalItem &item : found->items) {
                if (item.id == line.id)
                    touched.append(item);
            }
            found->items.removeIf([&](const RemovalItem &item) { return item.id == line.id; });
        }
    }
    removal.outstanding.removeIf([](const RepositoryRemoval &r) { return r.items.isEmpty(); });

    logRunEnd("removal end", {Status::Kind::removed, Status::Kind::absent});

    if (!m_presets.hasPreset(removal.setID))
        return;
    SecretSet preset = m_presets.preset(removal.setID);
    bool changed = false;
    for (const RemovalItem &item : touched) {
        if (!item.inPreset)
            continue;
        const bool elsewhere =
                std::any_of(removal.outstanding.cbegin(), removal.outstanding.cend(), [&](const RepositoryRemoval &r) {
                    return std::any_of(r.items.cbegin(), r.items.cend(),
                                       [&](const RemovalItem &i) { return i.id == item.id; });
                });
        if (!elsewhere && dropItem(preset, item)) {
            changed = true;
            qCDebug(lcApply).noquote() << "removed from the preset:" << item.name;
        }
    }
    if (!changed)
        return;
    m_presets.setPreset(removal.setID, preset);
    m_presets.saveNow();
}

} // namespace talvora
