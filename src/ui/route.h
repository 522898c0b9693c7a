#pragma once

#include <QHashFunctions>
#include <QUuid>

namespace talvora {

// A destination pushed on the preset tab's navigation stack.
struct Route
{
    enum class Kind { set, repositories, githubStatus, history, latestRun };

    Kind kind = Kind::set;
    QUuid id;

    [[nodiscard]] static Route set(const QUuid &id) { return {Kind::set, id}; }
    [[nodiscard]] static Route repositories(const QUuid &id) { return {Kind::repositories, id}; }
    // "Estado en GitHub" of the preset.
    [[nodiscard]] static Route githubStatus(const QUuid &id) { return {Kind::githubStatus, id}; }

    // "Historial", filtered to a preset; a null id shows every preset.
    [[nodiscard]] static Route history(const QUuid &presetId = {}) { return {Kind::history, presetId}; }
    // "Historial" with its newest run open, as a run's sheet leaves it.
    [[nodiscard]] static Route latestRun() { return {Kind::latestRun, {}}; }

    friend bool operator==(const Route &, const Route &) = default;
};

// Fed first the kind, then the identifier.
[[nodiscard]] inline size_t qHash(const Route &route, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(route.kind), route.id);
}

} // namespace talvora
