#pragma once

#include "Sources/Core3/Animation/GXRecorderSample.h"
#include "Sources/Foundation/GXSpline.h"

#include <QHash>
#include <QList>
#include <QSizeF>
#include <QVariantMap>

#include <optional>

// One key frame of an animation: the values the layers reach at its end
// (one sample per layer and key path), the duration of the transition into
// it, and how that transition is eased.
//
// Easing types (timePhysic): 0 linear, 1 linear in and eased out, 2 eased in
// and linear out, 3 eased in and out (the timing curve through (0, 0),
// (amount, 0), (1 − amount, 1), (1, 1)), 4 a damped spring; any other value
// is linear.
class GXRecorderFrame
{
public:
    static constexpr int kDefaultTimePhysic = 3;
    static constexpr float kDefaultAmount = 0.5f;
    static constexpr qsizetype kRecordsCapacity = 100;
    // Bounds on what one frame of a stored animation may hold.
    static constexpr qsizetype kMaxSamples = 20'000;
    static constexpr qint64 kMaxSamplesBytes = qint64(32) * 1024 * 1024;

    GXRecorderFrame();
    GXRecorderFrame(const QHash<QString, GXRecorderSamplePtr>& records, float amount);
    // Reads a frame dictionary. Samples that do not decode are left out with
    // a warning; a damaged "samples" archive leaves the frame without records.
    static GXRecorderFrame fromDictionary(const QVariantMap& dictionary);
    // A new frame with the same records (the samples shared), amount, time
    // and easing type.
    GXRecorderFrame copy() const;

    bool isEmptyFrame() const { return !m_records.has_value(); }
    // Adds a sample and returns it; null when the sample is skipped because
    // the recorder's previous addition was a "textDataSource.text" value
    // (`ignoreNext`, which this call then updates).
    GXRecorderSamplePtr addSampleForTarget(const QString& target, const QString& keyPath, const QVariant& value,
                                           bool& ignoreNext);
    // Stores an existing sample under its key (reading and copying).
    void insertSample(const GXRecorderSamplePtr& sample);
    GXRecorderSamplePtr sampleByKey(const QString& key) const;
    // Whether the frame holds the key, or, for a key naming a size, any
    // size key of the same layer.
    bool haveSampleByKey(const QString& key) const;
    void updateTimestamp(double timestamp, const QString& key);
    // All samples, in the order they were recorded.
    QList<GXRecorderSamplePtr> samples() const;
    QHash<QString, GXRecorderSamplePtr> recordsByKey() const { return m_records.value_or(QHash<QString, GXRecorderSamplePtr>()); }
    qsizetype sampleCount() const { return m_records ? m_records->size() : 0; }
    // The eased progress at local progress x (0 to 1).
    double physicForTime(double x) const;
    // Multiplies the recorded sizes of a layer by the factors.
    void scaleValueForTextRate(const QSizeF& rate, const QString& target);
    // Whether the frame holds a recorded size of the layer, one that
    // scaleValueForTextRate would change.
    bool holdsSizeOfTarget(const QString& target) const;

    QVariantMap serialize() const;

    double time() const { return m_time; }
    void setTime(double time) { m_time = time; }
    int timePhysic() const { return m_timePhysic; }
    void setTimePhysic(int timePhysic) { m_timePhysic = timePhysic; }
    float amount() const { return m_amount; }
    void setAmount(float amount);
    const GXSpline& spline() const { return m_spline; }

private:
    static GXSpline splineForAmount(float amount);

    std::optional<QHash<QString, GXRecorderSamplePtr>> m_records;
    GXSpline m_spline;
    int m_timePhysic = kDefaultTimePhysic;
    float m_amount = kDefaultAmount;
    double m_time = 0;
};
