/*
 * Stores remembered gallery values in nested maps, finds a design's place among section
 * descriptions, and limits how often a piece of work runs. Writes and reads of the remembered
 * values walk the same path of set, "items" and design. The throttle joins a clock, which tells
 * how long ago the work last began, with a single-shot timer that holds at most one postponed run.
 */
#include "Sources/Window/Gallery/GXGalleryItemState.h"

#include <QTimer>

namespace {

const QString kInstantStateItems = QStringLiteral("items");

} // namespace

void GXGalleryInstantState::setObject(const QVariant& value, const QString& key, const QString& setId,
                                      const QString& designId)
{
    auto write = [&](QVariantMap& target) {
        if (value.isValid())
            target.insert(key, value);
        else
            target.remove(key);
    };
    if (setId.isEmpty()) {
        write(m_state);
        return;
    }
    // toMap() returns copies, so each changed level has to be put back into the one above it,
    // innermost first, or the write is lost. A set or design not seen before starts as an empty
    // map and is created by the same inserts.
    QVariantMap set = m_state.value(setId).toMap();
    if (designId.isEmpty()) {
        write(set);
    } else {
        QVariantMap items = set.value(kInstantStateItems).toMap();
        QVariantMap design = items.value(designId).toMap();
        write(design);
        items.insert(designId, design);
        set.insert(kInstantStateItems, items);
    }
    m_state.insert(setId, set);
}

QVariant GXGalleryInstantState::object(const QString& setId, const QString& designId, const QString& key) const
{
    QVariant value;
    if (!setId.isEmpty()) {
        const QVariantMap set = m_state.value(setId).toMap();
        if (!designId.isEmpty())
            value = set.value(kInstantStateItems).toMap().value(designId).toMap().value(key);
        else
            value = set.value(key);
    }
    // A value missing from a design falls straight to the top level; the set's own value is not
    // tried in between.
    if (!value.isValid())
        value = m_state.value(key);
    return value;
}

std::optional<GXIndexPath> galleryIndexPathForDesign(const QList<QVariantMap>& sections, const QString& designId,
                                                     const QString& setId)
{
    for (int s = 0; s < sections.size(); ++s) {
        if (sections[s].value(QStringLiteral("id")).toString().compare(setId, Qt::CaseInsensitive) != 0)
            continue;
        if (designId.isEmpty())
            return GXIndexPath{s, 0};
        const QVariantList items = sections[s].value(QStringLiteral("items")).toList();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].toMap().value(QStringLiteral("id")).toString() == designId)
                return GXIndexPath{s, i};
    }
    return std::nullopt;
}

GXGalleryThrottledWork::GXGalleryThrottledWork(int periodMilliseconds, std::function<void()> work)
    : m_period(periodMilliseconds)
    , m_work(std::move(work))
    , m_trailing(new QTimer)
{
    m_trailing->setSingleShot(true);
    // The lambda holds a bare this; the destructor deletes the timer, so it cannot fire into a
    // destroyed object.
    QObject::connect(m_trailing, &QTimer::timeout, [this] { run(); });
}

GXGalleryThrottledWork::~GXGalleryThrottledWork()
{
    delete m_trailing;
}

bool GXGalleryThrottledWork::isPending() const
{
    return m_trailing->isActive();
}

void GXGalleryThrottledWork::request()
{
    // A waiting run already covers this request. With a period of 100 ms and a run at 0, a request
    // at 30 starts the timer for 70 ms, one at 60 returns here, and the work runs once at about
    // 100.
    if (m_trailing->isActive())
        return;
    if (!m_lastRun.isValid() || m_lastRun.elapsed() >= m_period) {
        run();
        return;
    }
    // The clock is read a second time here and may have passed the period since the check above,
    // so the wait is held at zero or more.
    m_trailing->start(int(std::max<qint64>(0, m_period - m_lastRun.elapsed())));
}

void GXGalleryThrottledWork::run()
{
    // Restarting the clock before the work counts the period from the work's start, and a request
    // made from inside the work is measured against this run.
    m_lastRun.start();
    if (m_work)
        m_work();
}
