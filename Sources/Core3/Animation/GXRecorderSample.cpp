/*
 * Implements one recorded value of an animation: which layer, which key path, what value and when,
 * plus the blending of two such samples and their archive form. recordableValue() first turns live
 * objects into archives, so that a recording does not follow later edits. During playback
 * liniarFilterTo() picks a rule by the type of the two values and returns a sample in between. For
 * storage, registerArchiveCoder() must have run; the coder then writes the value under a key that
 * tells its kind, and reading goes through isRecordableValue() before a sample is made. Timestamps
 * come from one shared, strictly rising clock and are not archived.
 */
#include "Sources/Core3/Animation/GXRecorderSample.h"

#include "Platform/Foundation/ArchiveCoder.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXDot.h"
#include "Sources/Foundation/GXPosition.h"
#include "Sources/Foundation/ValueAdditions.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QMutex>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

const QString kSampleTarget = QStringLiteral("target");
const QString kSampleKeyPath = QStringLiteral("keyPath");
const QString kSampleValue = QStringLiteral("value");
const QString kSampleValue3DState = QStringLiteral("value3Dstate");
const QString kSampleValueSplines = QStringLiteral("valueSplines");
const QString kSampleValueDataSource = QStringLiteral("valueDataSource");
const QString kSampleValueGradientUnit = QStringLiteral("valueGradientUnit");
const QString kSampleCustomFontNames = QStringLiteral("Custom Font Names");
const QString kSamplePosition = QStringLiteral("position");
const QString kSampleOrientation = QStringLiteral("orientation");

// A sample's own value archive: one value, small.
KeyedUnarchiverLimits recorderSampleValueLimits()
{
    // These bounds apply to the nested archive of a single value, apart from the limits the frame
    // sets for the list around it.
    KeyedUnarchiverLimits limits;
    limits.maxDepth = 32;
    limits.maxObjects = 20'000;
    limits.maxBytes = qint64(4) * 1024 * 1024;
    return limits;
}

// Booleans count as numbers here, so code that must not take true for 1 also asks isSampleBool().
bool isSampleNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isSampleBool(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool;
}

template <class T>
bool sampleHolds(const QVariant& value)
{
    // The types must be identical; no conversion is tried, unlike with the variant's own
    // accessors.
    return value.metaType() == QMetaType::fromType<T>();
}

bool sampleFinite(double a)
{
    return std::isfinite(a);
}

bool sampleFinitePoint(const QPointF& p)
{
    return sampleFinite(p.x()) && sampleFinite(p.y());
}

bool isSampleAngleKeyPath(const QString& keyPath)
{
    // Matching is by part of the path and by case. A path that matches is turned the shorter way
    // round by liniarFilterTo() instead of being blended directly.
    return keyPath.contains(QLatin1String("angle")) || keyPath.contains(QLatin1String("Angle"))
           || keyPath.contains(QLatin1String("shaderUnit.rotate")) || keyPath.contains(QLatin1String(".inputRotation"));
}

// The orientation whose z axis is the direction d: up is the unit Y axis, or
// the unit Z axis when d runs along Y.
Ogre::Quaternion sampleOrientationFromDirection(const Ogre::Vector3& d)
{
    // Without a direction there is nothing to turn to; the identity has its z axis at (0, 0, 1).
    if (d.length() <= 0)
        return Ogre::Quaternion::IDENTITY;
    // With d along Y, the cross product of Y and d would be zero and leave no x axis, hence the
    // other up vector. The comparison with 1 expects d to have unit length.
    const Ogre::Vector3 up = std::abs(d.dotProduct(Ogre::Vector3::UNIT_Y)) >= 1 ? Ogre::Vector3::UNIT_Z
                                                                                : Ogre::Vector3::UNIT_Y;
    Ogre::Vector3 xAxis = up.crossProduct(d);
    if (xAxis.length() > 0)
        xAxis.normalise();
    // The order of the factors keeps the axes right-handed, which a rotation needs. For d = (0, 0,
    // 1), x is Y × Z = (1, 0, 0) and y is Z × X = (0, 1, 0), which gives the identity.
    Ogre::Vector3 yAxis = d.crossProduct(xAxis);
    if (yAxis.length() > 0)
        yAxis.normalise();
    Ogre::Quaternion orientation;
    orientation.FromAxes(xAxis, yAxis, d);
    return orientation;
}

