#include "navigation.h"

#include "app/appstate.h"
#include "app/assign.h"
#include "app/uploadengine.h"

namespace talvora {

Navigation::Navigation(AppState &state, UploadEngine &engine, QObject *parent) : QObject(parent), m_state(state)
{
    connect(&state, &AppState::presetRemoved, this, &Navigation::dropRoutesToDeletedPresets);
    connect(&state, &AppState::tokenChanged, this, [this] {
        if (!m_state.isConnected())
            setPath({});
    });
    connect(&engine, &UploadEngine::runStarted, this, [this] { setShowUploadSheet(true); });
}

void Navigation::setPath(const QList<Route> &path)
{
    if (assign(m_path, path))
        Q_EMIT pathChanged();
}

void Navigation::setShowUploadSheet(bool show)
{
    if (assign(m_showUploadSheet, show))
        Q_EMIT showUploadSheetChanged();
}

void Navigation::openNewPreset()
{
    setPath({Route::set(m_state.addSet())});
}

void Navigation::openPreset(const QUuid &id)
{
    setPath({Route::set(id)});
    Q_EMIT presetsTabRequested();
}

void Navigation::dropRoutesToDeletedPresets()
{
    QList<Route> path = m_path;
    // The journal outlives its presets: the Historial stays.
    path.removeIf([this](const Route &route) {
        return route.kind != Route::Kind::history && route.kind != Route::Kind::latestRun
                && !m_state.hasPreset(route.id);
    });
    setPath(path);
}

} // namespace talvora
