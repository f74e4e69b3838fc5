/*
 * Records property changes of layers as key frames and plays them back into a document. Changes
 * enter through addSampleForTarget, gather in m_currentFrame and become a keypoint with
 * addKeypoint, whose first call only creates m_zeroFrame, the starting values. The frames in
 * m_frames hold changed properties rather than whole states, so a later state is reached by
 * applying the frames in order. samplesForTime works out the samples of a moment and applySamples
 * writes samples into the layers they name. Closing a loop appends m_zeroFrame itself to m_frames,
 * so code that walks both meets the same object twice.
 */
#include "Sources/Core3/Animation/GXRecorder.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

const QString kRecorderFrames = QStringLiteral("frames");
const QString kRecorderZeroFrame = QStringLiteral("zero_frame");
const QString kRecorderClosed = QStringLiteral("closed");
const QString kRecorderLightLeaf = QStringLiteral("styleUnit3D.materialUnit.lightingUnit.lightDictionary.");
const QString kRecorderLightingCacheValid = QStringLiteral("styleUnit3D.materialUnit.lightingUnit.cacheValid");
const QString kRecorderTextUpdateBound = QStringLiteral("textUpdateBound");

bool recorderSampleEarlier(const GXRecorderSamplePtr& a, const GXRecorderSamplePtr& b)
{
    return a->timestamp() < b->timestamp();
}

// The size of a text's outlines, as a text layer would draw it.
QSizeF recorderOutlineSizeOfText(const QVariant& value)
{
    // A value that is no AttributedString, or a text without outlines, gives a size without
    // positive sides, which notifyChangesInTarget takes as "do not scale".
    if (value.metaType() != QMetaType::fromType<AttributedString>())
        return {};
    GX3TextDataSource source(value.value<AttributedString>());
    const std::shared_ptr<const GXBezierPathArray> outlines = source.bezierPathArray();
    if (!outlines)
        return {};
    const std::optional<BezierPath> united = outlines->unionPath();
    return united ? united->bounds().size() : QSizeF();
}

// A recorded object (spline grid, content source, gradient fill) goes back
// into its holder as a new object made from its archive: the holder is what
// the key path names without its last key (the layer itself for a path of
// one key).
Status recorderApplyArchivedObject(GX3Layer& layer, const QString& keyPath, const GXRecorderArchivedObject& object)
{
    QObject* holder = &layer;
    // For "a.b.c" the holder is whatever "a.b" reads as. The last key is not looked at: the kind
    // of the object picks the setter. A null holder or one of another class fails the casts below
    // and ends in the failure at the bottom.
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const Result<QVariant> read = KeyValue::valueForKeyPath(&layer, keyPath.left(dot));
        holder = read ? KeyValue::objectFromValue(*read) : nullptr;
    }
    switch (object.kind) {
    case GXRecorderArchivedObject::Kind::Splines:
        if (auto* unit = qobject_cast<GX3TransformUnit2D*>(holder)) {
            auto grid = std::make_shared<GXSplines>();
            // The grid is read before it is handed over, so an archive that does not read leaves
            // the unit's present grid in place.
            if (!grid->loadData(object.archive))
                return Status::failure(QStringLiteral("the spline grid does not read"));
            unit->setSplines(std::move(grid));
            return success();
        }
        break;
    case GXRecorderArchivedObject::Kind::DataSource:
        if (auto* target = qobject_cast<GX3Layer*>(holder)) {
            std::shared_ptr<GX3DataSource> source = GX3Layer::dataSourceFromArchive(object.archive);
            if (!source)
                return Status::failure(QStringLiteral("the content source does not read"));
            target->setDataSource(std::move(source));
            return success();
        }
        break;
    case GXRecorderArchivedObject::Kind::GradientUnit:
        if (auto* style = qobject_cast<GX3StyleUnit2D*>(holder)) {
            auto unit = std::make_shared<GX3GradientUnit>();
            unit->setProperties(object.archive);
            style->setGradientUnit(std::move(unit));
            return success();
        }
        break;
    }
    return Status::failure(QStringLiteral("nothing at the key path holds such an object"));
}

} // namespace

// m_currentFrame is kept, so changes recorded so far can still become a keypoint through
// addKeypoint. The result tells whether there is any keypoint to play.
bool GXRecorder::stopRecording()
{
    m_isRecording = false;
    return !m_frames.isEmpty();
}

