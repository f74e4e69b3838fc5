/*
 * Keeps the samples of one key frame in a hash keyed by layer and key path, beside the frame's
 * duration and easing, and turns the frame into a dictionary and back. A newer value for a key
 * replaces the older one; samples() gets the recording order back from the timestamps, and
 * serialize() writes in that order. fromDictionary() stamps what it reads anew, since the stored
 * order is what carries the sequence between runs. The hash is optional: a frame without one
 * counts as empty, a frame with an empty hash does not. The easing spline is derived from the
 * amount, so setAmount() changes both together.
 */
#include "Sources/Core3/Animation/GXRecorderFrame.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Sources/Core3/Core3Logging.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QString kFrameTime = QStringLiteral("time");
const QString kFrameSamples = QStringLiteral("samples");
const QString kFrameTimePhysic = QStringLiteral("timePhysic");
const QString kFrameAmount = QStringLiteral("amount");
const QString kFrameTextKeyPath = QStringLiteral("textDataSource.text");

bool frameRecordedEarlier(const GXRecorderSamplePtr& a, const GXRecorderSamplePtr& b)
{
    return a->timestamp() < b->timestamp();
}

// A number from the dictionary, 0 when missing or not a finite number (a
// value that is there but is no finite number is told).
double frameArchiveNumber(const QVariantMap& dictionary, const QString& key)
{
    // A missing key gives 0 silently. Text and booleans are not converted: a stored string "2" is
    // logged and reads as 0.
    const auto it = dictionary.constFind(key);
    if (it == dictionary.cend())
        return 0.0;
    switch (it->typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        if (std::isfinite(it->toDouble()))
            return it->toDouble();
        break;
    default:
        break;
    }
    qCWarning(lcAnimation).noquote() << QStringLiteral("A key frame's \"%1\" (%2) is no finite number; it reads as 0")
                                            .arg(key, it->toString().left(40));
    return 0.0;
}

} // namespace

GXRecorderFrame::GXRecorderFrame()
    : m_spline(splineForAmount(kDefaultAmount))
{
}

GXRecorderFrame::GXRecorderFrame(const QHash<QString, GXRecorderSamplePtr>& records, float amount)
    : m_records(records), m_spline(splineForAmount(amount)), m_amount(amount)
{
    // The records exist from here on even when the given hash is empty, so isEmptyFrame() is false
    // for a frame made this way.
    m_records->reserve(std::max(kRecordsCapacity, records.size()));
}

GXSpline GXRecorderFrame::splineForAmount(float amount)
{
    // The two handles mirror each other about (0.5, 0.5): an amount of 0.25 puts them at (0.25, 0)
    // and (0.75, 1).
    return GXSpline(0, 0, amount, 0, 1 - amount, 1, 1, 1);
}

void GXRecorderFrame::setAmount(float amount)
{
    m_amount = amount;
    m_spline = splineForAmount(amount);
}

GXRecorderFrame GXRecorderFrame::copy() const
{
    // This constructor creates the records, so they are reset again when the source has none. Both
    // hashes point to the same samples: a setValue() or setTimestamp() through one frame shows in
    // the other.
    GXRecorderFrame frame(recordsByKey(), m_amount);
    if (!m_records)
        frame.m_records.reset();
    frame.m_time = m_time;
    frame.m_timePhysic = m_timePhysic;
    return frame;
}

GXRecorderSamplePtr GXRecorderFrame::addSampleForTarget(const QString& target, const QString& keyPath,
                                                        const QVariant& value, bool& ignoreNext)
{
    if (!m_records) {
        m_records.emplace();
        m_records->reserve(kRecordsCapacity);
    }
    GXRecorderSamplePtr sample;
    // A text value is stored and sets the flag; the next call then stores nothing and returns
    // null. The flag is worked out again on a skipped call too, so an ordinary key path after the
    // text clears it. The insertion replaces a sample of the same key, and the new timestamp moves
    // that key to the end of the recording order.
    if (!ignoreNext) {
        sample = GXRecorderSample::sampleForTarget(target, keyPath, value);
        m_records->insert(sample->key(), sample);
    }
    ignoreNext = keyPath == kFrameTextKeyPath;
    return sample;
}

void GXRecorderFrame::insertSample(const GXRecorderSamplePtr& sample)
{
    if (!sample)
        return;
    if (!m_records) {
        m_records.emplace();
        m_records->reserve(kRecordsCapacity);
    }
    m_records->insert(sample->key(), sample);
}

GXRecorderSamplePtr GXRecorderFrame::sampleByKey(const QString& key) const
{
    return m_records ? m_records->value(key) : GXRecorderSamplePtr();
}

