#pragma once

#include "ui/repositories/repositorycatalogue.h"

#include "app/presetcapture.h"

#include <QSet>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <optional>

namespace talvora {

// "Crear preset desde un repositorio…": pick the source from the catalogue
// (skipped when the screen is given its repository), read it, then the
// checklist of what to take, each part with its count or the reason it
// could not be read. Creating adds the preset and opens its editor; nothing
// is applied anywhere.
class PresetFromRepositoryViewModel : public talvora::RepositoryCatalogueViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Set by a screen that knows its repository: read at once, no picking.
    Q_PROPERTY(QString repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    // "pick", "reading" or "checklist".
    Q_PROPERTY(QString step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString source READ source NOTIFY stepChanged)
    Q_PROPERTY(QString readingText READ readingText NOTIFY stepChanged)
    // The read could not start (no connection); empty otherwise.
    Q_PROPERTY(QString readFailure READ readFailure NOTIFY stepChanged)
    // While the read waits for GitHub's rate limit.
    Q_PROPERTY(QString pauseText READ pauseText NOTIFY pauseChanged)
    // One map per part: key, label, symbol, checked, enabled, failed, detail (the reason, a note or empty).
    Q_PROPERTY(QVariantList parts READ parts NOTIFY partsChanged)
    Q_PROPERTY(QString checklistHeader READ checklistHeader NOTIFY stepChanged)
    Q_PROPERTY(QString checklistFooter READ checklistFooter NOTIFY stepChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY partsChanged)
    // Back from the checklist to the picking, when there was one.
    Q_PROPERTY(bool canPickAgain READ canPickAgain NOTIFY stepChanged)
public:
    enum class Step { pick, reading, checklist };

    explicit PresetFromRepositoryViewModel(QObject *parent = nullptr);
    ~PresetFromRepositoryViewModel() override;

    [[nodiscard]] const QString &repository() const noexcept { return m_repository; }
    void setRepository(const QString &repository);
    [[nodiscard]] Step currentStep() const noexcept { return m_step; }
    [[nodiscard]] QString step() const;
    [[nodiscard]] const QString &source() const noexcept { return m_source; }
    [[nodiscard]] QString readingText() const;
    [[nodiscard]] QString pauseText() const;
    [[nodiscard]] const QString &readFailure() const noexcept { return m_readFailure; }
    [[nodiscard]] QVariantList parts() const;
    [[nodiscard]] const std::optional<SourceCapture> &capture() const noexcept { return m_capture; }
    [[nodiscard]] const QSet<QString> &checked() const noexcept { return m_checked; }
    [[nodiscard]] QString checklistHeader() const;
    [[nodiscard]] QString checklistFooter() const;
    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] bool canPickAgain() const
    {
        return m_repository.isEmpty() && (m_step == Step::checklist || !m_readFailure.isEmpty());
    }

    [[nodiscard]] QString candidateTitle() const override;
    [[nodiscard]] QString candidateFooter() const override;

    // Reads `fullName` (a catalogue row, or the typed candidate).
    Q_INVOKABLE void choose(const QString &fullName);
    Q_INVOKABLE void setChecked(const QString &key, bool checked);
    // Adds the preset of the checked parts and opens its editor; `created` follows.
    Q_INVOKABLE void create();
    Q_INVOKABLE void pickAgain();
    // Leaving the screen: the read under way is dropped.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void repositoryChanged();
    void stepChanged();
    void pauseChanged();
    void partsChanged();
    void created();

protected:
    void attach() override;

private:
    QCoro::Task<> read(QString fullName);
    void setStep(Step step);

    QString m_repository;
    QString m_source;
    QString m_readFailure;
    Step m_step = Step::pick;
    std::unique_ptr<PresetCapture> m_reader;
    std::optional<SourceCapture> m_capture;
    QSet<QString> m_checked;
    QTimer m_ticker; // the pause's countdown moves once a second
};

} // namespace talvora
