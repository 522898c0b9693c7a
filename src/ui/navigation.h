#pragma once

#include "ui/route.h"

#include <QList>
#include <QObject>
#include <QUuid>

namespace talvora {

class AppState;
class UploadEngine;

// Where the screens are: the preset tab's navigation path and whether the
// apply progress sheet is up. It follows the state and the engine: routes to
// a deleted preset go, disconnecting empties the path, and a run that starts
// raises the sheet.
class Navigation final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<talvora::Route> path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool showUploadSheet READ showUploadSheet WRITE setShowUploadSheet NOTIFY showUploadSheetChanged)

public:
    // Both must outlive the navigation.
    Navigation(AppState &state, UploadEngine &engine, QObject *parent = nullptr);

    [[nodiscard]] const QList<Route> &path() const noexcept { return m_path; }
    [[nodiscard]] bool showUploadSheet() const noexcept { return m_showUploadSheet; }
    // Notify only on an actual change.
    void setPath(const QList<Route> &path);
    void setShowUploadSheet(bool show);

    // Adds a new preset ("Nuevo preset", AppState::addSet) and opens it.
    void openNewPreset();
    // Opens the editor of a preset just added, from whichever tab asked.
    void openPreset(const QUuid &id);

Q_SIGNALS:
    void pathChanged();
    void showUploadSheetChanged();
    // The presets tab should come to the front (its path was just set).
    void presetsTabRequested();

private:
    void dropRoutesToDeletedPresets();

    AppState &m_state;
    QList<Route> m_path;
    bool m_showUploadSheet = false;
};

} // namespace talvora