bool GXRecorderFrame::haveSampleByKey(const QString& key) const
{
    if (!m_records)
        return false;
    if (m_records->contains(key))
        return true;
    if (!key.contains(QLatin1String("size")))
        return false;
    // The stored key gives the length of the layer part, and that many leading characters of the
    // asked key are looked for in it. With "L1_size" stored and "L1_frame.size" asked, the
    // underscore is at 2 and "L1" is found, so the answer is true.
    for (auto it = m_records->cbegin(); it != m_records->cend(); ++it) {
        const QString& stored = it.key();
        const qsizetype underscore = stored.indexOf(QLatin1Char('_'));
        if (underscore < 0 || !stored.contains(QLatin1String("_size")))
            continue;
        if (stored.contains(key.left(underscore)))
            return true;
    }
    return false;
}

void GXRecorderFrame::updateTimestamp(double timestamp, const QString& key)
{
    if (GXRecorderSamplePtr sample = sampleByKey(key))
        sample->setTimestamp(timestamp);
}

QList<GXRecorderSamplePtr> GXRecorderFrame::samples() const
{
    if (!m_records)
        return {};
    // A hash has no useful order, so the timestamps decide; applying samples in another order
    // could let an earlier change override a later one.
    QList<GXRecorderSamplePtr> list = m_records->values();
    std::stable_sort(list.begin(), list.end(), frameRecordedEarlier);
    return list;
}

double GXRecorderFrame::physicForTime(double x) const
{
    const auto curve = [this](double at) { return double(m_spline(float(at))); };
    // Types 1 and 2 change between the straight line and the curve at x = 0.5, the point about
    // which the curve's handles are symmetric.
    switch (m_timePhysic) {
    case 1:
        return x < 0.5 ? x : curve(x);
    case 2:
        return x < 0.5 ? curve(x) : x;
    case 3:
        return curve(x);
    case 4: {
        // The amount sets both the swings and the damping. At 0.5, n is 2 and the result is 1 −
        // cos(3.5πx)·e^(−4.5x): 0 at x = 0, about 1.28 near x = 0.29, and 1 at x = 1, because n +
        // 1.5 half-turns always end on a zero of the cosine. Callers must therefore expect
        // progress above 1.
        const int n = int(m_amount * 4);
        return 1 - std::cos((n + 1.5) * 3.14159 * x) * std::pow(2.718281828, -((1 - m_amount) * 5 + 2) * x);
    }
    default:
        return x;
    }
}

namespace {

// A record of the layer's size, as a text's new outline scales it.
bool recordScalesWithText(const QString& key, const GXRecorderSamplePtr& sample, const QString& target)
{
    return key.contains(target) && key.contains(QLatin1String("size")) && sample
           && sample->value().typeId() == QMetaType::QSizeF;
}

} // namespace

void GXRecorderFrame::scaleValueForTextRate(const QSizeF& rate, const QString& target)
{
    if (!m_records)
        return;
    for (auto it = m_records->begin(); it != m_records->end(); ++it) {
        if (!recordScalesWithText(it.key(), it.value(), target))
            continue;
        // The sample is changed in place and keeps its key and timestamp: 200 × 50 at a rate of
        // 1.5 × 1 becomes 300 × 50.
        const QSizeF size = it.value()->value().toSizeF();
        it.value()->setValue(QSizeF(size.width() * rate.width(), size.height() * rate.height()));
    }
}

bool GXRecorderFrame::holdsSizeOfTarget(const QString& target) const
{
    if (!m_records)
        return false;
    for (auto it = m_records->cbegin(); it != m_records->cend(); ++it)
        if (recordScalesWithText(it.key(), it.value(), target))
            return true;
    return false;
}

QVariantMap GXRecorderFrame::serialize() const
{
    // A frame without records is written without the samples entry, which is how fromDictionary()
    // knows to leave the records out again.
    QVariantMap dictionary{{kFrameTime, m_time}, {kFrameTimePhysic, m_timePhysic}, {kFrameAmount, double(m_amount)}};
    if (!m_records)
        return dictionary;
    GXRecorderSample::registerArchiveCoder();
    QVariantList list;
    for (const GXRecorderSamplePtr& sample : samples())
        list.append(QVariant::fromValue(sample));
    // The whole list is tried first; entries are archived one by one only after that fails, to
    // find those that cannot be written.
    Result<QByteArray> data = KeyedArchiver::archivedData(list);
    if (!data) {
        // Leave out only the samples that cannot be written.
        QVariantList writable;
        for (const QVariant& entry : std::as_const(list)) {
            if (KeyedArchiver::archivedData(QVariantList{entry}))
                writable.append(entry);
            else
                qCWarning(lcAnimation).noquote()
                    << QStringLiteral("An animation sample of \"%1\" cannot be saved and is left out")
                           .arg(entry.value<GXRecorderSamplePtr>()->keyPath());
        }
        data = KeyedArchiver::archivedData(writable);
    }
    if (data)
        dictionary.insert(kFrameSamples, *data);
    return dictionary;
}

