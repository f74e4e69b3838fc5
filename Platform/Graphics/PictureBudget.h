#pragma once

#include <QtGlobal>

#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

// The pictures the process keeps only to draw them again (a display layer's
// picture, its shadow, a content image) are made again when asked for. Each
// owner declares what it keeps here; once the total passes the budget, the
// pictures used least recently go first: their owners are asked to let go of
// them and make them again on their next use.
//
// An owner may say a picture cannot go now (it is being shown and nothing
// else holds its pixels); such a picture is passed over, so the bound is the
// budget or what is needed now, whichever is larger.
//
// Thread-safe, but the owners' callbacks run on the thread that trims, never
// with the budget's lock held: owners declare only pictures of the main
// thread, where every trim then happens.
class PictureBudget
{
public:
    using Id = quint64;
    // Asked before a picture goes: false keeps it this time.
    using CanRelease = std::function<bool()>;
    // Lets go of the picture (its owner makes it again when next asked).
    using Release = std::function<void()>;

    // The one budget of the process.
    static PictureBudget& shared();

    PictureBudget();
    ~PictureBudget();
    PictureBudget(const PictureBudget&) = delete;
    PictureBudget& operator=(const PictureBudget&) = delete;

    // The bytes the pictures may hold together.
    static constexpr qint64 kDefaultBudget = qint64(128) << 20;
    qint64 budget() const;
    // A smaller budget trims at once.
    void setBudget(qint64 bytes);

    // A picture of `bytes` kept from now on, as the most recently used;
    // trims the others (never this one) when over budget. 0 for a picture
    // without bytes.
    Id add(qint64 bytes, Release release, CanRelease canRelease = {});
    // The picture changed size; it counts as used now (and is not trimmed
    // for it).
    void resize(Id id, qint64 bytes);
    // The picture was used (drawn, read) now.
    void touch(Id id);
    // The owner let go of the picture itself (no callback).
    void remove(Id id);

    // Lets pictures go, least recently used first, until the total is
    // within the budget (or only pictures that cannot go are left).
    void trim();

    qint64 usedBytes() const;
    qsizetype count() const;
    // How many pictures were let go since the process started.
    quint64 releasedCount() const;

private:
    // trim(), passing over `keep` (the picture just declared: it is the one
    // about to be used).
    void trimKeeping(Id keep);

    struct Entry
    {
        Id id = 0;
        qint64 bytes = 0;
        Release release;
        CanRelease canRelease;
    };
    using Order = std::list<Entry>;

    mutable std::mutex m_mutex;
    // Least recently used first.
    Order m_order;
    std::unordered_map<Id, Order::iterator> m_entries;
    qint64 m_budget = kDefaultBudget;
    qint64 m_used = 0;
    Id m_nextId = 1;
    quint64 m_released = 0;
    bool m_trimming = false;
};

// Removes its picture from the shared budget when it goes or is reset: the
// handle an owner keeps beside the picture it declared.
class PictureBudgetEntry
{
public:
    // An entry of the shared budget, or of another one (which outlives it).
    PictureBudgetEntry() = default;
    explicit PictureBudgetEntry(PictureBudget& budget) : m_budget(&budget) {}
    ~PictureBudgetEntry() { reset(); }
    PictureBudgetEntry(const PictureBudgetEntry&) = delete;
    PictureBudgetEntry& operator=(const PictureBudgetEntry&) = delete;

    // Declares a picture of `bytes` (replacing the one declared before);
    // nothing is declared for 0 bytes.
    void set(qint64 bytes, PictureBudget::Release release, PictureBudget::CanRelease canRelease = {});
    void touch() const;
    void reset();
    bool isSet() const { return m_id != 0; }

private:
    PictureBudget& budget() const { return m_budget ? *m_budget : PictureBudget::shared(); }

    PictureBudget* m_budget = nullptr;
    PictureBudget::Id m_id = 0;
};
