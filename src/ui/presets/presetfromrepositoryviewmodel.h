#pragma once

#include "ui/components/listsync.h"
#include "ui/repositories/repositorycatalogue.h"

#include "app/presetcapture.h"

#include <QSet>
#include <QTimer>

#include <memory>
#include <optional>

namespace talvora {

// One row of the checklist: a part of the source and whether it is taken.
struct CapturedPartRow
{
    QString key;
    QString label; // "Secretos · 4 (solo los nombres)", or the title of a failed read
    QString symbol;
    bool checked = false;
    bool canTake = false; // read and holding something
    bool failed = false;
    QString detail; // the failure's reason, or what was left out

    friend bool operator==(const CapturedPartRow &, const CapturedPartRow &) = default;
};

// The checklist's rows; a toggle changes its own row only, so the focus stays on it.
class CapturedPartsModel : public SyncedListModel
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, SymbolRole, CheckedRole, CanTakeRole, FailedRole, DetailRole };

    using SyncedListModel::SyncedListModel;

    void setRows(const QList<CapturedPartRow> &rows);
    [[nodiscard]] const QList<CapturedPartRow> &rows() const noexcept { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<CapturedPartRow> m_rows;
};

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
    // The checklist, one row per part of the source.
    Q_PROPERTY(QAbstractItemModel *parts READ partsModel CONSTANT)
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
    [[nodiscard]] QAbstractItemModel *partsModel() { return &m_parts; }
    [[nodiscard]] const QList<CapturedPartRow> &parts() const noexcept { return m_parts.rows(); }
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
    void updateParts();

    QString m_repository;
    QString m_source;
    QString m_readFailure;
    Step m_step = Step::pick;
    std::unique_ptr<PresetCapture> m_reader;
    std::optional<SourceCapture> m_capture;
    QSet<QString> m_checked;
    CapturedPartsModel m_parts;
    QTimer m_ticker; // the pause's countdown moves once a second
};

} // namespace talvora
