#pragma once

#include "app/enginesources.h"
#include "app/savetask.h"
#include "model/credentialstore.h"
#include "model/records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <exception>
#include <optional>

namespace talvora {

// The presets, by identifier, with their storage: the credential store item
// "secret-sets", written shortly after the last change. A change tells of
// its own preset (added, changed, removed) before the list's
// secretSetsChanged, so a screen of one preset follows only that one.
//
// If the stored presets cannot be read at start-up, saving is locked for the
// rest of the process so they are never overwritten.
class PresetLibrary : public QObject, public PresetStore
{
    Q_OBJECT

public:
    // Delay between the last change of the presets and their debounced save.
    static constexpr std::chrono::milliseconds saveDelay{600};

    // What every save attempt reports once the stored presets proved unreadable.
    static inline const QString lockedMessage =
            QStringLiteral("Los presets guardados no se pudieron leer del Llavero, así que los cambios no se "
                           "guardarán para no sobrescribirlos. Cierra la app por completo y vuelve a abrirla.");

    // Name of the default preset of addSet, and of its numbered successors
    // (followed by a number from 2).
    static inline const QString newSetName = QStringLiteral("Nuevo preset");
    static inline const QString copySuffix = QStringLiteral(" (copia)");

    explicit PresetLibrary(CredentialStore &store, QObject *parent = nullptr);
    // Writes an edit still waiting for its debounced save.
    ~PresetLibrary() override;

    // Reads the stored presets, unless an earlier read of the same store
    // failed (`earlier`): then nothing is read and saving stays locked.
    void load(std::exception_ptr earlier = nullptr);

    // Appends "Nuevo preset" (or the first free "Nuevo preset N"); returns its identifier.
    QUuid addSet();
    // Appends `preset` as it is (one made elsewhere, as from a repository); returns its identifier.
    QUuid addPreset(const SecretSet &preset);
    // Inserts a copy right after the preset, with new identifiers.
    void duplicateSet(const QUuid &id);
    void deleteSet(const QUuid &id);

    // Reading a missing preset gives a blank placeholder with that
    // identifier; writing to a missing preset is dropped.
    [[nodiscard]] SecretSet preset(const QUuid &id) const override;
    void setPreset(const QUuid &id, const SecretSet &value) override;
    [[nodiscard]] bool hasPreset(const QUuid &id) const override;

    [[nodiscard]] const QList<SecretSet> &secretSets() const noexcept { return m_secretSets; }
    // Replaces the list, telling of each preset added, changed and removed.
    void setSecretSets(const QList<SecretSet> &secretSets);

    [[nodiscard]] const std::optional<QString> &storageError() const noexcept { return m_storageError; }
    void setStorageError(const std::optional<QString> &error);
    [[nodiscard]] const std::optional<SaveTask> &saveTask() const noexcept { return m_saveTask; }
    [[nodiscard]] bool loadFailed() const noexcept { return m_loadFailed; }

    // Saves saveDelay after the last request; returns at once.
    void scheduleSave();
    // Writes now (or refuses while loadFailed) and cancels the pending
    // debounced save. Never throws; the outcome is in storageError.
    void saveNow() override;
    // Saves at once if a debounced save is still waiting.
    void flushPendingSave();

Q_SIGNALS:
    void secretSetsChanged();
    void presetAdded(const QUuid &id);
    void presetChanged(const QUuid &id);
    void presetRemoved(const QUuid &id);
    void storageErrorChanged();
    void saveTaskChanged();
    void loadFailedChanged();

private:
    [[nodiscard]] qsizetype presetIndex(const QUuid &id) const;

    CredentialStore &m_store;
    QList<SecretSet> m_secretSets;
    std::optional<QString> m_storageError;
    std::optional<SaveTask> m_saveTask;
    bool m_loadFailed = false;
};

} // namespace talvora