// Red, green, blue and alpha of a colour in device RGB. Device RGB is the
// sRGB space here (see ColorAdditions): a colour of another model (HSV, HSL,
// CMYK) is converted to it, and components outside 0 to 1 are kept as they
// are.
std::array<float, 4> sampleDeviceRgb(const QColor& colour)
{
    // An extended colour is read as it is because the plain RGB form cannot hold components
    // outside 0 to 1.
    const QColor rgb = colour.spec() == QColor::ExtendedRgb ? colour : colour.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

// The colour of device RGB components in the sRGB space: the same
// components, since the two spaces are one here. A spring's overshoot past
// 0 or 1 stays (an extended sRGB colour).
QColor sampleSrgbFromDeviceRgb(const std::array<float, 4>& components)
{
    return QColor::fromRgbF(components[0], components[1], components[2], components[3]);
}

double sampleBlend(double s, double e, double k)
{
    // k is not limited: with 10 and 20, a spring's k of 1.25 gives 22.5.
    return s + (e - s) * k;
}

GXRecorderSamplePtr sampleLike(const GXRecorderSample& start, const QVariant& value)
{
    // A new sample is made rather than the start changed, because the start belongs to the
    // recording and may be shared by frames. The new one gets its own, later timestamp.
    return GXRecorderSample::sampleForTarget(start.target(), start.keyPath(), value);
}

// Start itself below 1, end itself from 1 on.
GXRecorderSamplePtr sampleSwitched(const GXRecorderSamplePtr& start, const GXRecorderSamplePtr& end, double k)
{
    // Without an end the start stays in effect at any k.
    if (k < 1 || !end)
        return start;
    return end;
}

// The runs whose font is not the one stored for them get the document's or
// the downloaded font of that name, at the run's size.
AttributedString sampleRepairedFonts(const AttributedString& text, const QVariantMap& storedNames)
{
    GXFontManager* manager = GXFontManager::sharedFontManager();
    if (!manager || storedNames.isEmpty())
        return text;
    AttributedString repaired = text;
    bool changed = false;
    // The stored names are looked up by the run's start position written as decimal text. The loop
    // walks the runs of the original text while the changes go to the copy, so replacing a font
    // cannot disturb the walk.
    for (const AttributedString::Run& run : text.runs()) {
        const QString stored = storedNames.value(QString::number(run.start)).toString();
        const QVariant fontValue = run.attributes.value(AttributedString::fontAttributeName);
        if (stored.isEmpty() || fontValue.typeId() != QMetaType::QFont)
            continue;
        const QFont font = fontValue.value<QFont>();
        // The font is put on a one-character text and named by the same function that made the
        // stored names, so the two names are comparable. That text has a single run starting at 0,
        // hence the key.
        const QString present = ValueAdditions::fontNames(AttributedString(QStringLiteral(" "), font))
                                    .value(QStringLiteral("0"))
                                    .toString();
        if (present == stored)
            continue;
        // The document's own font comes first, and the downloaded one is asked for only when there
        // is none. With neither, the run keeps the font it was read with.
        std::optional<QFont> replacement = manager->documentFont(stored);
        if (!replacement)
            replacement = manager->googleFont(stored);
        if (!replacement)
            continue;
        // A font sized in pixels reports a point size of −1; the replacement's own size is taken
        // then.
        const double pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : replacement->pointSizeF();
        std::optional<QFont> sized = manager->convertFontToSize(*replacement, pointSize);
        if (!QFontDatabase::hasFamily(sized->family())) {
            // The registered face is gone from the font database: the
            // document font's file in the container's fonts folder again.
            sized.reset();
            const QString file = manager->pathToDocumentFont(stored);
            if (!file.isEmpty()) {
                Result<QFont> loaded =
                    GXFontManager::fontFromPath(QDir(GXWorkspace::getSandboxFontsPath()).filePath(file), pointSize);
                if (loaded)
                    sized = *loaded;
            }
        }
        if (!sized)
            continue;
        // Copying the run's attributes and exchanging the font alone keeps its colour, spacing and
        // other attributes.
        QVariantMap attributes = run.attributes;
        attributes.insert(AttributedString::fontAttributeName, QVariant::fromValue(*sized));
        repaired.setAttributes(attributes, run.start, run.length);
        changed = true;
    }
    return changed ? repaired : text;
}

void encodeRecorderSample(const QVariant& value, ArchiveEncoder& encoder)
{
    const GXRecorderSamplePtr sample = value.value<GXRecorderSamplePtr>();
    // A failure reported here is what makes GXRecorderFrame::serialize() go over to trying its
    // samples one at a time.
    if (!sample) {
        encoder.fail(QStringLiteral("an empty animation sample cannot be archived"));
        return;
    }
    encoder.encodeString(kSampleTarget, sample->target());
    encoder.encodeString(kSampleKeyPath, sample->keyPath());
    const QVariant stored = sample->value();
    if (sampleHolds<PositionAndOrientation>(stored)) {
        const PositionAndOrientation placement = stored.value<PositionAndOrientation>();
        // The decoder reads by place in the list: x, y, z for the position, then w, x, y, z for
        // the orientation. The order must stay the same on both sides.
        const QVariantList position{double(placement.position.x), double(placement.position.y),
                                    double(placement.position.z)};
        const QVariantList orientation{double(placement.orientation.w), double(placement.orientation.x),
                                       double(placement.orientation.y), double(placement.orientation.z)};
        encoder.encodeObject(kSampleValue3DState,
                             QVariantMap{{kSamplePosition, position}, {kSampleOrientation, orientation}});
        return;
    }
    if (sampleHolds<GXRecorderArchivedObject>(stored)) {
        const GXRecorderArchivedObject object = stored.value<GXRecorderArchivedObject>();
        // The kind itself is not written. The key stands for it, and the decoder gets the kind
        // back from whichever key is present.
        const QString key = object.kind == GXRecorderArchivedObject::Kind::Splines      ? kSampleValueSplines
                            : object.kind == GXRecorderArchivedObject::Kind::DataSource ? kSampleValueDataSource
                                                                                        : kSampleValueGradientUnit;
        encoder.encodeObject(key, object.archive);
        return;
    }
    // The value goes into an archive of its own, stored as bytes, so that reading can apply
    // separate classes and limits to it. A sample without a value writes no value key and is read
    // back without one.
    if (stored.isValid()) {
        Result<QByteArray> data = KeyedArchiver::archivedData(stored);
        if (!data) {
            encoder.fail(QStringLiteral("the value of \"%1\" cannot be archived: %2").arg(sample->keyPath(), data.error()));
            return;
        }
        encoder.encodeBytes(kSampleValue, *data);
    }
    if (sampleHolds<AttributedString>(stored)) {
        // The names are kept beside the text so that reading can tell when a run came back with a
        // different font.
        const QVariantMap names = ValueAdditions::fontNames(stored.value<AttributedString>());
        if (!names.isEmpty())
            encoder.encodeObject(kSampleCustomFontNames, names);
    }
}

// A warning and a null sample: the frame leaves it out, the rest loads.
Result<QVariant> sampleDropped(const QString& why)
{
    qCWarning(lcAnimation).noquote() << QStringLiteral("An animation sample was dropped: %1").arg(why);
    return QVariant::fromValue(GXRecorderSamplePtr());
}

Result<QVariant> decodeRecorderSample(ArchiveDecoder& decoder)
{
    Result<QString> target = decoder.decodeString(kSampleTarget);
    Result<QString> keyPath = decoder.decodeString(kSampleKeyPath);
    if (!target || !keyPath)
        return sampleDropped(!target ? target.error() : keyPath.error());
    // A sample without a layer or key path could not be applied to anything, nor would it have a
    // usable key.
    if (target->isEmpty() || keyPath->isEmpty())
        return sampleDropped(QStringLiteral("no layer or key path"));
    static const QStringList plist = KeyedUnarchiver::propertyListClasses();
    QVariant value;
    // The value keys are tried in a fixed order and the first one found decides: a plain value,
    // then splines, data source, gradient, and last the placement.
    if (decoder.containsValueForKey(kSampleValue)) {
        Result<QByteArray> data = decoder.decodeBytes(kSampleValue);
        if (!data)
            return sampleDropped(data.error());
        Result<QVariant> read = KeyedUnarchiver::unarchive(*data, GXRecorderSample::valueClasses(), recorderSampleValueLimits());
        if (!read)
            return sampleDropped(QStringLiteral("\"%1\": %2").arg(*keyPath, read.error()));
        value = *read;
        // Font repair is an extra: when the names are missing or cannot be read, the text is kept
        // with the fonts it has.
        if (sampleHolds<AttributedString>(value) && decoder.containsValueForKey(kSampleCustomFontNames)) {
            Result<QVariant> names = decoder.decodeObject(kSampleCustomFontNames, plist);
            if (names && names->typeId() == QMetaType::QVariantMap)
                value = QVariant::fromValue(sampleRepairedFonts(value.value<AttributedString>(), names->toMap()));
        }
    } else if (decoder.containsValueForKey(kSampleValueSplines) || decoder.containsValueForKey(kSampleValueDataSource)
               || decoder.containsValueForKey(kSampleValueGradientUnit)) {
        GXRecorderArchivedObject object;
        QString key = kSampleValueSplines;
        object.kind = GXRecorderArchivedObject::Kind::Splines;
        // Splines are assumed first and corrected here. The outer condition has found one of the
        // three keys, so when the first two are absent it must be the gradient.
        if (!decoder.containsValueForKey(kSampleValueSplines)) {
            const bool source = decoder.containsValueForKey(kSampleValueDataSource);
            key = source ? kSampleValueDataSource : kSampleValueGradientUnit;
            object.kind = source ? GXRecorderArchivedObject::Kind::DataSource
                                 : GXRecorderArchivedObject::Kind::GradientUnit;
        }
        Result<QVariant> archive = decoder.decodeObject(key, plist);
        if (!archive)
            return sampleDropped(archive.error());
        if (archive->typeId() != QMetaType::QVariantMap)
            return sampleDropped(QStringLiteral("\"%1\" holds no dictionary").arg(key));
        object.archive = archive->toMap();
        value = QVariant::fromValue(object);
    } else if (decoder.containsValueForKey(kSampleValue3DState)) {
        Result<QVariant> state = decoder.decodeObject(kSampleValue3DState, plist);
        if (!state)
            return sampleDropped(state.error());
        // Something other than a dictionary converts to an empty map, so both lists come out empty
        // and the size test below fails. The sample then stays, without a value.
        const QVariantMap map = state->toMap();
        const QVariantList position = map.value(kSamplePosition).toList();
        const QVariantList orientation = map.value(kSampleOrientation).toList();
        // Only three and four numbers make a placement; otherwise no value.
        const auto allNumbers = [](const QVariantList& list) {
            // Finiteness is tested after narrowing to float, as the placement stores floats: 1e39
            // is finite as a double but exceeds the float range of about 3.4e38. Booleans are
            // turned away although isSampleNumber() accepts them.
            return std::all_of(list.cbegin(), list.cend(), [](const QVariant& entry) {
                return isSampleNumber(entry) && !isSampleBool(entry) && std::isfinite(float(entry.toDouble()));
            });
        };
        if (position.size() == 3 && orientation.size() == 4 && allNumbers(position) && allNumbers(orientation)) {
            PositionAndOrientation placement;
            placement.position = Ogre::Vector3(position[0].toFloat(), position[1].toFloat(), position[2].toFloat());
            placement.orientation = Ogre::Quaternion(orientation[0].toFloat(), orientation[1].toFloat(),
                                                     orientation[2].toFloat(), orientation[3].toFloat());
            value = QVariant::fromValue(placement);
        }
    }
    // The last gate before a sample exists. It keeps NaN and infinite numbers out of the blending,
    // where they would spread to the result.
    if (value.isValid() && !GXRecorderSample::isRecordableValue(value))
        return sampleDropped(QStringLiteral("\"%1\" holds a value of an unknown kind or a number that is not finite").arg(*keyPath));
    return QVariant::fromValue(GXRecorderSample::sampleForTarget(*target, *keyPath, value));
}

} // namespace