// The starting frame counts only when a closed loop has it in m_frames: transitions of 2 and 3
// seconds with a loop back of 1 give 6.
double GXRecorder::duration() const
{
    double total = 0;
    for (const FramePtr& frame : m_frames)
        total += frame->time();
    return total;
}

void GXRecorder::addKeypoint(double duration)
{
    // The first keypoint is the starting state, which no transition leads to, so its duration is
    // not used.
    if (!m_zeroFrame) {
        m_zeroFrame = std::make_shared<GXRecorderFrame>();
        return;
    }
    if (m_frames.size() >= kMaxFrames) {
        qCWarning(lcAnimation) << "An animation holds at most" << kMaxFrames << "key frames";
        return;
    }
    if (m_frames.isEmpty())
        m_frames.reserve(kFramesCapacity);
    // Without recorded changes the keypoint is an empty frame: it changes nothing but still takes
    // its time, as a pause does.
    if (!m_currentFrame || m_closed) {
        auto frame = std::make_shared<GXRecorderFrame>();
        frame->setTime(duration);
        m_frames.append(frame);
        return;
    }
    m_currentFrame->setTime(duration);
    // The list gets a copy and the working frame is let go, so the next change begins a fresh
    // frame in addSampleForTarget.
    m_frames.append(std::make_shared<GXRecorderFrame>(m_currentFrame->copy()));
    m_currentFrame.reset();
}

void GXRecorder::addLoopKeypoint(double duration)
{
    if (m_closed || !m_zeroFrame)
        return;
    // The time of a frame is the length of the transition into it, so on the starting frame it is
    // the length of the way back to the start.
    m_zeroFrame->setTime(duration);
    // The same object is shared, not copied: a later change of the starting values changes the end
    // of the loop too. serialize and deserialize keep this up.
    m_frames.append(m_zeroFrame);
    m_currentFrame.reset();
    m_closed = true;
}

// Gives null for the last frame and for a frame not yet in the list, such as one still being
// recorded. The starting frame is tested first because in a closed loop it is also the last entry,
// and its successor must be the first keypoint.
GXRecorder::FramePtr GXRecorder::nextFrameTo(const FramePtr& frame) const
{
    if (!frame)
        return nullptr;
    if (frame == m_zeroFrame && !m_frames.isEmpty())
        return m_frames.first();
    const qsizetype index = m_frames.indexOf(frame);
    if (index >= 0 && index + 1 < m_frames.size())
        return m_frames[index + 1];
    return nullptr;
}

// Searches backwards for the latest frame that holds the key and falls back to the starting frame,
// as a frame lacks the keys that did not change in it. An index of -1 goes straight to the
// starting frame.
GXRecorderSamplePtr GXRecorder::prevSampleByKey(const QString& key, int frameIndex) const
{
    for (int i = std::min<int>(frameIndex, int(m_frames.size()) - 1); i >= 0; --i) {
        if (GXRecorderSamplePtr sample = m_frames[i]->sampleByKey(key))
            return sample;
    }
    return m_zeroFrame ? m_zeroFrame->sampleByKey(key) : nullptr;
}

// Finds the frame whose transition contains the time and blends each of its records from the
// latest earlier value of the same key. With frames of 2 and 3 seconds, time 3.5 lies in the
// second, which runs from 2 to 5, at a local position of (3.5 - 2) / 3 = 0.5. physicForTime turns
// that position into the blend factor.
QList<GXRecorderSamplePtr> GXRecorder::samplesForTime(double time, double previousTime) const
{
    if (m_frames.isEmpty())
        return {};
    QList<GXRecorderSamplePtr> carried;
    double start = 0;
    for (qsizetype i = 0; i < m_frames.size(); ++i) {
        const GXRecorderFrame& frame = *m_frames[i];
        const double end = start + frame.time();
        if (time <= end) {
            QList<GXRecorderSamplePtr> result = carried;
            // A transition without duration is complete at once.
            const double local = frame.time() > 0 ? (time - start) / frame.time() : 1.0;
            const double k = frame.physicForTime(local);
            const QHash<QString, GXRecorderSamplePtr> records = frame.recordsByKey();
            result.reserve(result.size() + records.size());
            for (auto it = records.cbegin(); it != records.cend(); ++it) {
                // The search starts one frame before this one; for the first frame that is -1, the
                // starting values.
                const GXRecorderSamplePtr from = prevSampleByKey(it.key(), int(i) - 1);
                const GXRecorderSamplePtr played = GXRecorderSample::liniarFilterTo(from, it.value(), k);
                if (!played)
                    continue;
                // A copy: the start or end sample itself keeps its own time.
                auto stamped = std::make_shared<GXRecorderSample>(*played);
                stamped->setTimestamp(it.value()->timestamp());
                result.append(std::move(stamped));
            }
            // Samples are applied in list order, so they go back to the order of recording. The
            // stable sort keeps carried samples ahead of blended ones with an equal timestamp.
            std::stable_sort(result.begin(), result.end(), recorderSampleEarlier);
            return result;
        }
        // A step from 1.8 to 2.3 passes the end of a frame at 2 without landing on it. Its end
        // samples are carried along, so that properties the next frame does not mention still
        // arrive at their final values.
        if (previousTime <= end)
            carried = frame.samples();
        start = end;
    }
    // Past the end the animation rests on the samples of its last frame.
    return m_frames.last()->samples();
}

