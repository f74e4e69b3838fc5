#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// A layer value the recorder keeps as its archive because the layer holds it
// as an object of its own: an envelope's spline grid, a content source or a
// gradient fill. It is switched, never blended.
struct GXRecorderArchivedObject
{
    enum class Kind { Splines, DataSource, GradientUnit };
    Kind kind = Kind::Splines;
    QVariantMap archive;

    friend bool operator==(const GXRecorderArchivedObject& a, const GXRecorderArchivedObject& b)
    {
        return a.kind == b.kind && a.archive == b.archive;
    }
};
Q_DECLARE_METATYPE(GXRecorderArchivedObject)

class GXRecorderSample;
using GXRecorderSamplePtr = std::shared_ptr<GXRecorderSample>;
Q_DECLARE_METATYPE(GXRecorderSamplePtr)

// One recorded value of one layer property: the layer's identifier, the key
// path relative to the layer, the value, and when the sample was made (which
// orders the samples of a key frame the way the changes were made).
//
// A value is one of a closed set: a number (a boolean kept apart from other
// numbers), a point, size or rectangle, a 3D placement
// (PositionAndOrientation), a GXPosition (a direction), a colour, a GXDot, a
// text (AttributedString), or an archived object (GXRecorderArchivedObject).
// Samples are shared between the frames that hold them; a recorder is used
// by one thread at a time.
class GXRecorderSample
{
public:
    GXRecorderSample() = default;
    // Stamped with the present time of the animation clock.
    GXRecorderSample(const QString& target, const QString& keyPath, const QVariant& value);

    static GXRecorderSamplePtr sampleForTarget(const QString& target, const QString& keyPath, const QVariant& value);
    // "<target>_<keyPath>": how key frames index their samples.
    static QString makeKeyForTarget(const QString& target, const QString& keyPath);
    // The key paths whose numbers are switched at the end of a transition,
    // never blended.
    static const QStringList& keyPathNoInterpolationArray();
    // The animation clock: seconds, strictly increasing within the process.
    static double currentTime();

    QString target() const { return m_target; }
    QString keyPath() const { return m_keyPath; }
    QVariant value() const { return m_value; }
    void setValue(const QVariant& value) { m_value = value; }
    double timestamp() const { return m_timestamp; }
    void setTimestamp(double timestamp) { m_timestamp = timestamp; }
    QString key() const { return makeKeyForTarget(m_target, m_keyPath); }

    // The sample at eased progress k from `start` toward `end` (k 0 the
    // start, 1 the end; a spring goes past 1). Values that are not blended
    // give `start` itself below 1 and `end` itself from 1 on. A missing end
    // plays its start; a missing start plays the end.
    static GXRecorderSamplePtr liniarFilterTo(const GXRecorderSamplePtr& start, const GXRecorderSamplePtr& end,
                                              double k);

    // Registers the keyed-archive coder of "GXRecorderSample" (keys "target",
    // "keyPath" and one of "value3Dstate", "valueSplines", "valueDataSource",
    // "valueGradientUnit", "value", with "Custom Font Names" beside a text).
    // A sample whose value does not decode comes back as a null pointer (the
    // frame leaves it out) instead of failing the archive around it.
    static void registerArchiveCoder();
    // What a "samples" archive may hold.
    static QStringList archiveClasses();
    // The allow-list of what a sample's "value" archive may hold.
    static QStringList valueClasses();

    // Whether a value is of the closed set, with every number in it finite.
    static bool isRecordableValue(const QVariant& value);
    // A layer value as a sample keeps it: an object the layer holds (spline
    // grid, content source, gradient unit) becomes its archive, a string a
    // number when asked; anything else as it is.
    static QVariant recordableValue(const QVariant& value);

private:
    QString m_target;
    QString m_keyPath;
    QVariant m_value;
    double m_timestamp = 0;
};
