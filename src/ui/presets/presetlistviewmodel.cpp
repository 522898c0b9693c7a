/*
 * Turns the preset list, the navigation path and the upload engine into what the preset list
 * screen binds to. The row model keeps its own copy of the presets, and the view model brings it
 * up to date: one row for an edit, a full sync when presets come, go or move. attach() makes the
 * connections and the first fill, so the data starts to flow there. Row actions do not touch the
 * rows themselves; they go to the state or the navigation, whose signals lead back to the
 * bindings. Two timers refresh texts that age without any change in the data.
 */
#include "presetlistviewmodel.h"

#include "ui/components/relativetime.h"
#include "ui/upload/uploadviewmodel.h"

#include "model/secretnames.h"

#include <algorithm>

namespace talvora {

// ---------------------------------------------------------------------------
// SetRowsModel

SetRowsModel::SetRowsModel(QObject *parent) : SyncedListModel(parent)
{ }

QString SetRowsModel::title(const SecretSet &set)
{
    return displayName(set);
}

QString SetRowsModel::badgeSymbol(SecretTarget target)
{
    switch (target) {
    case SecretTarget::actions: return QStringLiteral("gearshape.2");
    case SecretTarget::dependabot: return QStringLiteral("shield.lefthalf.filled");
    case SecretTarget::codespaces: return QStringLiteral("laptopcomputer");
    case SecretTarget::environment: return QStringLiteral("server.rack");
    case SecretTarget::organization: return QStringLiteral("building.2");
    }
    return {};
}

// A preset that was never sent gets an empty text. The caller passes the current time, so the
// result depends on the arguments alone.
QString SetRowsModel::sentText(const SecretSet &set, const QDateTime &now)
{
    if (!set.lastSentAt)
        return {};
    return QStringLiteral("Enviado ") + relativeTimeText(*set.lastSentAt, now);
}

void SetRowsModel::setSets(const QList<SecretSet> &sets)
{
    // The id is what identifies a row: a preset with a new name or content is still the same row,
    // not one removed and another added.
    syncRows(m_sets, sets, [](const SecretSet &set) { return set.id; });
}

// True means that the row exists, even if nothing in it changed. The caller takes false as the cue
// for a full sync, so the two cases must stay apart.
bool SetRowsModel::updateSet(const SecretSet &set)
{
    for (qsizetype i = 0; i < m_sets.size(); ++i) {
        if (m_sets[i].id != set.id)
            continue;
        // Equal content emits nothing, which spares the view a needless repaint of the row.
        if (!(m_sets[i] == set)) {
            m_sets[i] = set;
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
        return true;
    }
    return false;
}

bool SetRowsModel::holdsInOrder(const QList<SecretSet> &sets) const
{
    // With both end iterators given, std::equal also compares the lengths: rows A, B against
    // presets A, B, C give false without reading past the end.
    return std::equal(m_sets.cbegin(), m_sets.cend(), sets.cbegin(), sets.cend(),
                      [](const SecretSet &row, const SecretSet &set) { return row.id == set.id; });
}

void SetRowsModel::refreshTimes()
{
    // Rows of presets never sent have no time to age. Naming the role lets the view read just that
    // text again instead of the whole row.
    for (qsizetype i = 0; i < m_sets.size(); ++i) {
        if (m_sets[i].lastSentAt)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {SentTextRole});
    }
}

int SetRowsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : int(m_sets.size());
}

QVariant SetRowsModel::data(const QModelIndex &index, int role) const
{
    // This also rejects a row beyond the end, so the access to m_sets below needs no range check
    // of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SecretSet &set = m_sets[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return title(set);
    case PresetIdRole: return uuidText(set.id);
    case BadgeSymbolRole: return badgeSymbol(set.target);
    case HasProblemsRole: return !problems(set).isEmpty();
    case SecretCountRole: return int(set.secrets.size());
    case RepositoriesLabelRole: return repositoriesLabel(set);
    // Until setClock() has run there is no shared clock, and the system time in UTC stands in for
    // it.
    case SentTextRole: return sentText(set, m_clock ? m_clock->now() : QDateTime::currentDateTimeUtc());
    default: return {};
    }
}

