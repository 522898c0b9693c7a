#pragma once

#include "ui/viewmodel.h"

#include "app/uploadengine.h"

#include <QUuid>

namespace talvora {

// The confirmation of a removal from the repositories of a preset, and its
// start: asked for one secret of the preset (every repository) or handed a
// plan (the names "Estado en GitHub" found outside the preset).
class RemovalViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString setId READ setId WRITE setSetId NOTIFY setIdChanged)
    // A removal can be asked for: the preset has repositories and no run is active.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString message READ message NOTIFY shownChanged)
public:
    static inline const QString actionText = QStringLiteral("Eliminar");

    explicit RemovalViewModel(QObject *parent = nullptr);

    [[nodiscard]] QString setId() const;
    void setSetId(const QString &id);
    [[nodiscard]] bool available() const;
    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);
    [[nodiscard]] QString title() const { return UploadEngine::removalQuestion(m_plan); }
    [[nodiscard]] QString message() const;
    [[nodiscard]] const QList<RepositoryRemoval> &plan() const { return m_plan; }

    // Asks to remove the preset's secret from every repository of the preset.
    Q_INVOKABLE void requestSecret(const QString &secretId);
    // The same for one of the preset's variables (Actions and environments).
    Q_INVOKABLE void requestVariable(const QString &variableId);
    // Asks to remove what `plan` names; nothing when it names nothing.
    void request(QList<RepositoryRemoval> plan);
    // Starts the removal asked for; the progress sheet follows the state.
    Q_INVOKABLE void confirm();

    // What the confirmation says under its question: where, and for items
    // not of the preset, from how many repositories each goes.
    [[nodiscard]] static QString message(const QList<RepositoryRemoval> &plan, const QString &destination);

Q_SIGNALS:
    void setIdChanged();
    void availableChanged();
    void shownChanged();

protected:
    void attach() override;

private:
    QUuid m_id;
    bool m_shown = false;
    QList<RepositoryRemoval> m_plan;
};

} // namespace talvora
