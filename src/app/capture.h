#pragma once

// Taking a preset from a repository that is already as wanted: what one
// section reads of the source and hands over as its part of the new preset.

#include "github/githubclient.h"
#include "model/records.h"

#include <QString>

#include <optional>

namespace talvora {

// One section's part of the source, as read.
struct CapturedPart
{
    QString key; // the section's, stable: "secrets", "variables", …
    QString title; // "Secretos", as the checklist names it
    int count = 0; // how many things of it the source holds
    QString countNote; // after the count: "solo los nombres"
    // The part could not be read, why: it is left out of the preset, never
    // taken as empty.
    std::optional<QString> failure;
    // Read, but something of it left out, and why.
    QString note;
    // The preset's members this section sets, and only those.
    SecretSet taken;

    // A part of the section `key` with nothing read yet.
    [[nodiscard]] static CapturedPart named(QString key, QString title);
    // Read fine and holds something to take.
    [[nodiscard]] bool canTake() const noexcept { return !failure && count > 0; }
    // "Secretos · 4 (solo los nombres)", "Variables · 3", or the title alone for a failed read.
    [[nodiscard]] QString label() const;

    friend bool operator==(const CapturedPart &, const CapturedPart &) = default;
};

// The source repository of a capture, as the sections read it.
struct CaptureScope
{
    GitHubClient client; // through the capture's gate
    QString repository;
};

// The text of the exception being handled, as a part's failure shows it.
[[nodiscard]] QString captureFailureText();

} // namespace talvora