void GXRecorder::addSampleForTarget(GX3Layer* layer, const QString& keyPath, const QVariant& value,
                                    const QVariant& oldValue)
{
    if (layer)
        addSampleForTarget(layer->identifier(), keyPath, value, oldValue);
}

// Stores the new value in the working frame and makes sure that the frames around it know the
// property: the starting frame, so playback has a value to begin from, and the frame that follows
// an edited one.
void GXRecorder::addSampleForTarget(const QString& target, const QString& keyPath, const QVariant& newValue,
                                    const QVariant& oldValue)
{
    const QVariant value = GXRecorderSample::recordableValue(newValue);
    QVariant old = GXRecorderSample::recordableValue(oldValue);
    if (!GXRecorderSample::isRecordableValue(value)) {
        qCWarning(lcAnimation).noquote() << QStringLiteral("A change of \"%1\" cannot be animated").arg(keyPath);
        return;
    }
    if (!m_currentFrame)
        m_currentFrame = std::make_shared<GXRecorderFrame>();
    const GXRecorderSamplePtr sample = m_currentFrame->addSampleForTarget(target, keyPath, value, m_ignoreNext);
    if (!sample)
        return;
    // An old value given as text is turned into a number when the new one is a number, so both
    // ends of the transition have the same kind: "12.5" becomes 12.5.
    if (old.typeId() == QMetaType::QString && PropertyListValues::isNumber(value))
        old = QVariant(old.toString().toDouble());
    // An old value that cannot be recorded becomes an invalid one, which applySamples passes over.
    if (!GXRecorderSample::isRecordableValue(old))
        old = QVariant();
    const QString key = sample->key();
    // The first change of a property sets its starting value. Later changes must not overwrite it,
    // so they only renew its timestamp. While the starting frame itself is edited, the new value
    // is already in it.
    if (m_zeroFrame && m_zeroFrame != m_currentFrame) {
        if (m_zeroFrame->sampleByKey(key))
            m_zeroFrame->updateTimestamp(sample->timestamp(), key);
        else
            m_zeroFrame->addSampleForTarget(target, keyPath, old, m_ignoreNext);
    }
    addToFollowingFrame(nextFrameTo(m_currentFrame), sample, old);
}

// Does nothing unless recording is on, whereas addSampleForTarget records whenever it is called.
// Without a replaced object the old value is invalid.
void GXRecorder::recordObjectReplacement(GX3Layer* layer, const QString& keyPath, QObject* replacement,
                                         QObject* replaced)
{
    if (!m_isRecording || !layer || !replacement)
        return;
    addSampleForTarget(layer, keyPath, QVariant::fromValue(replacement),
                       replaced ? QVariant::fromValue(replaced) : QVariant());
}

// Keeps an edit of one keypoint from spreading into the next. If keypoint 1 is edited from 1 to
// 0.4 and keypoint 2 lacks the property, keypoint 2 gets the old 1 and the animation returns to
// it; a value it already has stays.
void GXRecorder::addToFollowingFrame(const FramePtr& frame, const GXRecorderSamplePtr& sample, const QVariant& oldValue)
{
    // In a loop whose only keypoint is the starting frame, that frame follows itself, and its new
    // value must not meet the old one here.
    if (!frame || frame == m_currentFrame)
        return;
    const QString key = sample->key();
    if (frame->haveSampleByKey(key))
        frame->updateTimestamp(sample->timestamp(), key);
    else
        frame->addSampleForTarget(sample->target(), sample->keyPath(), oldValue, m_ignoreNext);
}

