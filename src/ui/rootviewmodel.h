#pragma once

#include "ui/viewmodel.h"

namespace talvora {

// The root screen: onboarding or tabs, the save trigger on every preset
// change, and the credential-store alert.
class RootViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY showOnboardingChanged)
    Q_PROPERTY(bool hasStorageError READ hasStorageError NOTIFY storageErrorChanged)
    Q_PROPERTY(QString storageError READ storageError NOTIFY storageErrorChanged)
    // The alert's text: the current error, or the last one while the alert closes.
    Q_PROPERTY(QString storageAlertText READ storageAlertText NOTIFY storageErrorChanged)
    // The journal's trouble (a file moved aside, one that could not be
    // written), shown once: dismissing it clears it.
    Q_PROPERTY(bool hasJournalProblem READ hasJournalProblem NOTIFY journalProblemChanged)
    Q_PROPERTY(QString journalAlertText READ journalAlertText NOTIFY journalProblemChanged)
public:
    using ViewModel::ViewModel;

    [[nodiscard]] bool showOnboarding() const;
    [[nodiscard]] bool hasStorageError() const;
    [[nodiscard]] QString storageError() const;
    [[nodiscard]] QString storageAlertText() const { return m_storageAlertText; }

    // "Aceptar" or Escape on the alert: clears the error, which closes the alert.
    Q_INVOKABLE void dismissStorageError();
    [[nodiscard]] bool hasJournalProblem() const;
    [[nodiscard]] QString journalAlertText() const { return m_journalAlertText; }
    Q_INVOKABLE void dismissJournalProblem();

Q_SIGNALS:
    void showOnboardingChanged();
    void storageErrorChanged();
    void journalProblemChanged();
    // A preset was opened from another tab: the presets tab comes to the front.
    void presetsTabRequested();

protected:
    void attach() override;

private:
    void followStorageError();
    void followJournalProblem();

    QString m_storageAlertText;
    QString m_journalAlertText;
};

} // namespace talvora