GXRecorderFrame GXRecorderFrame::fromDictionary(const QVariantMap& dictionary)
{
    GXRecorderSample::registerArchiveCoder();
    GXRecorderFrame frame;
    const double time = frameArchiveNumber(dictionary, kFrameTime);
    if (time < 0)
        qCWarning(lcAnimation).noquote() << QStringLiteral("A key frame's time (%1 s) is negative; it reads as 0").arg(time);
    frame.m_time = std::max(0.0, time);
    // The range is checked on the double, because converting an out-of-range double to int is
    // undefined. A fraction is cut off, so 3.7 reads as 3. A missing type reads as 0, linear, and
    // not as the default of a new frame.
    const double physic = frameArchiveNumber(dictionary, kFrameTimePhysic);
    frame.m_timePhysic = physic >= INT_MIN && physic <= INT_MAX ? int(physic) : 0;
    if (!(physic >= INT_MIN && physic <= INT_MAX))
        qCWarning(lcAnimation).noquote() << QStringLiteral("A key frame's easing type %1 is out of range; it reads as 0").arg(physic);
    // A missing amount reads as 0, not as the default 0.5. Going through setAmount() keeps the
    // spline in step.
    frame.setAmount(float(std::clamp(frameArchiveNumber(dictionary, kFrameAmount), 0.0, 1.0)));
    if (!dictionary.contains(kFrameSamples))
        return frame;
    // Created before the data is checked, so a frame whose samples cannot be read has an empty
    // hash and is not an empty frame.
    frame.m_records.emplace();
    frame.m_records->reserve(kRecordsCapacity);
    const QVariant stored = dictionary.value(kFrameSamples);
    if (stored.typeId() != QMetaType::QByteArray) {
        qCWarning(lcAnimation) << "A key frame's samples are not archive data; the frame starts empty";
        return frame;
    }
    KeyedUnarchiverLimits limits;
    limits.maxBytes = kMaxSamplesBytes;
    // Gives 20,000 × 40 = 800,000 objects for a full frame.
    limits.maxObjects = kMaxSamples * 40;
    limits.maxDepth = 16;
    Result<QVariant> read = KeyedUnarchiver::unarchive(stored.toByteArray(), GXRecorderSample::archiveClasses(), limits);
    if (!read) {
        qCWarning(lcAnimation).noquote() << QStringLiteral("A key frame's samples cannot be read: %1").arg(read.error());
        return frame;
    }
    qsizetype dropped = 0;
    const auto take = [&frame, &dropped](const QVariant& entry) {
        const GXRecorderSamplePtr sample = entry.value<GXRecorderSamplePtr>();
        if (!sample) {
            ++dropped;
            return;
        }
        // At the limit a sample whose key is already held still gets in, since it replaces one and
        // the hash does not grow.
        if (frame.m_records->size() >= kMaxSamples && !frame.m_records->contains(sample->key())) {
            ++dropped;
            return;
        }
        // Stamped again, so that the stored order becomes the recording
        // order. The decoded sample is this frame's own.
        sample->setTimestamp(GXRecorderSample::currentTime());
        frame.insertSample(sample);
    };
    if (read->typeId() == QMetaType::QVariantList) {
        for (const QVariant& entry : read->toList())
            take(entry);
    } else if (read->typeId() == QMetaType::QVariantMap) {
        // The earlier form: key -> sample, or key -> the samples of that key
        // (the last one counts).
        const QVariantMap records = read->toMap();
        // The map is walked in key order, so that becomes the recording order of this form. A key
        // with an empty list adds nothing and is not counted as dropped.
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            if (it.value().typeId() == QMetaType::QVariantList) {
                const QVariantList list = it.value().toList();
                if (!list.isEmpty())
                    take(list.last());
            } else {
                take(it.value());
            }
        }
    } else {
        qCWarning(lcAnimation) << "A key frame's samples hold neither a list nor a dictionary";
    }
    if (dropped > 0)
        qCWarning(lcAnimation).noquote() << QStringLiteral("%1 animation samples of a key frame were left out").arg(dropped);
    return frame;
}
