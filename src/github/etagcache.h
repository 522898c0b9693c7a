#pragma once

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <list>
#include <optional>

namespace talvora {

// The ETag and body of each successful GET of one connection, by address, so
// the next GET can be conditional and a 304 can hand back the kept body.
// Lives in memory only and is dropped with the connection (token or server).
// The oldest entries go first once the kept bodies pass the byte budget.
// Used on the UI thread only.
class ETagCache
{
public:
    static constexpr qsizetype defaultByteBudget = 64 * 1024 * 1024;

    struct Entry
    {
        QByteArray etag;
        QByteArray body;
    };

    explicit ETagCache(qsizetype byteBudget = defaultByteBudget) : m_budget(byteBudget) { }

    [[nodiscard]] std::optional<Entry> find(const QByteArray &url);
    void store(const QByteArray &url, QByteArray etag, QByteArray body);
    void remove(const QByteArray &url);
    void clear();

    [[nodiscard]] qsizetype size() const noexcept { return m_entries.size(); }
    [[nodiscard]] qsizetype bytes() const noexcept { return m_bytes; }

private:
    struct Slot
    {
        Entry entry;
        std::list<QByteArray>::iterator age;
    };

    qsizetype m_budget;
    qsizetype m_bytes = 0;
    QHash<QByteArray, Slot> m_entries;
    std::list<QByteArray> m_ages; // least recently used first
};

} // namespace talvora