GXRecorderSample::GXRecorderSample(const QString& target, const QString& keyPath, const QVariant& value)
    : m_target(target), m_keyPath(keyPath), m_value(value), m_timestamp(currentTime())
{
    // Text is logged for debugging and otherwise stored like another value; liniarFilterTo()
    // switches it instead of blending.
    if (value.typeId() == QMetaType::QString)
        qCDebug(lcAnimation) << "Attention - value is string!";
}

GXRecorderSamplePtr GXRecorderSample::sampleForTarget(const QString& target, const QString& keyPath,
                                                      const QVariant& value)
{
    return std::make_shared<GXRecorderSample>(target, keyPath, value);
}

QString GXRecorderSample::makeKeyForTarget(const QString& target, const QString& keyPath)
{
    // Layer "L1" and path "styleUnit2D.fillType" give "L1_styleUnit2D.fillType". GXRecorderFrame
    // searches for this underscore to find the layer part, so the form must not change on one side
    // alone.
    return target + QLatin1Char('_') + keyPath;
}

const QStringList& GXRecorderSample::keyPathNoInterpolationArray()
{
    // For these paths a number between the two recorded ones is not wanted: going from 1 to 3 must
    // not pass through 2. liniarFilterTo() holds the start until k reaches 1.
    static const QStringList paths{
        QStringLiteral("dataProvider3D.transformUnit.transformType"),
        QStringLiteral("dataProvider2D.transformUnit.transformType"),
        QStringLiteral("styleUnit2D.fillType"),
        QStringLiteral("styleUnit2D.gradientUnit.type"),
        QStringLiteral("styleUnit2D.textureUnit.type"),
        QStringLiteral("styleUnit2D.shaderUnit.shaderShape"),
    };
    return paths;
}

