/*
 * Holds the form for a repository's merge, pull request and Pages settings, and loads and saves it
 * through GitHubClient coroutines. What GitHub last reported (m_original, m_originalPages) is kept
 * beside what the user edits (m_edited, m_pages), and the difference between them decides whether
 * there is something to save. A load replaces both sides, details first and Pages second. A save
 * sends the settings, then Pages, then reads everything back. Reloads asked for during a save are
 * put off until it ends, and both coroutines check that the model still exists before touching it
 * after a wait.
 */
#include "repositorysettingsviewmodel.h"

#include "ui/components/attempt.h"
#include "ui/components/pullrequestsettings.h"

#include "model/blanks.h"
#include "model/secretnames.h"

#include <QPointer>

#include <utility>

namespace talvora {

using namespace Qt::StringLiterals;

namespace {

QVariantMap option(const QString &title, const QString &value)
{
    return {{u"title"_s, title}, {u"value"_s, value}};
}

// Stands for Pages being off in the picker; it is matched before any build type is parsed.
const QString noneValue = u"none"_s;

} // namespace

RepositorySettingsViewModel::RepositorySettingsViewModel(QObject *parent) : ViewModel(parent)
{ }

RepositorySettings RepositorySettingsViewModel::initialSettings()
{
    RepositorySettings settings;
    settings.allowMergeCommit = true;
    settings.allowSquashMerge = true;
    settings.allowRebaseMerge = true;
    return settings;
}

// Fills the form from an answer that may lack fields. An unrecognised policy stays unset, which
// makes setCreationPolicy ignore changes. An absent merge option counts as allowed, so an answer
// without all three gives three times true and raises no missing-method error; mergeOptionsMissing
// reports that case from the details instead.
RepositorySettings RepositorySettingsViewModel::settingsFromDetails(const RepositoryDetails &details)
{
    RepositorySettings settings;
    if (details.pullRequestCreationPolicy == u"all"_s)
        settings.pullRequestCreationPolicy = PullRequestCreationPolicy::all;
    else if (details.pullRequestCreationPolicy == u"collaborators_only"_s)
        settings.pullRequestCreationPolicy = PullRequestCreationPolicy::collaboratorsOnly;
    settings.allowMergeCommit = details.allowMergeCommit.value_or(true);
    settings.allowSquashMerge = details.allowSquashMerge.value_or(true);
    settings.allowRebaseMerge = details.allowRebaseMerge.value_or(true);
    settings.deleteBranchOnMerge = details.deleteBranchOnMerge;
    return settings;
}

QString RepositorySettingsViewModel::title(const QString &repository)
{
    const QStringList pieces = repository.split(u'/', Qt::SkipEmptyParts);
    // Takes the last non-empty piece: ‹ada/tools/› gives ‹tools›. Text made only of slashes has no
    // pieces and is returned as it is.
    return pieces.isEmpty() ? repository : pieces.constLast();
}

void RepositorySettingsViewModel::setRepository(const QString &repository)
{
    if (m_repository == repository)
        return;
    m_repository = repository;
    Q_EMIT repositoryChanged();
}

RepositorySettingsViewModel::FormState RepositorySettingsViewModel::formState() const
{
    // The error wins even when details from an earlier load are still held.
    if (m_loadError)
        return LoadErrorForm;
    return m_details ? LoadedForm : EmptyForm;
}

bool RepositorySettingsViewModel::showAdminWarning() const
{
    // Warns only on an explicit false; details without permissions give no warning.
    return m_details && m_details->permissions && m_details->permissions->admin == false;
}

// ---- Pull requests ----------------------------------------------------------

void RepositorySettingsViewModel::setEdited(const RepositorySettings &edited)
{
    // The setters for the pull request fields end here, so choosing the value already set emits
    // nothing.
    if (m_edited == edited)
        return;
    m_edited = edited;
    Q_EMIT changed();
}

QString RepositorySettingsViewModel::creationPolicy() const
{
    return m_edited.pullRequestCreationPolicy ? rawValue(*m_edited.pullRequestCreationPolicy) : QString();
}

void RepositorySettingsViewModel::setCreationPolicy(const QString &policy)
{
    // Only a present policy can be changed; the picker is not shown otherwise.
    const auto parsed = pullRequestCreationPolicyFromRawValue(policy);
    if (!m_edited.pullRequestCreationPolicy || !parsed)
        return;
    RepositorySettings next = m_edited;
    next.pullRequestCreationPolicy = parsed;
    setEdited(next);
}

QVariantList RepositorySettingsViewModel::creationPolicyOptions()
{
    QVariantList options;
    for (const PullRequestCreationPolicy policy : allPullRequestCreationPolicies)
        options.append(option(creationPolicyName(policy), rawValue(policy)));
    return options;
}

void RepositorySettingsViewModel::setAllowMergeCommit(bool allow)
{
    RepositorySettings next = m_edited;
    next.allowMergeCommit = allow;
    setEdited(next);
}

void RepositorySettingsViewModel::setAllowSquashMerge(bool allow)
{
    RepositorySettings next = m_edited;
    next.allowSquashMerge = allow;
    setEdited(next);
}

void RepositorySettingsViewModel::setAllowRebaseMerge(bool allow)
{
    RepositorySettings next = m_edited;
    next.allowRebaseMerge = allow;
    setEdited(next);
}

void RepositorySettingsViewModel::setDeleteBranchOnMerge(bool remove)
{
    // As with the creation policy, a value GitHub did not return cannot be set, so it never
    // becomes a change to send.
    if (!m_edited.deleteBranchOnMerge)
        return;
    RepositorySettings next = m_edited;
    next.deleteBranchOnMerge = remove;
    setEdited(next);
}

bool RepositorySettingsViewModel::mergeOptionsMissing() const
{
    // True only when all three are absent. If just squash came back, the other two count as
    // allowed and the ordinary footer applies.
    return m_details && !m_details->allowMergeCommit && !m_details->allowSquashMerge && !m_details->allowRebaseMerge;
}

bool RepositorySettingsViewModel::pullRequestFooterIsError() const
{
    return !mergeOptionsMissing() && !hasMergeMethod(m_edited);
}

QString RepositorySettingsViewModel::pullRequestFooter() const
{
    // The order matters: missing options are explained first, then the lack of a merge method, and
    // only then the policy texts.
    if (mergeOptionsMissing())
        return u"GitHub no devolvió las opciones de merge: el token necesita permiso de administración "
               u"sobre el repositorio."_s;
    if (pullRequestFooterIsError())
        return noMergeMethodMessage;
    if (m_edited.pullRequestCreationPolicy)
        return u"«Solo colaboradores» limita la creación de pull requests a quien tiene permiso de "
               u"escritura; el resto puede verlos y comentarlos."_s;
    return u"Este servidor no permite restringir quién crea pull requests."_s;
}

// ---- Pages --------------------------------------------------------------------

QString RepositorySettingsViewModel::buildType() const
{
    return m_pages ? rawValue(m_pages->buildType) : noneValue;
}

QVariantList RepositorySettingsViewModel::buildTypeOptions() const
{
    QVariantList options;
    // Once Pages is on, this screen cannot turn it off.
    if (!m_originalPages)
        options.append(option(u"Desactivado"_s, noneValue));
    for (const PagesBuildType type : allPagesBuildTypes)
        options.append(option(buildTypeName(type), rawValue(type)));
    return options;
}

// Switches the build type and keeps the other Pages fields. The starting point is the current
// edit, else what was loaded, else the default branch with the root folder. Going from legacy to
// workflow and back therefore keeps a typed branch. An empty `type` drops the edit, which
// pagesDirty counts as no change.
void RepositorySettingsViewModel::selectBuildType(std::optional<PagesBuildType> type)
{
    if (!type) {
        if (m_pages) {
            m_pages.reset();
            Q_EMIT changed();
        }
        return;
    }
    PagesSettings next;
    if (m_pages) {
        next = *m_pages;
    } else if (m_originalPages) {
        next = *m_originalPages;
    } else {
        next.branch = defaultBranch();
        next.path = u"/"_s;
    }
    next.buildType = *type;
    // A branch of blanks only is replaced, so picking a type does not leave a legacy site without
    // a branch name when the default branch is known.
    if (trimmedBlanks(next.branch).isEmpty())
        next.branch = defaultBranch();
    if (m_pages == next)
        return;
    m_pages = next;
    Q_EMIT changed();
}

void RepositorySettingsViewModel::selectBuildType(const QString &value)
{
    // The off value clears the edit; text that is neither it nor a known build type is ignored.
    if (value == noneValue)
        selectBuildType(std::nullopt);
    else if (const auto type = pagesBuildTypeFromRawValue(value))
        selectBuildType(type);
}

bool RepositorySettingsViewModel::showBranchFields() const
{
    return m_pages && m_pages->buildType == PagesBuildType::legacy;
}

void RepositorySettingsViewModel::setPagesBranch(const QString &branch)
{
    // Without a Pages edit there is nothing to write to. The text is stored as typed, blanks
    // included; canSave does the trimming for its test.
    if (!m_pages || m_pages->branch == branch)
        return;
    m_pages->branch = branch;
    Q_EMIT changed();
}

void RepositorySettingsViewModel::setPagesPath(const QString &path)
{
    if (!m_pages || m_pages->path == path)
        return;
    m_pages->path = path;
    Q_EMIT changed();
}

QVariantList RepositorySettingsViewModel::folderOptions()
{
    return {option(pagesFolderName(u"/"_s), u"/"_s), option(pagesFolderName(u"/docs"_s), u"/docs"_s)};
}

QString RepositorySettingsViewModel::siteURL() const
{
    // Uses the loaded settings, so the address shown does not move with unsaved edits.
    if (!m_originalPages || !m_originalPages->htmlURL)
        return {};
    return m_originalPages->htmlURL->toString();
}

void RepositorySettingsViewModel::openSite()
{
    if (services() && m_originalPages && m_originalPages->htmlURL)
        services()->urlOpener().open(*m_originalPages->htmlURL);
}

QString RepositorySettingsViewModel::pagesFooter() const
{
    if (!m_originalPages && m_pages)
        return u"GitHub Pages no está activado: se activará al guardar."_s;
    if (!m_pages)
        return {};
    if (m_pages->buildType == PagesBuildType::workflow)
        return u"El sitio se publica con un workflow de GitHub Actions."_s;
    return u"El sitio se publica desde la rama y carpeta indicadas. Si la rama no existe, se crea desde "
           u"el último commit de main."_s;
}

// ---- Saving -------------------------------------------------------------------

bool RepositorySettingsViewModel::pagesDirty() const
{
    // An empty m_pages is never dirty, since there is no request that turns Pages off. Switching
    // it on from nothing is dirty, because a value differs from an empty optional.
    return m_pages && m_pages != m_originalPages;
}

bool RepositorySettingsViewModel::isDirty() const
{
    return m_edited != m_original || pagesDirty();
}

bool RepositorySettingsViewModel::canSave() const
{
    // While a read is under way its answer would replace the fields mid-save.
    if (!m_details || m_isSaving || m_isLoading || !isDirty())
        return false;
    // Applies even when only Pages was edited: the form as a whole must keep one merge method.
    if (!hasMergeMethod(m_edited))
        return false;
    // Only a branch-based site needs a branch name; a workflow one may leave it blank.
    return !m_pages || m_pages->buildType == PagesBuildType::workflow || !trimmedBlanks(m_pages->branch).isEmpty();
}

void RepositorySettingsViewModel::setSaved(bool saved)
{
    if (m_saved == saved)
        return;
    m_saved = saved;
    // Only the step from false to true gives the haptic. A save lowers the flag when it starts, so
    // each successful one is felt.
    if (saved && services())
        services()->haptics().success();
    Q_EMIT savedChanged();
    Q_EMIT changed();
}

void RepositorySettingsViewModel::reload()
{
    if (m_isSaving) {
        // A read now would put GitHub's old values into the fields the save
        // still has to send.
        m_reloadAfterSave = true;
        return;
    }
    // Loading answers the open question, so it is withdrawn first.
    if (m_confirmReload) {
        m_confirmReload = false;
        Q_EMIT changed();
    }
    loadRepositorySettings(); // runs on; its steps find this model through a QPointer
}

void RepositorySettingsViewModel::refresh()
{
    if (m_isSaving) {
        m_reloadAfterSave = true;
        return;
    }
    // With unsaved edits this only raises the question and loads nothing; asking again while it is
    // open changes nothing. discardAndReload or keepEditing settles it.
    if (isDirty()) {
        if (!m_confirmReload) {
            m_confirmReload = true;
            Q_EMIT changed();
        }
        return;
    }
    reload();
}

void RepositorySettingsViewModel::screenShown()
{
    // Also on coming back from a branch tool: edits are never dropped unasked.
    refresh();
}

void RepositorySettingsViewModel::discardAndReload()
{
    // Goes past refresh, which would ask again. The edits are replaced only when the details
    // arrive, so a failed load keeps them.
    reload();
}

void RepositorySettingsViewModel::keepEditing()
{
    if (!m_confirmReload)
        return;
    m_confirmReload = false;
    Q_EMIT changed();
}

void RepositorySettingsViewModel::finishSave(bool readBack)
{
    // Must be lowered before refresh below, which would otherwise only set m_reloadAfterSave
    // again.
    m_isSaving = false;
    Q_EMIT changed();
    // Reads and clears the request in one step, so it cannot carry over into a later save.
    const bool pending = std::exchange(m_reloadAfterSave, false);
    // After a good save everything was just read back; after a failed one the
    // edits are still there, so the request asks first.
    if (pending && !readBack)
        refresh();
}

void RepositorySettingsViewModel::save()
{
    saveRepositorySettings(); // runs on; see reload()
}

QCoro::Task<> RepositorySettingsViewModel::loadRepositorySettings()
{
    std::optional<GitHubClient> client = makeClient();
    if (!client)
        co_return;
    const QPointer<RepositorySettingsViewModel> self(this);
    // A copy, so both reads ask for the same repository even if setRepository runs between them.
    const QString repository = m_repository;
    m_isLoading = true;
    m_loadError.reset();
    Q_EMIT changed();

    Attempt<RepositoryDetails> details = co_await attempt(client->fetchRepositoryDetails(repository));
    // The model may be destroyed during any co_await, so each one is followed by this test before
    // a member is touched.
    if (!self)
        co_return; // the screen is gone
    if (details.error) {
        // Everything loaded before stays, so "Guardar" keeps its state.
        m_loadError = details.error;
        m_isLoading = false;
        Q_EMIT changed();
        co_return;
    }
    // Unsaved edits are replaced by what GitHub holds now.
    m_details = std::move(details.value);
    m_original = settingsFromDetails(*m_details);
    m_edited = m_original;
    // Shows the details while Pages is still being read. m_isLoading stays up until then, which
    // keeps canSave false.
    Q_EMIT changed();

    // Only after the details: the two reads never run side by side.
    Attempt<std::optional<PagesSettings>> pages = co_await attempt(client->fetchPages(repository));
    if (!self)
        co_return;
    // A successful read can itself hold an empty optional, which the form shows as Pages off.
    // After a failed read the fields are empty too, and m_pagesError tells the two apart; the
    // details already loaded stay in place.
    m_originalPages = pages.error ? std::nullopt : *pages.value;
    m_pagesError = pages.error;
    m_pages = m_originalPages;
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> RepositorySettingsViewModel::saveRepositorySettings()
{
    std::optional<GitHubClient> client = makeClient();
    // canSave is false while m_isSaving is up, so a second call during a save ends here.
    if (!client || !canSave())
        co_return;
    const QPointer<RepositorySettingsViewModel> self(this);
    // Everything the save sends is taken now: once started it runs to its
    // end even if the screen closes, and only the screen updates are dropped.
    const QString repository = m_repository;
    const RepositorySettings loaded = m_original;
    const RepositorySettings sent = m_edited;
    // Used as it is only if the screen closes during the settings request; while the model lives,
    // the value is taken again after it.
    std::optional<PagesSettings> pages = pagesDirty() ? m_pages : std::nullopt;
    bool createPages = !m_originalPages;
    m_isSaving = true;
    m_saveError.reset();
    setSaved(false);
    Q_EMIT changed();

    // Skipped when only Pages changed. It is also skipped on a retry after Pages failed, because
    // m_original already equals what was sent.
    if (sent != loaded) {
        const Attempt<void> update = co_await attempt(client->updateSettings(repository, loaded, sent));
        if (update.error) {
            // The edits stay on screen; nothing else is sent.
            if (self) {
                // m_original is left alone, so the same differences still count as unsaved and can
                // be sent again.
                m_saveError = update.error;
                finishSave(false);
            }
            co_return;
        }
        if (self) {
            // What GitHub now holds, so it no longer counts as a change.
            m_original = sent;
            Q_EMIT changed();
        }
    }

    // Reads members again, so it needs the model; without it the values taken at the start are
    // sent.
    if (self) {
        // The Pages fields as they stand now, edits made meanwhile included.
        pages = pagesDirty() ? m_pages : std::nullopt;
        createPages = !m_originalPages;
    }
    if (pages) {
        const Attempt<void> configured = co_await attempt(client->configurePages(repository, *pages, createPages));
        if (!self)
            co_return; // saved; nobody left to show it
        if (configured.error) {
            m_saveError = configured.error;
            // The settings sent before this are already recorded in m_original, so only Pages and
            // any later edits remain dirty.
            finishSave(false);
            co_return;
        }
    }

    if (!self)
        co_return;
    setSaved(true);
    // Runs with m_isSaving still up, so a refresh arriving during the read is put off and not
    // started beside it.
    co_await loadRepositorySettings();
    if (!self)
        co_return;
    finishSave(true);
}

} // namespace talvora
