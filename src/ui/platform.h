#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include "app/waitclock.h"

#include <functional>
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

// Plain text offered by the system clipboard. The application only reads
// it: nothing it holds (a secret value least of all) is ever written there.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;
    // The first plain text on offer; nothing when there is none.
    [[nodiscard]] virtual std::optional<QString> text() const = 0;
};

// The platform's picker for one text file.
class TextFilePicker
{
public:
    // What the picker reports: a picked file, or a failure with its
    // description; neither when the user cancelled.
    struct Outcome
    {
        std::optional<QUrl> file;
        std::optional<QString> error;
    };
    using Done = std::function<void(const Outcome &)>;

    virtual ~TextFilePicker() = default;
    // Shows the picker over the window of `context` (an object of the
    // screen asking). `done` is called once, later, on the UI thread.
    virtual void present(QObject *context, Done done) = 0;
    // The whole content of a picked file, holding whatever access the
    // platform grants only for the read; nothing when it cannot be read.
    [[nodiscard]] virtual std::optional<QByteArray> read(const QUrl &file) = 0;
};

// The platform's picker for where to save one file, and the write there.
class TextFileSaver
{
public:
    using Outcome = TextFilePicker::Outcome;
    using Done = TextFilePicker::Done;

    virtual ~TextFileSaver() = default;
    // Shows a save dialog over the window of `context`, offering
    // `suggestedName`; `done` is called once, later, on the UI thread, with
    // the chosen file, a failure, or neither when the user cancelled.
    virtual void present(QObject *context, const QString &suggestedName, Done done) = 0;
    // Replaces the whole file with `bytes` (never half written); false when
    // it cannot be written.
    [[nodiscard]] virtual bool write(const QUrl &file, const QByteArray &bytes) = 0;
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
    void success() override { }
    void error() override { }
    void selectionChanged() override { }
};

class SystemPasteboard final : public Pasteboard
{
public:
    [[nodiscard]] std::optional<QString> text() const override;
};

// A Qt Quick file dialog over the asking screen's window; files are read
// with QFile.
class QuickTextFilePicker final : public TextFilePicker
{
public:
    void present(QObject *context, Done done) override;
    [[nodiscard]] std::optional<QByteArray> read(const QUrl &file) override;
};

// A Qt Quick save dialog over the asking screen's window, starting in the
// documents folder; files are written with QSaveFile.
class QuickTextFileSaver final : public TextFileSaver
{
public:
    void present(QObject *context, const QString &suggestedName, Done done) override;
    [[nodiscard]] bool write(const QUrl &file, const QByteArray &bytes) override;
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
