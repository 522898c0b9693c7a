#pragma once

#include "ui/viewmodel.h"

#include "ui/components/repositorypanels.h"
#include "app/previewengine.h"
#include "ui/upload/removalviewmodel.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <chrono>

namespace talvora {

// A row of "Estado en GitHub": a repository's header, its reading state,
// its error, its notice, or one of its lines.
struct GitHubStatusRow
{
    enum class Kind { repository, state, error, notice, line };
    Kind kind = Kind::line;
    QString repository;
    int status = 0; // the repository's GitHubStatusViewModel::SectionStatus
    bool failed = false;
    QString text;
    QVariantMap line;
    bool first = false;
    bool last = false;

    // A line by its group and name; the other rows by their kind.
    [[nodiscard]] std::pair<int, QString> key() const;
    friend bool operator==(const GitHubStatusRow &, const GitHubStatusRow &) = default;
};

// The preview as one flat list for the view, so it creates only the rows on
// screen however many repositories and lines a preview has: per repository a
// header row, then its panel's rows (reading state, error, notice, lines). A
// changed line is one dataChanged of its row.
class GitHubStatusRowsModel : public RepositoryPanelsModel<GitHubStatusRow>
{
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "repository", "state", "error", "notice" or "line"
        RepositoryRole,
        StatusRole, // the repository's GitHubStatusViewModel::SectionStatus
        FailedRole, // the repository could not be read
        TextRole, // the state's, error's or notice's text
        LineRole, // a line: {name, text, symbol, colorRole, group, firstInGroup, selectable, selected, key}
        FirstRole, // first row of its repository's panel
        LastRole, // last row of its repository's panel
    };

    using Row = GitHubStatusRow;
    using RepositoryPanelsModel::insertPanel;
    using RepositoryPanelsModel::removePanel;
    using RepositoryPanelsModel::RepositoryPanelsModel;
    using RepositoryPanelsModel::setPanel;
    using RepositoryPanelsModel::setPanels;

    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

protected:
    [[nodiscard]] QVariant rowData(const Row &row, int role) const override;
};

