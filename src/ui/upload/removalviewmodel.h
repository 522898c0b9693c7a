#pragma once

#include "ui/viewmodel.h"

#include "app/uploadengine.h"

#include <QUuid>

#include <optional>

namespace talvora {

// The confirmation of a removal from the repositories of a preset, and its
// start: asked for one secret of the preset (every repository) or handed a
// plan (the names "Estado en GitHub" found outside the preset). On an
// organization preset an item is taken out of reach of the preset's
// repositories, or deleted from the organization: the item is read first, so
// the confirmation says who can read it now (or why it cannot be done).
class RemovalViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString presetId READ presetId WRITE setPresetId NOTIFY presetIdChanged)
    // A removal can be asked for: the preset has repositories and no run is active.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    // The preset's items live in an organization: its rows offer the organization actions.
    Q_PROPERTY(bool organization READ organization NOTIFY availableChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString message READ message NOTIFY shownChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY shownChanged)
    // Reading an organization item before its confirmation.
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    // Why an organization action cannot be done (or its read failed).
    Q_PROPERTY(bool alertShown READ alertShown WRITE setAlertShown NOTIFY alertChanged)
    Q_PROPERTY(QString alert READ alert NOTIFY alertChanged)
public:
    static inline const QString removeActionText = QStringLiteral("Eliminar");
    static inline const QString accessActionText = QStringLiteral("Quitar el acceso");

    explicit RemovalViewModel(QObject *parent = nullptr);

    [[nodiscard]] QString presetId() const;
    void setPresetId(const QString &id);
    [[nodiscard]] bool available() const;
    [[nodiscard]] bool organization() const;
    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] QString actionText() const;
    [[nodiscard]] bool checking() const { return m_checking; }
    [[nodiscard]] bool alertShown() const { return m_alertShown; }
    void setAlertShown(bool shown);
    [[nodiscard]] const QString &alert() const { return m_alert; }
    [[nodiscard]] const QList<RepositoryRemoval> &plan() const { return m_plan; }

    // Asks to remove the preset's secret from every repository of the preset.
    Q_INVOKABLE void requestSecret(const QString &secretId);
    // The same for one of the preset's variables (Actions and environments).
    Q_INVOKABLE void requestVariable(const QString &variableId);
    // Organization preset: the preset's repositories lose access to the
    // secret or variable `itemId` ("Quitar el acceso a los repositorios del preset…").
    Q_INVOKABLE void requestAccessRemoval(const QString &itemId);
    // Organization preset: the secret or variable `itemId` is deleted from
    // the organization ("Eliminar de la organización…").
    Q_INVOKABLE void requestOrganizationDeletion(const QString &itemId);
    // Asks to remove what `plan` names; nothing when it names nothing.
    void request(QList<RepositoryRemoval> plan);
    // Starts the removal asked for; the progress sheet follows the state.
    Q_INVOKABLE void confirm();

    // What the confirmation says under its question: where, and for items
    // not of the preset, from how many repositories each goes.
    [[nodiscard]] static QString message(const QList<RepositoryRemoval> &plan, const QString &destination);
    // "acme/a, acme/b y 3 más": at most `shown` names.
    [[nodiscard]] static QString namesText(const QStringList &names, qsizetype shown = 5);

Q_SIGNALS:
    void presetIdChanged();
    void availableChanged();
    void shownChanged();
    void checkingChanged();
    void alertChanged();

protected:
    void attach() override;

private:
    struct OrganizationRequest
    {
        RemovalItem item;
        OrganizationRemoval what = OrganizationRemoval::access;
        QString title;
        QString message;
    };

    // The preset's secret or variable of that id, as a removal names it.
    [[nodiscard]] std::optional<RemovalItem> organizationItem(const QString &itemId) const;
    void requestOrganization(const QString &itemId, OrganizationRemoval what);
    QCoro::Task<> readThenAsk(RemovalItem item, OrganizationRemoval what);
    void showAlert(const QString &text);

    QUuid m_id;
    bool m_shown = false;
    QList<RepositoryRemoval> m_plan;
    std::optional<OrganizationRequest> m_organization;
    bool m_checking = false;
    bool m_alertShown = false;
    QString m_alert;
};

} // namespace talvora