QHash<int, QByteArray> SetRowsModel::roleNames() const
{
    // Delegates reach the roles by these names, so renaming one breaks the bindings that use it.
    return {
            {PresetIdRole, "presetId"},       {TitleRole, "title"},
            {BadgeSymbolRole, "badgeSymbol"}, {HasProblemsRole, "hasProblems"},
            {SecretCountRole, "secretCount"}, {RepositoriesLabelRole, "repositoriesLabel"},
            {SentTextRole, "sentText"},
    };
}

// ---------------------------------------------------------------------------
// PresetListViewModel

namespace {

std::optional<QUuid> idFromText(const QString &text)
{
    return uuidFromText(text);
}

// The text goes to the view as the page kind and also forms the first half of a route's key in
// routes().
QString routeKind(const Route &route)
{
    switch (route.kind) {
    case Route::Kind::set: return QStringLiteral("set");
    case Route::Kind::repositories: return QStringLiteral("repositories");
    case Route::Kind::githubStatus: return QStringLiteral("githubStatus");
    case Route::Kind::history: return QStringLiteral("history");
    case Route::Kind::latestRun: return QStringLiteral("latestRun");
    }
    return {};
}

} // namespace

PresetListViewModel::PresetListViewModel(QObject *parent) : ViewModel(parent)
{
    // The timers are only set up here. This one starts in attach(), while the countdown timer runs
    // only when followRun() finds a paused run with its banner showing.
    m_clockTimer.setInterval(30'000);
    connect(&m_clockTimer, &QTimer::timeout, &m_rows, &SetRowsModel::refreshTimes);
    m_countdownTimer.setInterval(1000);
    // No remaining time is stored: each tick makes the bindings read runBannerText() again, which
    // works it out from the clock.
    connect(&m_countdownTimer, &QTimer::timeout, this, &PresetListViewModel::runBannerChanged);
}

void PresetListViewModel::attach()
{
    AppState *s = state();
    // The clock is set before the first rows arrive, so their times come from it from the start.
    // The model keeps a plain pointer and does not own the clock.
    m_rows.setClock(&services()->clock());
    // An edit touches its own row; only a preset added, removed or moved
    // walks the whole list.
    connect(s, &AppState::presetChanged, this, [this](const QUuid &id) {
        // A preset without a row yet needs the full sync, and followPresets() then announces the
        // routes itself. Otherwise they are announced here, since an open page's title may have
        // changed with the edit.
        if (!m_rows.updateSet(state()->preset(id)))
            followPresets();
        else
            Q_EMIT routesChanged();
    });
    connect(s, &AppState::secretSetsChanged, this, [this] {
        // Only ids and order count here. Going from A, B to B, A syncs the list, while new content
        // in A is left to the presetChanged handler.
        if (!m_rows.holdsInOrder(state()->secretSets()))
            followPresets();
    });
    connect(navigation(), &Navigation::pathChanged, this, &PresetListViewModel::routesChanged);
    connect(navigation(), &Navigation::showUploadSheetChanged, this, &PresetListViewModel::showUploadSheetChanged);
    connect(engine(), &UploadEngine::isUploadingChanged, this, &PresetListViewModel::followUploading);
    // The banner shows only while the sheet is closed, so the same signal also has to update the
    // banner and its countdown.
    connect(navigation(), &Navigation::showUploadSheetChanged, this, &PresetListViewModel::followRun);
    connect(engine(), &UploadEngine::uploadResumesAtChanged, this, &PresetListViewModel::followRun);
    connect(engine(), &UploadEngine::uploadsChanged, this, [this] {
        // Progress alters nothing but the banner's count, so a hidden banner has nothing to read
        // again.
        if (showRunBanner())
            Q_EMIT runBannerChanged();
    });
    connect(engine(), &UploadEngine::uploadSetNameChanged, this, &PresetListViewModel::runBannerChanged);
    followPresets();
    m_clockTimer.start();
    // The connections report later changes only, so the values that hold at this moment are
    // announced once by hand.
    Q_EMIT routesChanged();
    Q_EMIT showUploadSheetChanged();
    Q_EMIT uploadSheetDismissibleChanged();
}

void PresetListViewModel::followPresets()
{
    // Read before the sync, because isEmptyChanged is due only when the list crosses between empty
    // and filled.
    const bool wasEmpty = m_rows.rowCount() == 0;
    m_rows.setSets(state()->secretSets());
    if (wasEmpty != (m_rows.rowCount() == 0))
        Q_EMIT isEmptyChanged();
    // A route's title and whether its preset still exists follow the presets.
    Q_EMIT routesChanged();
}

bool PresetListViewModel::isEmpty() const
{
    return m_rows.rowCount() == 0;
}

void PresetListViewModel::setShowSettings(bool show)
{
    if (m_showSettings == show)
        return;
    m_showSettings = show;
    Q_EMIT showSettingsChanged();
}

QString PresetListViewModel::deletionTitle() const
{
    if (!m_pendingDeletion)
        return {};
    return QStringLiteral("¿Eliminar «") + SetRowsModel::title(*m_pendingDeletion) + QStringLiteral("»?");
}

QString PresetListViewModel::openPresetId() const
{
    // Every page of the tab belongs to the preset of the first one.
    if (!state() || navigation()->path().isEmpty())
        return {};
    return uuidText(navigation()->path().constFirst().id);
}

QVariantList PresetListViewModel::routes() const
{
    QVariantList list;
    if (!state())
        return list;
    // One copy serves the whole loop: the iterator found and the end it is compared with must come
    // from the same list.
    const QList<SecretSet> sets = state()->secretSets();
    for (const Route &route : navigation()->path()) {
        const auto found =
                std::find_if(sets.cbegin(), sets.cend(), [&](const SecretSet &s) { return s.id == route.id; });
        const QString id = uuidText(route.id);
        // The key joins kind and id, as in "repositories:" plus the id, so two pages of one preset
        // have different keys. A route whose preset is gone stays in the list with exists false
        // and an empty title.
        list.append(QVariantMap{
                {QStringLiteral("key"), routeKind(route) + QLatin1Char(':') + id},
                {QStringLiteral("kind"), routeKind(route)},
                {QStringLiteral("id"), id},
                {QStringLiteral("exists"), found != sets.cend()},
                {QStringLiteral("title"), found != sets.cend() ? SetRowsModel::title(*found) : QString()},
        });
    }
    return list;
}

bool PresetListViewModel::showUploadSheet() const
{
    return state() && navigation()->showUploadSheet();
}

// With no run the sheet can always close. During a run it can close only while uploadResumesAt is
// set, that is, during a pause.
bool PresetListViewModel::uploadSheetDismissible() const
{
    return !state() || !engine()->isUploading() || engine()->uploadResumesAt().has_value();
}

// Called both when a run starts and when it ends. At the start isUploading() is true, so only
// followRun() does anything. At the end the sheet opens before followRun(), which then sees it as
// shown.
void PresetListViewModel::followUploading()
{
    // A run whose sheet was closed during a pause shows its outcome when it ends.
    if (state() && !engine()->isUploading() && !navigation()->showUploadSheet() && !engine()->uploads().isEmpty())
        navigation()->setShowUploadSheet(true);
    followRun();
}

// Runs whenever the uploading state, the sheet or the pause changes, and derives everything anew
// from the engine and the navigation, so the order of those signals does not matter.
void PresetListViewModel::followRun()
{
    const bool countingDown = showRunBanner() && engine()->uploadResumesAt();
    // Calling start() on a running QTimer begins its interval again, so a burst of signals could
    // keep pushing the next tick away.
    if (countingDown && !m_countdownTimer.isActive())
        m_countdownTimer.start();
    else if (!countingDown)
        m_countdownTimer.stop();
    Q_EMIT uploadSheetDismissibleChanged();
    Q_EMIT runBannerChanged();
}

bool PresetListViewModel::showRunBanner() const
{
    return state() && engine()->isUploading() && !navigation()->showUploadSheet();
}

QString PresetListViewModel::runBannerText(const QString &setName, const QList<RepositoryUpload> &uploads,
                                           std::optional<std::chrono::milliseconds> left, bool removal)
{
    const QString lead = (removal ? QStringLiteral("Eliminando de «") : QStringLiteral("Aplicando «")) + setName
            + QStringLiteral("»: ");
    // A pause takes precedence over the progress. Without one, 3 finished uploads out of 8 for a
    // preset "web" read "Aplicando «web»: 3 de 8."
    if (left)
        return lead + QStringLiteral("GitHub pidió esperar, se reanuda en ") + UploadViewModel::countdownText(*left)
                + QLatin1Char('.');
    const UploadViewModel::Counts counts = UploadViewModel::counts(uploads);
    return lead + QString::number(counts.finished) + QStringLiteral(" de ") + QString::number(counts.total)
            + QLatin1Char('.');
}

QString PresetListViewModel::runBannerText() const
{
    if (!showRunBanner())
        return {};
    // Stays empty unless the run is paused, and that choice alone decides between the countdown
    // and the progress text.
    std::optional<std::chrono::milliseconds> left;
    if (const std::optional<QDateTime> &until = engine()->uploadResumesAt())
        left = std::chrono::milliseconds(services()->clock().now().msecsTo(*until));
    return runBannerText(engine()->uploadSetName(), engine()->uploads(), left, engine()->isRemoval());
}

void PresetListViewModel::appear()
{
    // Not while a load runs: that one will fill the list.
    if (state() && state()->repositories().isEmpty() && !state()->isLoadingRepositories())
        state()->loadRepositories(); // runs on by itself; it reports into the state
}

void PresetListViewModel::reload()
{
    if (state() && !state()->isLoadingRepositories())
        state()->loadRepositories(); // runs on by itself; it reports into the state
}

void PresetListViewModel::addSet()
{
    if (navigation())
        navigation()->openNewPreset();
}

// Text that is not a valid id is ignored and leaves the path as it is.
void PresetListViewModel::open(const QString &presetId)
{
    const auto id = idFromText(presetId);
    if (!state() || !id)
        return;
    // A row opens from the list, the root of the path: on a wide window the
    // list stays in view beside the page, and another row replaces it.
    navigation()->setPath({Route::set(*id)});
}

void PresetListViewModel::duplicate(const QString &presetId)
{
    if (const auto id = idFromText(presetId); state() && id)
        state()->duplicateSet(*id);
}

void PresetListViewModel::requestDeletion(const QString &presetId)
{
    const auto id = idFromText(presetId);
    if (!state() || !id)
        return;
    const QList<SecretSet> sets = state()->secretSets();
    const auto found = std::find_if(sets.cbegin(), sets.cend(), [&](const SecretSet &s) { return s.id == *id; });
    if (found == sets.cend())
        return;
    // The whole preset is copied, not just its id, so the dialog keeps its title even if the
    // preset changes or disappears meanwhile.
    m_pendingDeletion = *found;
    Q_EMIT pendingDeletionChanged();
}

void PresetListViewModel::confirmDeletion()
{
    if (!m_pendingDeletion)
        return;
    // The id is copied first because cancelDeletion() empties m_pendingDeletion. Clearing it
    // before the delete also makes a second confirmation do nothing.
    const QUuid id = m_pendingDeletion->id;
    cancelDeletion();
    if (state())
        state()->deleteSet(id);
}

void PresetListViewModel::cancelDeletion()
{
    if (!m_pendingDeletion)
        return;
    m_pendingDeletion.reset();
    Q_EMIT pendingDeletionChanged();
}

void PresetListViewModel::openHistory()
{
    if (state())
        navigation()->setPath({Route::history()});
}

void PresetListViewModel::pop()
{
    if (!state())
        return;
    // Works on a copy and sets the shortened path as a whole, so the navigation sees one change.
    QList<Route> path = navigation()->path();
    if (path.isEmpty())
        return;
    path.removeLast();
    navigation()->setPath(path);
}

void PresetListViewModel::closeUploadSheet()
{
    // While a run is active, only its pauses let the sheet go.
    if (state() && navigation()->showUploadSheet() && uploadSheetDismissible())
        navigation()->setShowUploadSheet(false);
}

// Only a run in progress can be reopened this way; the outcome of a finished one is shown by
// followUploading().
void PresetListViewModel::openUploadSheet()
{
    if (state() && engine()->isUploading())
        navigation()->setShowUploadSheet(true);
}

} // namespace talvora
