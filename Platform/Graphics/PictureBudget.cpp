#include "Platform/Graphics/PictureBudget.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

PictureBudget& PictureBudget::shared()
{
    static PictureBudget budget;
    return budget;
}

PictureBudget::PictureBudget() = default;

PictureBudget::~PictureBudget() = default;

qint64 PictureBudget::budget() const
{
    std::lock_guard guard(m_mutex);
    return m_budget;
}

void PictureBudget::setBudget(qint64 bytes)
{
    {
        std::lock_guard guard(m_mutex);
        m_budget = std::max<qint64>(0, bytes);
    }
    trim();
}

PictureBudget::Id PictureBudget::add(qint64 bytes, Release release, CanRelease canRelease)
{
    if (bytes <= 0)
        return 0;
    bool over = false;
    Id id = 0;
    {
        std::lock_guard guard(m_mutex);
        id = m_nextId++;
        m_order.push_back(Entry{id, bytes, std::move(release), std::move(canRelease)});
        m_entries.emplace(id, std::prev(m_order.end()));
        m_used += bytes;
        over = m_used > m_budget;
    }
    if (over)
        trimKeeping(id);
    return id;
}

void PictureBudget::resize(Id id, qint64 bytes)
{
    bool over = false;
    {
        std::lock_guard guard(m_mutex);
        const auto found = m_entries.find(id);
        if (found == m_entries.end())
            return;
        m_used += std::max<qint64>(0, bytes) - found->second->bytes;
        found->second->bytes = std::max<qint64>(0, bytes);
        m_order.splice(m_order.end(), m_order, found->second);
        over = m_used > m_budget;
    }
    if (over)
        trimKeeping(id);
}

void PictureBudget::touch(Id id)
{
    std::lock_guard guard(m_mutex);
    const auto found = m_entries.find(id);
    if (found != m_entries.end())
        m_order.splice(m_order.end(), m_order, found->second);
}

void PictureBudget::remove(Id id)
{
    std::lock_guard guard(m_mutex);
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    m_used -= found->second->bytes;
    m_order.erase(found->second);
    m_entries.erase(found);
}

void PictureBudget::trim()
{
    trimKeeping(0);
}

void PictureBudget::trimKeeping(Id keep)
{
    // One pass at a time: a callback that declares a picture of its own
    // (a layer that lets go of its picture and of its shadow) must not start
    // another pass over the same list.
    Id newest = 0;
    {
        std::lock_guard guard(m_mutex);
        if (m_trimming || m_used <= m_budget)
            return;
        m_trimming = true;
        newest = m_nextId;
    }
    // Asked least recently used first, a few at a time: the order is walked
    // only as far as the pictures that go reach, not copied whole at every
    // picture declared past the budget. Pictures declared during the pass
    // are not asked; those that could not go stay for the next pass.
    constexpr size_t kBatch = 32;
    std::unordered_set<Id> stayed;
    for (;;) {
        std::vector<std::pair<Id, CanRelease>> batch;
        {
            std::lock_guard guard(m_mutex);
            if (m_used <= m_budget)
                break;
            for (const Entry& entry : m_order) {
                if (batch.size() >= kBatch)
                    break;
                if (entry.id != keep && entry.id < newest && !stayed.contains(entry.id))
                    batch.emplace_back(entry.id, entry.canRelease);
            }
        }
        if (batch.empty())
            break;
        for (const auto& [id, canRelease] : batch) {
            Release release;
            {
                std::lock_guard guard(m_mutex);
                if (m_used <= m_budget)
                    break;
                if (!m_entries.contains(id))
                    continue;
            }
            if (canRelease && !canRelease()) {
                stayed.insert(id);
                continue;
            }
            {
                std::lock_guard guard(m_mutex);
                const auto found = m_entries.find(id);
                // Gone, or used again while its question was asked.
                if (found == m_entries.end())
                    continue;
                release = std::move(found->second->release);
                m_used -= found->second->bytes;
                m_order.erase(found->second);
                m_entries.erase(found);
                ++m_released;
            }
            if (release)
                release();
        }
    }
    std::lock_guard guard(m_mutex);
    m_trimming = false;
}

qint64 PictureBudget::usedBytes() const
{
    std::lock_guard guard(m_mutex);
    return m_used;
}

qsizetype PictureBudget::count() const
{
    std::lock_guard guard(m_mutex);
    return qsizetype(m_entries.size());
}

quint64 PictureBudget::releasedCount() const
{
    std::lock_guard guard(m_mutex);
    return m_released;
}

// ---- PictureBudgetEntry --------------------------------------------------------------

void PictureBudgetEntry::set(qint64 bytes, PictureBudget::Release release, PictureBudget::CanRelease canRelease)
{
    reset();
    m_id = budget().add(bytes, std::move(release), std::move(canRelease));
}

void PictureBudgetEntry::touch() const
{
    if (m_id != 0)
        budget().touch(m_id);
}

void PictureBudgetEntry::reset()
{
    if (m_id != 0)
        budget().remove(std::exchange(m_id, 0));
}
