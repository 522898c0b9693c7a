#pragma once

#include "model/preferences.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class QWindow;

namespace talvora {

// Preferences key of the main window's size, position and maximised state.
inline const QString WindowKey = QStringLiteral("window");

// How the window was left: its normal (not maximised) geometry and whether it
// was maximised.
struct WindowPlacement
{
    QRect geometry;
    bool maximized = false;
    friend bool operator==(const WindowPlacement &, const WindowPlacement &) = default;
};

[[nodiscard]] QByteArray encodeWindowPlacement(const WindowPlacement &placement);
// Absent for bytes that are no placement or whose size is unusable.
[[nodiscard]] std::optional<WindowPlacement> decodeWindowPlacement(const QByteArray &bytes);

// Opens the window as it was left at the end of the last run (the phone's
// size the first time) and remembers how it is left, in the preferences.
class WindowMemory final : public QObject
{
    Q_OBJECT
public:
    explicit WindowMemory(Preferences &preferences, QObject *parent = nullptr);

    // Places `window` and follows it from then on. A stored position that no
    // screen shows any more is left to the window manager; a stored size
    // larger than the screen is cut to it.
    void restore(QWindow *window);
    // Writes how the followed window is now.
    void save();

    static constexpr QSize phoneSize{390, 844};

private:
    void follow();

    Preferences &m_preferences;
    QPointer<QWindow> m_window;
    QRect m_normalGeometry;
};

} // namespace talvora
