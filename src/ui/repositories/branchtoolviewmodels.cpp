/*
 * Loads a repository's branches and runs two actions on GitHub with them: merging one branch into
 * another and adding an empty commit. A load stores the list, announces it if it differs, lets the
 * derived model repair its selection in branchesLoaded(), and then ends the loading state. Each
 * action copies its inputs before it suspends, keeps either a result or an error, and emits
 * actionChanged at its start and its end. The coroutines hold a QPointer to the model and test it
 * after the co_await, since the screen may be gone by then.
 */
#include "branchtoolviewmodels.h"

#include "ui/components/attempt.h"

#include "model/blanks.h"

#include <QPointer>

namespace talvora {

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------
// BranchToolViewModel

void BranchToolViewModel::setRepository(const QString &repository)
{
    if (m_repository == repository)
        return;
    m_repository = repository;
    Q_EMIT repositoryChanged();
}

void BranchToolViewModel::setDefaultBranch(const QString &branch)
{
    if (m_defaultBranch == branch)
        return;
    m_defaultBranch = branch;
    Q_EMIT repositoryChanged();
}

BranchToolViewModel::Overlay BranchToolViewModel::overlay() const
{
    // A list already there wins over loading and error, so a refresh does not cover the form. With
    // no branches, a failed load also gives NoOverlay, because loadError reports it.
    if (!m_branches.isEmpty())
        return NoOverlay;
    if (m_isLoading)
        return LoadingOverlay;
    return m_loadError ? NoOverlay : EmptyOverlay;
}

void BranchToolViewModel::reload()
{
    loadBranches(); // runs on; its end finds this model through a QPointer
}

QCoro::Task<> BranchToolViewModel::loadBranches()
{
    std::optional<GitHubClient> client = makeClient();
    if (!client)
        co_return;
    const QPointer<BranchToolViewModel> self(this);
    // The list already shown stays while loading.
    m_isLoading = true;
    m_loadError.reset();
    Q_EMIT loadStateChanged();

    // A closed screen asks for no further page. The task is made apart
    // from the co_await: GCC 12 miscompiles a lambda temporary there.
    QCoro::Task<QStringList> listing = client->listBranches(m_repository, [self] { return !self.isNull(); });
    const Attempt<QStringList> loaded = co_await attempt(std::move(listing));
    if (!self)
        co_return; // the screen is gone
    if (loaded.error) {
        // A failed load leaves the branches and the selection as they were.
        m_loadError = loaded.error;
        m_isLoading = false;
        Q_EMIT loadStateChanged();
        co_return;
    }
    if (m_branches != *loaded.value) {
        m_branches = *loaded.value;
        Q_EMIT branchesChanged();
    }
    // Called even if the list is unchanged, since the selection may still be unset. It has to
    // follow the assignment above because the overrides read branches().
    branchesLoaded();
    m_isLoading = false;
    Q_EMIT loadStateChanged();
}

// ---------------------------------------------------------------------------
// BranchPullViewModel

BranchPullViewModel::BranchPullViewModel(QObject *parent) : BranchToolViewModel(parent)
{
    // The targets depend on the branch list and canPull on the selection, so a new list reaches
    // the action properties through this chain of signals.
    connect(this, &BranchToolViewModel::branchesChanged, this, &BranchPullViewModel::selectionChanged);
    connect(this, &BranchPullViewModel::selectionChanged, this, &BranchPullViewModel::actionChanged);
}

QStringList BranchPullViewModel::targets() const
{
    QStringList list = branches();
    list.removeAll(m_source);
    return list;
}

void BranchPullViewModel::clearOutcome()
{
    // Emits nothing; the callers signal once their own changes are done. The result's pair of
    // names may stay, as it is read only while m_result is set.
    m_result.reset();
    m_pullError.reset();
}

void BranchPullViewModel::setSource(const QString &source)
{
    if (m_source == source)
        return;
    m_source = source;
    // The new source leaves the candidates, so a target equal to it has to move. With main, dev
    // and fix and the target dev, choosing dev as source makes main the target. A single branch
    // leaves no candidate: value(0) gives an empty name and canPull() refuses.
    const QStringList candidates = targets();
    if (!candidates.contains(m_target))
        m_target = candidates.value(0);
    clearOutcome();
    Q_EMIT selectionChanged();
}

void BranchPullViewModel::setTarget(const QString &target)
{
    if (m_target == target)
        return;
    m_target = target;
    clearOutcome();
    Q_EMIT selectionChanged();
}

void BranchPullViewModel::branchesLoaded()
{
    const QStringList &list = branches();
    // A source still in the list is kept. Otherwise main comes first, then the default branch,
    // then the first entry; an empty list clears the source.
    if (!list.contains(m_source)) {
        if (list.contains(u"main"_s))
            setSource(u"main"_s);
        else if (list.contains(defaultBranch()))
            setSource(defaultBranch());
        else
            setSource(list.value(0));
    }
    // Needed even when the source was kept: the target alone may have vanished from the new list.
    const QStringList candidates = targets();
    if (!candidates.contains(m_target))
        setTarget(candidates.value(0));
}

QString BranchPullViewModel::selectionFooter() const
{
    if (targets().isEmpty())
        return u"El repositorio solo tiene una rama: no hay rama de destino para el pull."_s;
    return u"Trae a «"_s + m_target + u"» los cambios de «"_s + m_source
            + u"» con un merge hecho en GitHub. Si hay conflictos, no se modifica nada y se indicará aquí."_s;
}

bool BranchPullViewModel::canPull() const
{
    return !m_isPulling && !m_source.isEmpty() && !m_target.isEmpty() && m_source != m_target;
}

QString BranchPullViewModel::resultKind() const
{
    if (!m_result)
        return u"none"_s;
    return m_result->kind == BranchMergeResult::Kind::merged ? u"merged"_s : u"upToDate"_s;
}

QString BranchPullViewModel::resultText() const
{
    if (!m_result)
        return {};
    if (m_result->kind == BranchMergeResult::Kind::upToDate)
        return u"«"_s + m_resultTarget + u"» ya tiene todos los cambios de «"_s + m_resultSource + u"»."_s;
    return u"Pull completado: commit "_s + shortSHA(m_result->commit ? m_result->commit->sha : QString()) + u" en "_s
            + m_resultTarget + u"."_s;
}

QString BranchPullViewModel::resultURL() const
{
    // The result, its commit and the commit's link can each be missing, so each is tested before
    // the next is reached.
    if (!m_result || !m_result->commit || !m_result->commit->htmlURL)
        return {};
    return m_result->commit->htmlURL->toString();
}

void BranchPullViewModel::openResult()
{
    if (services() && m_result && m_result->commit && m_result->commit->htmlURL)
        services()->urlOpener().open(*m_result->commit->htmlURL);
}

void BranchPullViewModel::pull()
{
    runPull(); // runs on; see reload()
}

QCoro::Task<> BranchPullViewModel::runPull()
{
    std::optional<GitHubClient> client = makeClient();
    // canPull() is false while a pull runs, so a second call ends here instead of sending another
    // merge.
    if (!client || !canPull())
        co_return;
    const QPointer<BranchPullViewModel> self(this);
    // The selection can change while the request runs. These copies make the result name the pair
    // that was really merged.
    const QString source = m_source;
    const QString target = m_target;
    m_isPulling = true;
    clearOutcome();
    Q_EMIT actionChanged();

    const Attempt<BranchMergeResult> merged = co_await attempt(client->mergeBranch(repository(), source, target));
    if (!self)
        co_return;
    if (merged.value) {
        m_result = merged.value;
        m_resultSource = source;
        m_resultTarget = target;
    } else {
        m_pullError = merged.error;
    }
    m_isPulling = false;
    Q_EMIT actionChanged();
}

// ---------------------------------------------------------------------------
// EmptyCommitViewModel

EmptyCommitViewModel::EmptyCommitViewModel(QObject *parent) : BranchToolViewModel(parent)
{
    // canCreate depends on both the branch and the message, so a change of either must announce
    // the action properties.
    connect(this, &EmptyCommitViewModel::selectionChanged, this, &EmptyCommitViewModel::actionChanged);
    connect(this, &EmptyCommitViewModel::messageChanged, this, &EmptyCommitViewModel::actionChanged);
}

void EmptyCommitViewModel::setBranch(const QString &branch)
{
    if (m_branch == branch)
        return;
    m_branch = branch;
    // The last commit or error belonged to the former branch.
    m_created.reset();
    m_createError.reset();
    Q_EMIT selectionChanged();
}

void EmptyCommitViewModel::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    // Unlike setBranch(), a new message leaves the last outcome shown.
    m_message = message;
    Q_EMIT messageChanged();
}