// "Estado en GitHub": what applying the preset would change, read from GitHub.
class GitHubStatusViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString presetId READ presetId WRITE setPresetId NOTIFY presetIdChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString presetName READ presetName NOTIFY previewChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY previewChanged)
    // "Seguridad: N repositorios dan permiso de escritura al token de los flujos · M
    // repositorios sin alertas de Dependabot", each part only where the preset sets
    // that switch; empty without a security section.
    Q_PROPERTY(QString securitySummaryText READ securitySummaryText NOTIFY previewChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY previewChanged)
    Q_PROPERTY(bool isReading READ isReading NOTIFY previewChanged)
    Q_PROPERTY(bool onlyChanges READ onlyChanges WRITE setOnlyChanges NOTIFY onlyChangesChanged)
    Q_PROPERTY(bool showNoChanges READ showNoChanges NOTIFY previewChanged)
    Q_PROPERTY(QString pauseText READ pauseText NOTIFY previewChanged)
    // Why the preset is not read: it has problems; empty when it may be read.
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY previewChanged)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    // Names found only on GitHub, ticked for removal.
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool canRemoveSelected READ canRemoveSelected NOTIFY selectionChanged)
    Q_PROPERTY(talvora::RemovalViewModel *removal READ removal CONSTANT)
    // While the screen is on view its relative times ("hace 2 horas") advance.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    enum SectionStatus { Pending, Reading, Done };
    Q_ENUM(SectionStatus)

    static inline const QString titleText = QStringLiteral("Estado en GitHub");
    static inline const QString alwaysOnText = QStringLiteral("Siempre activo");
    static inline const QString unavailableLineText = QStringLiteral("No disponible en este repositorio");
    static inline const QString problemsText =
            QStringLiteral("Corrige los problemas del preset para ver su estado en GitHub.");

    explicit GitHubStatusViewModel(QObject *parent = nullptr);

    [[nodiscard]] QString presetId() const;
    void setPresetId(const QString &id);
    [[nodiscard]] QString title() const { return titleText; }
    [[nodiscard]] QString presetName() const;
    [[nodiscard]] QString summaryText() const;
    [[nodiscard]] QString securitySummaryText() const;
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] bool isReading() const;
    [[nodiscard]] bool onlyChanges() const { return m_onlyChanges; }
    void setOnlyChanges(bool only);
    // The filter left nothing to show once everything was read.
    [[nodiscard]] bool showNoChanges() const;
    [[nodiscard]] QString pauseText() const;
    [[nodiscard]] QString unavailableText() const;
    [[nodiscard]] QAbstractItemModel *rows() { return &m_rows; }

    // Reads the preset again (pull to refresh); not while a read of it runs,
    // nor while the preset has problems.
    Q_INVOKABLE void refresh();

    [[nodiscard]] int selectedCount() const { return int(m_selected.size()); }
    [[nodiscard]] bool canRemoveSelected() const;
    [[nodiscard]] RemovalViewModel *removal() { return &m_removal; }
    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);
    // A minute by default; tests make it short.
    void setTimeTickInterval(std::chrono::milliseconds interval) { m_timeTick.setInterval(interval); }
    [[nodiscard]] bool timesAdvance() const { return m_timeTick.isActive(); }
    // Ticks or unticks a name found on GitHub but not in the preset.
    // `key`: a line's "key", its name (a variable's prefixed with "variable:").
    Q_INVOKABLE void toggleSelected(const QString &key);
    // "Eliminar seleccionados…": asks to remove the ticked names.
    Q_INVOKABLE void requestRemoveSelected();
    // The ticked names, each from the repositories where the preview found it.
    [[nodiscard]] static QList<RepositoryRemoval> removalOf(const PresetPreview &preview, const QSet<QString> &names);

    // "N repositorios · C se crearán · U se actualizarán · X cambiados fuera
    // de Talvora · E con errores", then " · S ajustes cambiarán" when
    // settings, Pages, environments or security switches were read.
    [[nodiscard]] static QString summaryText(const PreviewCounts &counts);
    // "1 ajuste cambiará", "N ajustes cambiarán".
    [[nodiscard]] static QString settingsChangeText(int changes);
    // `token`, `alerts`: the preset sets that switch, so it was read.
    [[nodiscard]] static QString securitySummaryText(const PreviewCounts &counts, bool token, bool alerts);
    // The state of a line as the screen words it, relative to `now`.
    [[nodiscard]] static QString lineText(const PreviewLine &line, const QDateTime &now);
    [[nodiscard]] static bool isChange(const PreviewLine &line);
    // One repository's panel as the screen shows it: its header, then its
    // reading state, error, notice and lines. Empty when the filter hides it.
    [[nodiscard]] static QList<GitHubStatusRow> panelRows(const RepositoryPreview &repository, bool onlyChanges,
                                                          const QDateTime &now, const QSet<QString> &selected = {});
    // Every repository's panel, in the preview's order.
    [[nodiscard]] static QList<GitHubStatusRowsModel::Panel>
    panelsOf(const PresetPreview &preview, bool onlyChanges, const QDateTime &now, const QSet<QString> &selected = {});

Q_SIGNALS:
    void presetIdChanged();
    void previewChanged();
    void onlyChangesChanged();
    void selectionChanged();
    void shownChanged();

protected:
    void attach() override;

private:
    // The engine's preview when it is this preset's.
    [[nodiscard]] const PresetPreview *preview() const;
    void sync();
    // The engine changed one repository in place: its panel and its share
    // of the counts; the previewChanged that follows finds nothing more to do.
    void followRepository(qsizetype index);
    void followEngine();
    // The counts of every repository, from scratch.
    void countAll();
    // What the screen takes from its own preset, worked out again.
    void rereadPreset();
    void followRun();
    // The lines worded again against the clock's now.
    void updateTimes();

    // Every panel again, against the clock's now.
    void setPanels(const PresetPreview *preview);

    GitHubStatusRowsModel m_rows;
    RemovalViewModel m_removal{this};
    QSet<QString> m_selected;
    QUuid m_id;
    bool m_onlyChanges = false;
    bool m_shown = false;
    QTimer m_timeTick;
    // Kept per repository so one repository's change costs that repository.
    QList<PreviewCounts> m_repositoryCounts;
    PreviewCounts m_counts;
    QList<bool> m_repositoryDone;
    qsizetype m_done = 0;
    QString m_unavailable; // follows the presets
    bool m_readsToken = false; // the preset sets the workflows' token
    bool m_readsAlerts = false; // the preset sets the Dependabot alerts
    bool m_changeHandled = false; // by repositoryChanged, for the previewChanged that follows
};

} // namespace talvora
