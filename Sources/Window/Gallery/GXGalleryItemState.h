#pragma once

#include "Sources/Controls/GXCollectionViewLayouts.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QTimer;

// What the gallery remembers of its designs between reloads of the grid:
// per set and per design, values under string keys ("startingProgress",
// "downloadingProgress"), kept in memory only. A top level holds what
// belongs to no set.
class GXGalleryInstantState
{
public:
    static inline const QString kStartingProgress = QStringLiteral("startingProgress");
    static inline const QString kDownloadingProgress = QStringLiteral("downloadingProgress");

    // Writes under the set (top level without one) and, with a design, under
    // the design inside the set's "items"; an invalid value removes the key.
    void setObject(const QVariant& value, const QString& key, const QString& setId, const QString& designId);
    // The design's value with a design; else the set's; when that gives
    // nothing (or both are empty), the top level's.
    QVariant object(const QString& setId, const QString& designId, const QString& key) const;
    void clear() { m_state.clear(); }

private:
    QVariantMap m_state;
};

// The index path of a design in a list of section descriptions: sections
// match their "id" ignoring case, designs their "id" exactly; without a
// design, the first matching section's item 0. A matching section without
// the design lets the walk go on to the next ones.
std::optional<GXIndexPath> galleryIndexPathForDesign(const QList<QVariantMap>& sections, const QString& designId,
                                                     const QString& setId);

// Runs its work at most once per period: the first request at once, those
// that come within the period once at its end.
class GXGalleryThrottledWork
{
public:
    GXGalleryThrottledWork(int periodMilliseconds, std::function<void()> work);
    ~GXGalleryThrottledWork();
    GXGalleryThrottledWork(const GXGalleryThrottledWork&) = delete;
    GXGalleryThrottledWork& operator=(const GXGalleryThrottledWork&) = delete;

    void request();
    bool isPending() const;

private:
    void run();

    int m_period;
    std::function<void()> m_work;
    QElapsedTimer m_lastRun;
    QTimer* m_trailing;
};
