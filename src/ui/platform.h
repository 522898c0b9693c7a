#pragma once

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <optional>

namespace talvora {

// Platform services the screens use, behind small interfaces so tests and the
// screenshot tool can substitute them.

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl &url) = 0;
};

class Haptics
{
public:
    virtual ~Haptics() = default;
    virtual void success() = 0;
    virtual void error() = 0;
    // A light tap when a selection changes.
    virtual void selectionChanged() = 0;
};

class Clock
{
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual QDateTime now() const = 0;
};

// The scene's activity phase. Implementations emit phaseChanged for changes
// only, never for the initial value.
class ScenePhase : public QObject
{
    Q_OBJECT
public:
    enum class Phase { active, inactive, background };
    Q_ENUM(Phase)

    using QObject::QObject;
    [[nodiscard]] virtual Phase phase() const = 0;

Q_SIGNALS:
    void phaseChanged(talvora::ScenePhase::Phase phase);
};

// The application's information dictionary: short version and build number.
// A value that is missing is shown as "?".
struct AppInfo
{
    std::optional<QString> shortVersion;
    std::optional<QString> buildNumber;
};

// Opens addresses in the system browser.
class DesktopUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl &url) override;
};

// Desktops have no haptic engine.
class NoHaptics final : public Haptics
{
public:
    void success() override {}
    void error() override {}
    void selectionChanged() override {}
};

class SystemClock final : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

// Follows QGuiApplication::applicationStateChanged.
class ApplicationScenePhase final : public ScenePhase
{
    Q_OBJECT
public:
    explicit ApplicationScenePhase(QObject *parent = nullptr);
    [[nodiscard]] Phase phase() const override { return m_phase; }

private:
    Phase m_phase;
};

} // namespace talvora