void GXRecorder::notifyChangesInTarget(GX3Layer* layer, const QString& keyPath, const QVariant& value,
                                       const QVariant& oldValue)
{
    if (!layer || !keyPath.contains(kRecorderTextUpdateBound))
        return;
    const QString target = layer->identifier();
    // Only the frames that recorded the layer's size change: the texts'
    // outlines (two layouts of the whole text) are measured for them alone,
    // not at every keystroke into a layer no animation sizes.
    QList<GXRecorderFrame*> sized;
    // The test for frames already collected matters in a closed loop, where the starting frame is
    // also in m_frames and would otherwise be scaled twice.
    const auto collect = [&](const FramePtr& frame) {
        if (frame && !sized.contains(frame.get()) && frame->holdsSizeOfTarget(target))
            sized.append(frame.get());
    };
    collect(m_zeroFrame);
    for (const FramePtr& frame : std::as_const(m_frames))
        collect(frame);
    if (sized.isEmpty())
        return;
    const QSizeF before = recorderOutlineSizeOfText(oldValue);
    const QSizeF after = recorderOutlineSizeOfText(value);
    QSizeF rate(1, 1);
    // Outlines growing from 100 x 20 to 150 x 20 give a rate of 1.5 x 1. If either text has no
    // extent the rate stays 1 x 1, which also avoids a division by zero.
    if (before.width() > 0 && before.height() > 0 && after.width() > 0 && after.height() > 0)
        rate = QSizeF(after.width() / before.width(), after.height() / before.height());
    for (GXRecorderFrame* frame : std::as_const(sized))
        frame->scaleValueForTextRate(rate, target);
}

// Works through the list as far as it can: a sample whose layer is gone, whose value is invalid or
// whose write fails is passed over and the others still go in.
void GXRecorder::applySamples(GX3Document& document, const QList<GXRecorderSamplePtr>& samples)
{
    for (const GXRecorderSamplePtr& sample : samples) {
        if (!sample)
            continue;
        GX3Layer* layer = document.layerWithIdentifier(sample->target());
        if (!layer)
            continue;
        const QVariant value = sample->value();
        if (!value.isValid())
            continue;
        const Status written = value.metaType() == QMetaType::fromType<GXRecorderArchivedObject>()
                                   ? recorderApplyArchivedObject(*layer, sample->keyPath(),
                                                                 value.value<GXRecorderArchivedObject>())
                                   : KeyValue::setValueForKeyPath(layer, sample->keyPath(), value);
        if (!written) {
            qCDebug(lcAnimation).noquote() << QStringLiteral("A sample of \"%1\" was not applied: %2")
                                                  .arg(sample->keyPath(), written.error());
            continue;
        }
        // The lights are changed here through single entries of the dictionary, so the lighting
        // cache is marked invalid by hand.
        if (sample->keyPath().contains(kRecorderLightLeaf))
            KeyValue::setValueForKeyPath(layer, kRecorderLightingCacheValid, false);
    }
}

void GXRecorder::setupForExport(GX3Document& document) const
{
    if (m_zeroFrame)
        applySamples(document, m_zeroFrame->samples());
}

// Rebuilds the state at a keypoint by applying the starting values and then each frame up to it.
// Jumping to a single frame would miss properties changed only in earlier ones. Keypoint 0 gives
// the starting state, and a number beyond the end stops at the last frame.
void GXRecorder::moveDocument(GX3Document& document, int keypoint) const
{
    if (!m_zeroFrame)
        return;
    setupForExport(document);
    const int last = std::min<int>(keypoint, int(m_frames.size()));
    for (int i = 0; i < last; ++i)
        applySamples(document, m_frames[i]->samples());
}

// Keypoint 0 is the starting frame and keypoint n is m_frames[n - 1]. The working frame is then
// the stored object itself, so changes reach the animation at once without addKeypoint. A number
// out of range leaves the recorder as it was.
void GXRecorder::editKeypoint(int keypoint)
{
    if (keypoint <= 0) {
        if (!m_zeroFrame)
            return;
        m_currentFrame = m_zeroFrame;
    } else {
        if (keypoint > m_frames.size())
            return;
        m_currentFrame = m_frames[keypoint - 1];
    }
    m_isRecording = true;
}

void GXRecorder::stopEditingKeypoint()
{
    m_currentFrame.reset();
    m_isRecording = false;
}

int GXRecorder::indexOfEditingKeypoint() const
{
    if (!m_currentFrame)
        return -1;
    // Tested before the search in the list, so the closing keypoint of a loop reports 0 and not
    // its own position. A new frame not yet in the list gives -1.
    if (m_currentFrame == m_zeroFrame)
        return 0;
    const qsizetype index = m_frames.indexOf(m_currentFrame);
    return index >= 0 ? int(index) + 1 : -1;
}