double GXRecorderSample::currentTime()
{
    static QMutex mutex;
    static QElapsedTimer clock;
    static double last = 0;
    // The clock and the last value are shared by the whole process, so both are read and changed
    // under the lock. Time counts in seconds from the first call, which makes stamps of different
    // runs incomparable.
    QMutexLocker locker(&mutex);
    if (!clock.isValid())
        clock.start();
    const double now = double(clock.nsecsElapsed()) * 1e-9;
    // Two samples made within the clock's resolution still keep their order.
    last = std::max(now, std::nextafter(last, HUGE_VAL) + 1e-9);
    return last;
}

GXRecorderSamplePtr GXRecorderSample::liniarFilterTo(const GXRecorderSamplePtr& startSample,
                                                     const GXRecorderSamplePtr& endSample, double k)
{
    // With one side missing the other is returned at any k, and with both missing the result is
    // null. These returns, like the switched ones below, hand out the recorded sample itself and
    // not a copy, so a caller that changed it would change the recording.
    if (!startSample)
        return endSample;
    if (!endSample)
        return startSample;
    const GXRecorderSample& start = *startSample;
    const QVariant s = start.value();
    const QVariant e = endSample->value();

    // 1. Numbers.
    if (isSampleNumber(s) && isSampleNumber(e)) {
        // This test must come before the general blend. The result is an int, whatever number
        // types were recorded.
        if (keyPathNoInterpolationArray().contains(start.keyPath()))
            return sampleLike(start, QVariant(k < 1 ? s.toInt() : e.toInt()));
        // One boolean is enough to have both sides read as booleans; the start's state holds until
        // k reaches 1.
        if (isSampleBool(s) || isSampleBool(e))
            return sampleLike(start, QVariant(k < 1 ? s.toBool() : e.toBool()));
        double from = s.toDouble();
        const double to = e.toDouble();
        // More than half a turn apart, the start is moved by one full turn so that the blend goes
        // the shorter way. From 350 to 10 the start becomes −10, and k = 0.5 gives 0 rather than
        // 180. Results can thus lie outside 0 to 360 while meaning the same angle.
        if (isSampleAngleKeyPath(start.keyPath())) {
            // The two paths named here are in radians, so half a turn is π for them; the other
            // angle paths count in degrees.
            const bool radians = start.keyPath().contains(QLatin1String("evironmentAngle"))
                                 || start.keyPath().contains(QLatin1String("materialUnit.textureAngle"));
            const double half = radians ? M_PI : 180.0;
            if (std::abs(from - to) > half)
                from = from > to ? from - 2 * half : from + 2 * half;
        }
        // The result is a double even between two integers.
        return sampleLike(start, QVariant(sampleBlend(from, to, k)));
    }

    // 2. Structure values.
    if (sampleHolds<PositionAndOrientation>(s)) {
        if (!sampleHolds<PositionAndOrientation>(e))
            return sampleSwitched(startSample, endSample, k);
        // The position moves round the origin at the start's distance, and the orientation is
        // built from the direction. From (0, 0, 10) to (10, 0, 0) at k = 0.5, the straight blend
        // is (5, 0, 5), which is pushed out to about (7.07, 0, 7.07), again 10 away. The end's
        // distance and both recorded orientations do not enter the result.
        const Ogre::Vector3 ps = s.value<PositionAndOrientation>().position;
        const Ogre::Vector3 pe = e.value<PositionAndOrientation>().position;
        const Ogre::Vector3 difference = pe - ps;
        const Ogre::Vector3 p(float(ps.x + difference.x * k), float(ps.y + difference.y * k),
                              float(ps.z + difference.z * k));
        const float length = p.length();
        // Opposite positions of equal length meet at the origin halfway. The test avoids a
        // division by zero; the result is then the origin with the identity orientation.
        const Ogre::Vector3 d = length > 0 ? p / length : p;
        PositionAndOrientation result;
        result.orientation = sampleOrientationFromDirection(d);
        result.position = d * ps.length();
        return sampleLike(start, QVariant::fromValue(result));
    }
    if (s.typeId() == QMetaType::QPointF) {
        const QPointF a = s.toPointF();
        // An end of another type counts as (0, 0), so the point moves towards the origin instead
        // of switching.
        const QPointF b = e.typeId() == QMetaType::QPointF ? e.toPointF() : QPointF();
        return sampleLike(start, QPointF(sampleBlend(a.x(), b.x(), k), sampleBlend(a.y(), b.y(), k)));
    }
    if (s.typeId() == QMetaType::QSizeF) {
        const QSizeF a = s.toSizeF();
        // The zeros are written out because a default QSizeF is −1 × −1. With an end of another
        // type, 100 × 40 at k = 0.5 becomes 50 × 20.
        const QSizeF b = e.typeId() == QMetaType::QSizeF ? e.toSizeF() : QSizeF(0, 0);
        return sampleLike(start, QSizeF(sampleBlend(a.width(), b.width(), k), sampleBlend(a.height(), b.height(), k)));
    }
    if (s.typeId() == QMetaType::QRectF) {
        const QRectF a = s.toRectF();
        const QRectF b = e.typeId() == QMetaType::QRectF ? e.toRectF() : QRectF(0, 0, 0, 0);
        return sampleLike(start, QRectF(sampleBlend(a.x(), b.x(), k), sampleBlend(a.y(), b.y(), k),
                                             sampleBlend(a.width(), b.width(), k), sampleBlend(a.height(), b.height(), k)));
    }
    // Reached when the start is a number and the end is not, since two numbers have returned
    // above.
    if (isSampleNumber(s))
        return sampleSwitched(startSample, endSample, k);

    // 3. Directions, along the great circle.
    if (sampleHolds<GXPosition>(s) && sampleHolds<GXPosition>(e)) {
        const GXPosition a = s.value<GXPosition>();
        const GXPosition b = e.value<GXPosition>();
        Ogre::Vector3 da(float(a.x()), float(a.y()), float(a.z()));
        Ogre::Vector3 db(float(b.x()), float(b.y()), float(b.z()));
        if (da.length() > 0)
            da.normalise();
        if (db.length() > 0)
            db.normalise();
        // Each direction becomes an orientation with that z axis, and the z axis of the turned
        // orientation is the answer. From (0, 0, 1) to (1, 0, 0) at k = 0.5 it is about (0.71, 0,
        // 0.71). The result has unit length whatever the lengths of the inputs, and a zero
        // direction is treated as +Z.
        const Ogre::Quaternion qa = sampleOrientationFromDirection(da);
        const Ogre::Quaternion qb = sampleOrientationFromDirection(db);
        const Ogre::Quaternion q = Ogre::Quaternion::Slerp(float(k), qa, qb, true);
        const Ogre::Vector3 z = q.zAxis();
        return sampleLike(start, QVariant::fromValue(GXPosition(z.x, z.y, z.z)));
    }

    // 4. Colours.
    if (s.typeId() == QMetaType::QColor) {
        if (e.typeId() != QMetaType::QColor)
            return sampleSwitched(startSample, endSample, k);
        // Both colours are brought to the same model first, so that components of the same meaning
        // are mixed. Alpha is blended like the others.
        const std::array<float, 4> a = sampleDeviceRgb(s.value<QColor>());
        const std::array<float, 4> b = sampleDeviceRgb(e.value<QColor>());
        const float kf = float(k);
        std::array<float, 4> mixed{};
        for (size_t i = 0; i < mixed.size(); ++i)
            mixed[i] = a[i] + (b[i] - a[i]) * kf;
        return sampleLike(start, sampleSrgbFromDeviceRgb(mixed));
    }

    // 5. Handles.
    if (sampleHolds<GXDot>(s)) {
        const GXDot a = s.value<GXDot>();
        const QPointF b = sampleHolds<GXDot>(e) ? e.value<GXDot>().point() : QPointF();
        // Only the point moves; the orientation and tag stay those of the start.
        const GXDot dot(a.orientation(), QPointF(sampleBlend(a.point().x(), b.x(), k), sampleBlend(a.point().y(), b.y(), k)),
                        a.tag());
        return sampleLike(start, QVariant::fromValue(dot));
    }

    // 6. Everything else switches.
    return sampleSwitched(startSample, endSample, k);
}

