/*
 * Keeps the entry hash, the age list and the byte count in step: a lookup moves its entry to the
 * back, a store evicts from the front.
 */
#include "github/etagcache.h"

namespace talvora {

std::optional<ETagCache::Entry> ETagCache::find(const QByteArray &url)
{
    const auto found = m_entries.find(url);
    if (found == m_entries.end())
        return std::nullopt;
    // Relinks the node in place, so the iterator held in the slot stays valid.
    m_ages.splice(m_ages.end(), m_ages, found->age);
    return found->entry;
}

void ETagCache::store(const QByteArray &url, QByteArray etag, QByteArray body)
{
    // Comes before the size check, so a body too big to keep still drops the outdated one.
    remove(url);
    const qsizetype cost = url.size() + etag.size() + body.size();
    if (cost > m_budget)
        return;
    while (m_bytes + cost > m_budget && !m_ages.empty()) {
        const QByteArray oldest = m_ages.front();
        remove(oldest);
    }
    m_ages.push_back(url);
    m_entries.insert(url, Slot{Entry{std::move(etag), std::move(body)}, std::prev(m_ages.end())});
    m_bytes += cost;
}

void ETagCache::remove(const QByteArray &url)
{
    const auto found = m_entries.find(url);
    if (found == m_entries.end())
        return;
    // Must match the cost summed in store(), or the budget drifts.
    m_bytes -= url.size() + found->entry.etag.size() + found->entry.body.size();
    m_ages.erase(found->age);
    m_entries.erase(found);
}

void ETagCache::clear()
{
    m_entries.clear();
    m_ages.clear();
    m_bytes = 0;
}

} // namespace talvora