void GXRecorder::removeKeypoint(int keypoint)
{
    // The starting frame cannot be removed as keypoint 0; only cleanUp drops it.
    if (keypoint <= 0 || keypoint > m_frames.size())
        return;
    const FramePtr removed = m_frames[keypoint - 1];
    // Taking out the closing entry opens the loop again. The starting frame lives on in
    // m_zeroFrame, so an edit of it may continue.
    if (m_closed && removed == m_zeroFrame)
        m_closed = false;
    m_frames.removeAt(keypoint - 1);
    // Recording into a frame that is gone would lose every change.
    if (m_currentFrame == removed && removed != m_zeroFrame)
        stopEditingKeypoint();
}

void GXRecorder::cleanUp()
{
    stopEditingKeypoint();
    m_frames.clear();
    m_zeroFrame.reset();
    m_closed = false;
}

// Gives an empty map until there is both a starting frame and a keypoint. A closed loop writes the
// starting frame twice, under "frames" as the last entry and under "zero_frame"; deserialize makes
// one object of the two.
QVariantMap GXRecorder::serialize() const
{
    if (!m_zeroFrame || m_frames.isEmpty())
        return {};
    QVariantList frames;
    frames.reserve(m_frames.size());
    for (const FramePtr& frame : m_frames)
        frames.append(frame->serialize());
    return {{kRecorderFrames, frames}, {kRecorderZeroFrame, m_zeroFrame->serialize()}, {kRecorderClosed, m_closed}};
}

void GXRecorder::deserialize(const QVariantMap& archive)
{
    m_isLoaded = true;
    // Editing ends first, since the working frame may belong to the frames about to be dropped.
    stopEditingKeypoint();
    m_frames.clear();
    const QVariantList stored = archive.value(kRecorderFrames).toList();
    if (stored.size() > kMaxFrames)
        qCWarning(lcAnimation) << "An animation holds" << stored.size() << "key frames; the first" << kMaxFrames
                               << "are read";
    // The key frames in order, then the starting state.
    QList<QVariantMap> dictionaries;
    for (const QVariant& entry : stored) {
        if (dictionaries.size() >= kMaxFrames)
            break;
        if (entry.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcAnimation) << "A key frame that is no dictionary was left out";
            continue;
        }
        dictionaries.append(entry.toMap());
    }
    const bool hasZeroFrame = archive.value(kRecorderZeroFrame).typeId() == QMetaType::QVariantMap;
    if (hasZeroFrame)
        dictionaries.append(archive.value(kRecorderZeroFrame).toMap());

    // Each frame's samples are an archive of their own: the frames are read
    // side by side. The font manager a text's repair asks is made here, on
    // this thread, and the sample coder registered, before any reader runs.
    GXFontManager::sharedFontManager();
    GXRecorderSample::registerArchiveCoder();
    // All slots exist before the readers start and each reader writes only its own, so no lock is
    // needed. blockingMap returns after the last one, which keeps the captured references valid.
    std::vector<FramePtr> read(size_t(dictionaries.size()));
    std::vector<int> indexes(read.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    QtConcurrent::blockingMap(indexes, [&read, &dictionaries](int index) {
        read[size_t(index)] = std::make_shared<GXRecorderFrame>(GXRecorderFrame::fromDictionary(dictionaries[index]));
    });
    // Stamped again in the stored order, frame after frame, as a reading
    // one after the other would have stamped them.
    for (const FramePtr& frame : read)
        for (const GXRecorderSamplePtr& sample : frame->samples())
            sample->setTimestamp(GXRecorderSample::currentTime());

    if (hasZeroFrame) {
        // The starting state was appended last, so it is taken off the end and the keypoints
        // remain.
        m_zeroFrame = read.back();
        read.pop_back();
    } else {
        m_zeroFrame = std::make_shared<GXRecorderFrame>();
        m_zeroFrame->setTime(0);
        m_zeroFrame->setTimePhysic(0);
        m_zeroFrame->setAmount(0);
    }
    m_frames.reserve(qsizetype(read.size()));
    for (FramePtr& frame : read)
        m_frames.append(std::move(frame));
    m_closed = archive.value(kRecorderClosed).toBool() && !m_frames.isEmpty();
    // The last stored keypoint is a separate copy of the starting frame. It gives way to
    // m_zeroFrame itself, because the loop depends on both being one object.
    if (m_closed) {
        m_frames.removeLast();
        m_frames.append(m_zeroFrame);
    }
}
