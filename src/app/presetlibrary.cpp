#include "app/presetlibrary.h"

#include "app/assign.h"
#include "model/error.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace talvora {

PresetLibrary::PresetLibrary(CredentialStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    // Every edit of the presets, from any screen or run, is saved shortly after.
    QObject::connect(this, &PresetLibrary::secretSetsChanged, this, &PresetLibrary::scheduleSave);
}

PresetLibrary::~PresetLibrary()
{
    // Teardown without a quit signal (tests, an embedding host) keeps the edit too.
    const QSignalBlocker quiet(this);
    flushPendingSave();
}

void PresetLibrary::load(std::exception_ptr earlier)
{
    try {
        if (earlier)
            std::rethrow_exception(earlier);
        if (const std::optional<QByteArray> bytes = m_store.read(SecretSetsAccount))
            m_secretSets = decodePresets(*bytes);
    } catch (...) {
        m_loadFailed = true;
        m_storageError = describeError(std::current_exception());
    }
}

qsizetype PresetLibrary::presetIndex(const QUuid &id) const
{
    const auto found = std::find_if(m_secretSets.cbegin(), m_secretSets.cend(),
                                    [&](const SecretSet &set) { return set.id == id; });
    return found == m_secretSets.cend() ? -1 : found - m_secretSets.cbegin();
}

QUuid PresetLibrary::addSet()
{
    QString name = newSetName;
    const auto taken = [this](const QString &candidate) {
        return std::any_of(m_secretSets.cbegin(), m_secretSets.cend(),
                           [&](const SecretSet &set) { return set.name == candidate; });
    };
    for (qint64 number = 2; taken(name); ++number)
        name = newSetName + u' ' + QString::number(number);

    SecretSet set;
    set.id = QUuid::createUuid();
    set.name = name;
    set.secrets = {SecretItem{QUuid::createUuid(), QString(), QString()}};

    m_secretSets.append(set);
    Q_EMIT presetAdded(set.id);
    Q_EMIT secretSetsChanged();
    return set.id;
}

QUuid PresetLibrary::addPreset(const SecretSet &preset)
{
    SecretSet added = preset;
    if (added.id.isNull() || hasPreset(added.id))
        added.id = QUuid::createUuid();
    m_secretSets.append(added);
    Q_EMIT presetAdded(added.id);
    Q_EMIT secretSetsChanged();
    return added.id;
}

void PresetLibrary::duplicateSet(const QUuid &id)
{
    const qsizetype index = presetIndex(id);
    if (index < 0)
        return;
    SecretSet copy = m_secretSets.at(index);
    copy.id = QUuid::createUuid();
    copy.name += copySuffix;
    for (SecretItem &secret : copy.secrets)
        secret.id = QUuid::createUuid();
    for (VariableItem &variable : copy.variables)
        variable.id = QUuid::createUuid();
    copy.lastSentAt.reset();
    copy.secretWrites.clear();

    m_secretSets.insert(index + 1, copy);
    Q_EMIT presetAdded(copy.id);
    Q_EMIT secretSetsChanged();
}

void PresetLibrary::deleteSet(const QUuid &id)
{
    const qsizetype index = presetIndex(id);
    if (index < 0)
        return;
    m_secretSets.removeAt(index);
    Q_EMIT presetRemoved(id);
    Q_EMIT secretSetsChanged();
}

SecretSet PresetLibrary::preset(const QUuid &id) const
{
    const qsizetype index = presetIndex(id);
    if (index >= 0)
        return m_secretSets.at(index);
    SecretSet placeholder;
    placeholder.id = id;
    return placeholder;
}

void PresetLibrary::setPreset(const QUuid &id, const SecretSet &value)
{
    const qsizetype index = presetIndex(id);
    if (index < 0)
        return; // the preset was deleted meanwhile
    // In place: an edit costs its own preset, not a copy of every other one.
    if (m_secretSets.at(index) == value)
        return;
    m_secretSets[index] = value;
    Q_EMIT presetChanged(id);
    Q_EMIT secretSetsChanged();
}

bool PresetLibrary::hasPreset(const QUuid &id) const
{
    return presetIndex(id) >= 0;
}

void PresetLibrary::setSecretSets(const QList<SecretSet> &secretSets)
{
    if (m_secretSets == secretSets)
        return;
    QHash<QUuid, const SecretSet *> before;
    before.reserve(m_secretSets.size());
    for (const SecretSet &set : m_secretSets)
        before.insert(set.id, &set);
    QList<QUuid> added, changed;
    for (const SecretSet &set : secretSets) {
        const SecretSet *was = before.take(set.id);
        if (!was)
            added.append(set.id);
        else if (!(*was == set))
            changed.append(set.id);
    }
    const QList<QUuid> removed = before.keys();
    m_secretSets = secretSets;
    for (const QUuid &id : removed)
        Q_EMIT presetRemoved(id);
    for (const QUuid &id : added)
        Q_EMIT presetAdded(id);
    for (const QUuid &id : changed)
        Q_EMIT presetChanged(id);
    Q_EMIT secretSetsChanged();
}

void PresetLibrary::scheduleSave()
{
    if (m_saveTask)
        m_saveTask->cancel();
    m_saveTask = SaveTask::start(saveDelay, [library = QPointer<PresetLibrary>(this)] {
        if (library)
            library->saveNow();
    });
    Q_EMIT saveTaskChanged();
}

void PresetLibrary::saveNow()
{
    if (m_saveTask)
        m_saveTask->cancel();
    if (m_loadFailed) {
        setStorageError(lockedMessage);
        return;
    }
    try {
        m_store.save(encodePresets(m_secretSets), SecretSetsAccount);
        setStorageError(std::nullopt);
    } catch (...) {
        setStorageError(describeError(std::current_exception()));
    }
}

void PresetLibrary::flushPendingSave()
{
    if (m_saveTask && m_saveTask->isPending())
        saveNow();
}

void PresetLibrary::setStorageError(const std::optional<QString> &error)
{
    if (assign(m_storageError, error))
        Q_EMIT storageErrorChanged();
}

} // namespace talvora
