#include "rootviewmodel.h"

#include "ui/navigation.h"

namespace talvora {

void RootViewModel::attach()
{
    AppState *s = state();
    connect(s, &AppState::tokenChanged, this, &RootViewModel::showOnboardingChanged);
    connect(s, &AppState::storageErrorChanged, this, &RootViewModel::followStorageError);
    connect(&s->journal(), &Journal::problemChanged, this, &RootViewModel::followJournalProblem);
    connect(navigation(), &Navigation::presetsTabRequested, this, &RootViewModel::presetsTabRequested);
    Q_EMIT showOnboardingChanged();
    followStorageError();
    followJournalProblem();
}

void RootViewModel::followJournalProblem()
{
    if (const QString problem = state()->journal().problem(); !problem.isEmpty())
        m_journalAlertText = problem;
    Q_EMIT journalProblemChanged();
}

bool RootViewModel::hasJournalProblem() const
{
    return state() && !state()->journal().problem().isEmpty();
}

void RootViewModel::dismissJournalProblem()
{
    if (state())
        state()->journal().clearProblem();
}

void RootViewModel::followStorageError()
{
    if (const std::optional<QString> &error = state()->storageError())
        m_storageAlertText = *error;
    Q_EMIT storageErrorChanged();
}

bool RootViewModel::showOnboarding() const
{
    return !state() || !state()->isConnected();
}

bool RootViewModel::hasStorageError() const
{
    return state() && state()->storageError().has_value();
}

QString RootViewModel::storageError() const
{
    return state() ? state()->storageError().value_or(QString()) : QString();
}

void RootViewModel::dismissStorageError()
{
    if (state())
        state()->setStorageError(std::nullopt);
}

} // namespace talvora