bool GXRecorderSample::isRecordableValue(const QVariant& value)
{
    // No value at all is allowed: a sample can be stored and read without one.
    if (!value.isValid())
        return true;
    // Numbers are settled here, so the type switch below deals with structures, colours and text.
    if (isSampleNumber(value))
        return isSampleBool(value) || sampleFinite(value.toDouble());
    switch (value.typeId()) {
    case QMetaType::QPointF:
        return sampleFinitePoint(value.toPointF());
    case QMetaType::QSizeF:
        return sampleFinite(value.toSizeF().width()) && sampleFinite(value.toSizeF().height());
    case QMetaType::QRectF: {
        const QRectF rect = value.toRectF();
        return sampleFinitePoint(rect.topLeft()) && sampleFinite(rect.width()) && sampleFinite(rect.height());
    }
    case QMetaType::QColor: {
        const QColor colour = value.value<QColor>();
        return colour.isValid();
    }
    case QMetaType::QString:
        return true;
    default:
        break;
    }
    if (sampleHolds<PositionAndOrientation>(value)) {
        const PositionAndOrientation p = value.value<PositionAndOrientation>();
        return !p.position.isNaN() && !p.orientation.isNaN() && std::isfinite(p.position.x)
               && std::isfinite(p.position.y) && std::isfinite(p.position.z);
    }
    if (sampleHolds<GXPosition>(value)) {
        const GXPosition p = value.value<GXPosition>();
        return sampleFinite(p.x()) && sampleFinite(p.y()) && sampleFinite(p.z());
    }
    if (sampleHolds<GXDot>(value))
        return sampleFinitePoint(value.value<GXDot>().point());
    // Texts and archived objects are accepted by type without a look inside; a type not named in
    // this function is refused.
    return sampleHolds<AttributedString>(value) || sampleHolds<GXRecorderArchivedObject>(value);
}

