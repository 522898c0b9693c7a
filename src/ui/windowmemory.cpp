#include "ui/windowmemory.h"

#include "model/jsonread.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <nlohmann/json.hpp>

namespace talvora {

namespace {

// Smaller than this the screens cannot be used; larger is no real screen.
constexpr int minimumSide = 200;
constexpr int maximumSide = 20000;
// Enough of the window's top to grab it must be on a screen.
constexpr int visibleGrip = 48;

bool usableSize(const QSize &size)
{
    return size.width() >= minimumSide && size.height() >= minimumSide && size.width() <= maximumSide
            && size.height() <= maximumSide;
}

} // namespace

QByteArray encodeWindowPlacement(const WindowPlacement &placement)
{
    const QRect &g = placement.geometry;
    nlohmann::ordered_json json{{"x", g.x()},
                                {"y", g.y()},
                                {"width", g.width()},
                                {"height", g.height()},
                                {"maximized", placement.maximized}};
    return QByteArray::fromStdString(json.dump());
}

std::optional<WindowPlacement> decodeWindowPlacement(const QByteArray &bytes)
{
    using namespace jsonread;
    try {
        const nlohmann::json json = parse(bytes);
        const nlohmann::json &o = object(json, root);
        const auto number = [&](std::string_view key) -> std::optional<int> {
            const qint64 value = requiredInteger(o, root.member(key));
            if (value < -maximumSide || value > maximumSide)
                return std::nullopt;
            return int(value);
        };
        const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
        if (!x || !y || !width || !height || !usableSize({*width, *height}))
            return std::nullopt;
        return WindowPlacement{QRect(*x, *y, *width, *height), requiredBool(o, root.member("maximized"))};
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

WindowMemory::WindowMemory(Preferences &preferences, QObject *parent) : QObject(parent), m_preferences(preferences)
{ }

void WindowMemory::restore(QWindow *window)
{
    m_window = window;
    const std::optional<QByteArray> stored = m_preferences.data(WindowKey);
    const std::optional<WindowPlacement> placement = stored ? decodeWindowPlacement(*stored) : std::nullopt;
    if (!placement) {
        window->resize(phoneSize);
    } else {
        QRect geometry = placement->geometry;
        const QScreen *screen = nullptr;
        const QRect grip(geometry.topLeft(), QSize(geometry.width(), visibleGrip));
        for (const QScreen *candidate : QGuiApplication::screens()) {
            const QRect shown = candidate->availableGeometry().intersected(grip);
            if (shown.width() >= visibleGrip && shown.height() >= visibleGrip / 2) {
                screen = candidate;
                break;
            }
        }
        const QScreen *sizing = screen ? screen : window->screen();
        if (sizing)
            geometry.setSize(geometry.size().boundedTo(sizing->availableGeometry().size()));
        if (screen)
            window->setGeometry(geometry);
        else
            window->resize(geometry.size());
        if (placement->maximized)
            window->setWindowStates(window->windowStates() | Qt::WindowMaximized);
    }
    m_normalGeometry = window->geometry();
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &WindowMemory::follow);
    connect(window, &QWindow::windowStateChanged, this, &WindowMemory::follow);
}

void WindowMemory::follow()
{
    // Only the normal geometry is kept: a maximised window comes back to it.
    if (m_window && m_window->windowStates() == Qt::WindowNoState)
        m_normalGeometry = m_window->geometry();
}

void WindowMemory::save()
{
    if (!m_window)
        return;
    follow();
    const WindowPlacement placement{m_normalGeometry, m_window->windowStates().testFlag(Qt::WindowMaximized)};
    m_preferences.setData(encodeWindowPlacement(placement), WindowKey);
}

} // namespace talvora
