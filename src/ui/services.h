#pragma once

#include "app/appstate.h"
#include "ui/navigation.h"
#include "ui/platform.h"

#include <QObject>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace talvora {

// What the screens' view-models receive from the composition root: the one
// AppState, its apply engine, the navigation and the platform services. QML
// reaches it as the singleton `Services` only to hand it to a view-model; its
// create() returns the instance attached to the engine beforehand, so no
// screen builds its own state and nothing is global.
class Services : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Services(AppState &state, UrlOpener &urlOpener, Haptics &haptics, Clock &clock, AppInfo info,
             QObject *parent = nullptr);

    [[nodiscard]] AppState *state() const { return &m_state; }
    // The one way screens reach GitHub: its client factory follows the token.
    [[nodiscard]] Connection *connection() const { return &m_state.connection(); }
    [[nodiscard]] UploadEngine *uploadEngine() const { return &m_state.uploadEngine(); }
    [[nodiscard]] Navigation *navigation() { return &m_navigation; }
    [[nodiscard]] UrlOpener &urlOpener() const { return m_urlOpener; }
    [[nodiscard]] Haptics &haptics() const { return m_haptics; }
    [[nodiscard]] Clock &clock() const { return m_clock; }
    [[nodiscard]] const AppInfo &appInfo() const { return m_info; }
    // Clipboard reading and the file picker; absent until set (a screen then
    // offers nothing to paste and no file to pick).
    [[nodiscard]] Pasteboard *pasteboard() const { return m_pasteboard; }
    [[nodiscard]] TextFilePicker *filePicker() const { return m_filePicker; }
    void setPasteboard(Pasteboard *pasteboard) { m_pasteboard = pasteboard; }
    void setFilePicker(TextFilePicker *picker) { m_filePicker = picker; }
    // Where exports are saved; absent until set (a screen then offers no export).
    [[nodiscard]] TextFileSaver *fileSaver() const { return m_fileSaver; }
    void setFileSaver(TextFileSaver *saver) { m_fileSaver = saver; }

    // Makes `services` the instance QML gets from `engine`; call before
    // loading any page. The caller keeps ownership.
    static void attach(QQmlEngine &engine, Services &services);
    static Services *create(QQmlEngine *engine, QJSEngine *);

private:
    AppState &m_state;
    UrlOpener &m_urlOpener;
    Haptics &m_haptics;
    Clock &m_clock;
    AppInfo m_info;
    Navigation m_navigation;
    Pasteboard *m_pasteboard = nullptr;
    TextFilePicker *m_filePicker = nullptr;
    TextFileSaver *m_fileSaver = nullptr;
};

} // namespace talvora