QVariant GXRecorderSample::recordableValue(const QVariant& value)
{
    // A live object is replaced by its archive as it is at this moment, tagged with the kind that
    // the encoder needs to choose a key. Objects of other classes, like plain values, pass through
    // unchanged, and isRecordableValue() does not accept the former.
    if (QObject* object = KeyValue::objectFromValue(value)) {
        if (auto* splines = qobject_cast<GXSplines*>(object))
            return QVariant::fromValue(GXRecorderArchivedObject{GXRecorderArchivedObject::Kind::Splines,
                                                                splines->saveData()});
        if (auto* source = qobject_cast<GX3DataSource*>(object))
            return QVariant::fromValue(GXRecorderArchivedObject{GXRecorderArchivedObject::Kind::DataSource,
                                                                source->serialize()});
        if (auto* gradient = qobject_cast<GX3GradientUnit*>(object))
            return QVariant::fromValue(GXRecorderArchivedObject{GXRecorderArchivedObject::Kind::GradientUnit,
                                                                gradient->serialize()});
    }
    return value;
}

QStringList GXRecorderSample::valueClasses()
{
    // Asked once per sample when an animation is read: made once.
    static const QStringList classes = [] {
        // These classes are given to the unarchiver for a value's own archive. A new kind of value
        // needs its class here as well as a case in isRecordableValue(), or its samples are
        // dropped on reading.
        QStringList made{QStringLiteral("NSNumber"), QStringLiteral("NSString"), QStringLiteral("NSMutableString"),
                         QStringLiteral("NSValue"),  QStringLiteral("NSColor"),  QStringLiteral("GXPosition"),
                         QStringLiteral("GXDot")};
        made += Core3ArchiveCoders::attributedStringClasses();
        made.removeDuplicates();
        return made;
    }();
    return classes;
}

QStringList GXRecorderSample::archiveClasses()
{
    // The value classes are not needed at this level, because a value lies inside the sample as
    // bytes and is unarchived separately by decodeRecorderSample().
    static const QStringList classes = KeyedUnarchiver::propertyListClasses() << QStringLiteral("GXRecorderSample");
    return classes;
}

void GXRecorderSample::registerArchiveCoder()
{
    static std::once_flag once;
    // Runs once however often it is called, so GXRecorderFrame can call it before each write and
    // read. The coders for positions and dots are registered along with it, since a sample's value
    // may be one of them.
    std::call_once(once, [] {
        registerCore3ArchiveCoders();
        GXPosition::registerArchiveCoder();
        GXDot::registerArchiveCoder();
        ArchiveCoder coder;
        coder.className = QStringLiteral("GXRecorderSample");
        // The coder is tied to the shared pointer type, so a sample must be put into a variant as
        // GXRecorderSamplePtr to be archived. The class name above must match the one in
        // archiveClasses().
        coder.type = QMetaType::fromType<GXRecorderSamplePtr>();
        coder.encode = encodeRecorderSample;
        coder.decode = decodeRecorderSample;
        KeyedArchiver::registerCoder(std::move(coder));
    });
}
