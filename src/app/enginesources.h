#pragma once

// What the apply and preview engines need of the rest of the application, and
// nothing more: a client for the current connection with its catalogue and its
// rate-limit pause, and the presets. Connection and PresetLibrary provide them; a test or another
// front end can provide its own.

#include "app/ratelimitpause.h"
#include "github/githubclient.h"
#include "model/records.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

namespace talvora {

class ConnectionSource
{
public:
    // A fresh client for the current connection; nothing without one.
    [[nodiscard]] virtual std::optional<GitHubClient> makeClient() = 0;
    // The catalogue of the connection, for repository ids.
    [[nodiscard]] virtual const QList<Repository> &repositories() const = 0;
    // The one wait for GitHub's rate limit that every run and preview of the
    // current connection honours.
    [[nodiscard]] virtual std::shared_ptr<ConnectionPause> rateLimitPause() = 0;

protected:
    ~ConnectionSource() = default;
};

class PresetStore
{
public:
    [[nodiscard]] virtual bool hasPreset(const QUuid &id) const = 0;
    // A missing preset reads as a blank placeholder with that identifier.
    [[nodiscard]] virtual SecretSet preset(const QUuid &id) const = 0;
    // Writing to a missing preset is dropped.
    virtual void setPreset(const QUuid &id, const SecretSet &value) = 0;
    // Writes the presets at once, without waiting for a debounced save.
    virtual void saveNow() = 0;

protected:
    ~PresetStore() = default;
};

} // namespace talvora