void EmptyCommitViewModel::branchesLoaded()
{
    const QStringList &list = branches();
    // A branch still listed is kept; otherwise the default branch is taken if listed, else the
    // first entry, or an empty name when there is none.
    if (list.contains(m_branch))
        return;
    setBranch(list.contains(defaultBranch()) ? defaultBranch() : list.value(0));
}

bool EmptyCommitViewModel::canCreate() const
{
    // A message of nothing but blanks and line breaks counts as empty, matching the trimmed text
    // that runCreate() sends.
    return !m_isCreating && !m_branch.isEmpty() && !trimmedBlanksAndLineBreaks(m_message).isEmpty();
}

QString EmptyCommitViewModel::createdText() const
{
    if (!m_created)
        return {};
    return u"Commit "_s + shortSHA(m_created->sha) + u" creado en "_s + m_createdBranch + u"."_s;
}

QString EmptyCommitViewModel::createdURL() const
{
    if (!m_created || !m_created->htmlURL)
        return {};
    return m_created->htmlURL->toString();
}

void EmptyCommitViewModel::openCreated()
{
    if (services() && m_created && m_created->htmlURL)
        services()->urlOpener().open(*m_created->htmlURL);
}

void EmptyCommitViewModel::create()
{
    runCreate(); // runs on; see reload()
}

QCoro::Task<> EmptyCommitViewModel::runCreate()
{
    std::optional<GitHubClient> client = makeClient();
    if (!client || !canCreate())
        co_return;
    const QPointer<EmptyCommitViewModel> self(this);
    // Copied before the wait, so that later edits change neither the request nor the branch named
    // in createdText().
    const QString branch = m_branch;
    const QString message = trimmedBlanksAndLineBreaks(m_message);
    m_isCreating = true;
    m_createError.reset();
    m_created.reset();
    Q_EMIT actionChanged();

    const Attempt<CreatedCommit> created = co_await attempt(client->createEmptyCommit(repository(), branch, message));
    if (!self)
        co_return;
    if (created.value) {
        m_created = created.value;
        m_createdBranch = branch;
    } else {
        m_createError = created.error;
    }
    m_isCreating = false;
    Q_EMIT actionChanged();
    // Only a created commit gives haptic feedback, after the new state has been announced; a
    // failure shows through createError.
    if (created.value && services())
        services()->haptics().success();
}

} // namespace talvora
