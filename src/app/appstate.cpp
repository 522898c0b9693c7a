#include "app/appstate.h"

#include <QCoreApplication>

namespace talvora {

AppState::AppState(CredentialStore &store, Preferences &preferences, QObject *parent)
    : QObject(parent),
      m_connection(store, preferences),
      m_presets(store)
{
    // A failing token read leaves the presets unread: whatever is stored must
    // not be overwritten by an empty list later.
    m_presets.load(m_connection.load());
    m_engine.setJournal(&m_journal);

    // The screens know these signals by the state's names.
    QObject::connect(&m_connection, &Connection::settingsChanged, this, &AppState::settingsChanged);
    QObject::connect(&m_connection, &Connection::tokenChanged, this, &AppState::tokenChanged);
    QObject::connect(&m_connection, &Connection::repositoriesChanged, this, &AppState::repositoriesChanged);
    QObject::connect(&m_connection, &Connection::isLoadingRepositoriesChanged, this,
                     &AppState::isLoadingRepositoriesChanged);
    QObject::connect(&m_connection, &Connection::repositoriesErrorChanged, this, &AppState::repositoriesErrorChanged);
    QObject::connect(&m_connection, &Connection::apiQuotaChanged, this, &AppState::apiQuotaChanged);
    QObject::connect(&m_presets, &PresetLibrary::secretSetsChanged, this, &AppState::secretSetsChanged);
    QObject::connect(&m_presets, &PresetLibrary::presetAdded, this, &AppState::presetAdded);
    QObject::connect(&m_presets, &PresetLibrary::presetChanged, this, &AppState::presetChanged);
    QObject::connect(&m_presets, &PresetLibrary::presetRemoved, this, &AppState::presetRemoved);
    QObject::connect(&m_presets, &PresetLibrary::storageErrorChanged, this, &AppState::storageErrorChanged);
    QObject::connect(&m_presets, &PresetLibrary::saveTaskChanged, this, &AppState::saveTaskChanged);
    QObject::connect(&m_presets, &PresetLibrary::loadFailedChanged, this, &AppState::loadFailedChanged);

    // A preview read through another token or server no longer holds.
    QObject::connect(&m_connection, &Connection::replaced, &m_preview, &PreviewEngine::clear);
    // On desktop, closing the window ends the event loop without a scene
    // phase change: an edit still waiting for its debounced save is written now.
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, &m_presets, &PresetLibrary::flushPendingSave);
    // A run that starts or ends on a preview's repositories makes it stale,
    // including a preview read while the run was writing.
    QObject::connect(&m_engine, &UploadEngine::isUploadingChanged, this, [this] {
        QStringList elements;
        for (const RepositoryUpload &upload : m_engine.uploads())
            elements.append(upload.repository);
        m_preview.noteRun(elements);
    });
}

AppState::~AppState() = default;

void AppState::setWaitClock(std::shared_ptr<WaitClock> clock)
{
    if (!clock)
        return;
    m_connection.setWaitClock(clock);
    m_preview.setWaitClock(clock);
    m_engine.setWaitClock(std::move(clock));
}

} // namespace talvora
