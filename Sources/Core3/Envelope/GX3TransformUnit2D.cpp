#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"

#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GXTransformConverter.h"
#include "Sources/Core3/Layer/GX3Layer.h"

#include <QLoggingCategory>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

// Integers and floating numbers; a flag is not a number here.
bool isNumberValue(const QVariant& value)
{
    return PropertyListValues::isNumber(value) && value.typeId() != QMetaType::Bool;
}

} // namespace

GX3TransformUnit2D::GX3TransformUnit2D(QObject* parent)
    : QObject(parent)
{
}

GX3TransformUnit2D::~GX3TransformUnit2D() = default;

// ---- Kind and factors ---------------------------------------------------------

void GX3TransformUnit2D::setTransformType(qint32 type)
{
    if (type == m_transformType.load())
        return;
    m_transformType.store(type);
    // A grid belongs to the spline-driven kinds; another kind starts
    // without one. Choosing a spline-driven kind keeps the grid in place (the
    // document hands in the preset it wants).
    if (!isSplineTransform(type) && currentSplines())
        setSplines(nullptr);
    emit transformTypeChanged();
    setCacheInvalidate();
}

void GX3TransformUnit2D::setFactor1(double factor)
{
    if (!PropertyListValues::isFiniteAs<float>(factor)) {
        qCWarning(lcEnvelope) << "envelope factor 1 refused: not a finite number";
        return;
    }
    // Held as the archive keeps it, so that the envelope bends alike before
    // a save and after the file is read again.
    const double kept = archivedFactor(factor);
    if (kept == m_factor1.load())
        return;
    m_factor1.store(kept);
    emit factor1Changed();
    setCacheInvalidate();
}

void GX3TransformUnit2D::setFactor2(double factor)
{
    if (!PropertyListValues::isFiniteAs<float>(factor)) {
        qCWarning(lcEnvelope) << "envelope factor 2 refused: not a finite number";
        return;
    }
    // Held as the archive keeps it, so that the envelope bends alike before
    // a save and after the file is read again.
    const double kept = archivedFactor(factor);
    if (kept == m_factor2.load())
        return;
    m_factor2.store(kept);
    emit factor2Changed();
    setCacheInvalidate();
}

bool GX3TransformUnit2D::isSplineTransform(qint32 type)
{
    return type >= GXTransformConverter::KindFrame && type <= GXTransformConverter::KindFreePoints;
}

bool GX3TransformUnit2D::isSplineTransform() const
{
    return isSplineTransform(m_transformType.load());
}

// ---- Layer link and random seed -----------------------------------------------

void GX3TransformUnit2D::setLayer(GX3Layer* layer)
{
    if (m_layer.data() == layer)
        return;
    QObject::disconnect(m_layerConnection);
    m_layer = layer;
    if (layer) {
        m_layerConnection = connect(layer, &GX3Layer::identifierChanged, this,
                                    &GX3TransformUnit2D::updateSeedFromLayer);
        updateSeedFromLayer();
    }
}

GX3Layer* GX3TransformUnit2D::layer() const
{
    return m_layer.data();
}

void GX3TransformUnit2D::updateSeedFromLayer()
{
    if (GX3Layer* layer = m_layer.data())
        m_randomSeed.store(randomSeedForIdentifier(layer->identifier()));
}

quint64 GX3TransformUnit2D::randomSeedForIdentifier(const QString& identifier)
{
    // 64-bit FNV-1a over the UTF-8 text: the same seed on every run and
    // every platform, unlike the process-salted string hashes.
    quint64 hash = 0xcbf29ce484222325ull;
    for (const char c : identifier.toUtf8()) {
        hash ^= quint8(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

QSizeF GX3TransformUnit2D::layerSize() const
{
    // The layer lives on the main thread; a grid made on the re-render queue
    // takes the zero size rather than reading the layer from there.
    GX3Layer* layer = m_layer.data();
    if (!layer || QThread::currentThread() != layer->thread())
        return QSizeF(0.0, 0.0);
    return layer->size();
}

// ---- Grid ---------------------------------------------------------------------

quint32 GX3TransformUnit2D::segmentCount() const
{
    std::lock_guard guard(m_splinesMutex);
    return m_splines ? m_splines->countSpline() : 0;
}

GXSplines* GX3TransformUnit2D::currentSplines() const
{
    std::lock_guard guard(m_splinesMutex);
    return m_splines.get();
}

std::shared_ptr<GXSplines> GX3TransformUnit2D::sharedSplines()
{
    bool made = false;
    std::shared_ptr<GXSplines> grid;
    {
        std::lock_guard guard(m_splinesMutex);
        if (!m_splines) {
            m_splines = GXSplines::splinesWithTransform(m_transformType.load(), layerSize());
            // A grid made on the re-render queue belongs to the unit's thread
            // like every other model object.
            if (m_splines && m_splines->thread() != thread())
                m_splines->moveToThread(thread());
            made = true;
        }
        grid = m_splines;
    }
    if (made && QThread::currentThread() == thread())
        emit splinesChanged();
    return grid;
}

GXSplines* GX3TransformUnit2D::splines()
{
    return sharedSplines().get();
}

void GX3TransformUnit2D::setSplines(std::shared_ptr<GXSplines> splines)
{
    {
        std::lock_guard guard(m_splinesMutex);
        m_splines = std::move(splines);
    }
    emit splinesChanged();
    setCacheInvalidate();
}

bool GX3TransformUnit2D::setDot(const GXDot& dot)
{
    std::shared_ptr<GXSplines> grid;
    {
        std::lock_guard guard(m_splinesMutex);
        grid = m_splines;
    }
    if (!grid)
        return false;
    setCacheInvalidate();
    return grid->setDot(dot, m_transformType.load());
}

QList<GXDot> GX3TransformUnit2D::transformDots() const
{
    std::lock_guard guard(m_splinesMutex);
    return m_splines ? m_splines->allDotsArray() : QList<GXDot>();
}

void GX3TransformUnit2D::transormAllDots(const QTransform& transform)
{
    if (!isSplineTransform())
        return;
    sharedSplines()->transformAllDots(transform, m_transformType.load());
    setCacheInvalidate();
}

// ---- Warping ------------------------------------------------------------------

bool GX3TransformUnit2D::mustDividePath() const
{
    const double f1 = m_factor1.load();
    const double f2 = m_factor2.load();
    switch (m_transformType.load()) {
    case 0: case 1: case 2:
    case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
    case 17:
        return std::abs(f1) >= 0.05;
    case 3: case 4:
        return f1 >= -0.95;
    case 14: case 15:
    case 18: case 19: case 20: case 21: case 22: case 23: case 24:
        return true;
    case 16:
        return std::abs(f1) >= 0.05 && f2 >= -0.95;
    case 25: case 300: case kNoTransform:
        return false;
    default:
        return true;
    }
}

QRectF GX3TransformUnit2D::extentForSize(const QSizeF& size)
{
    const GXBezierPathArray rect = GXBezierPathArray::bezierPathArrayWithPath(
        BezierPath::bezierPathWithRect(QRectF(QPointF(0.0, 0.0), size)));
    std::shared_ptr<GXSplines> grid = sharedSplines();
    const std::optional<GXBezierPathArray> warped = GXTransformConverter::processArrayPath(
        &rect, m_transformType.load(), grid.get(), m_factor1.load(), m_factor2.load(), randomSeed());
    if (!warped)
        return QRectF();
    const std::optional<BezierPath> united = warped->unionPath();
    if (!united)
        return QRectF();
    const QRectF bounds = united->bounds();
    return bounds.isNull() ? QRectF() : bounds;
}

std::optional<BezierPath> GX3TransformUnit2D::transformBezierPath(const BezierPath& path)
{
    const std::optional<GXBezierPathArray> warped =
        transformBezierPathArray(GXBezierPathArray::bezierPathArrayWithPath(path));
    if (!warped)
        return std::nullopt;
    return warped->unionPath();
}

std::optional<GXBezierPathArray> GX3TransformUnit2D::transformBezierPathArray(const GXBezierPathArray& array)
{
    // One consistent set of parameters for the whole warp, even when the
    // main thread edits meanwhile.
    const qint32 type = m_transformType.load();
    const double f1 = m_factor1.load();
    const double f2 = m_factor2.load();

    GXBezierPathArray copy = array.copy();
    // Every envelope bends straight pieces only: subdivide whatever
    // mustDividePath says, so that a factor moving through the threshold
    // does not change the outline's build.
    if (type != kNoTransform)
        copy.divideSelf();
    copy.setBoundPath(GXTransformConverter::createBoundPath(copy.bounds(), type));

    std::shared_ptr<GXSplines> grid = sharedSplines();
    std::optional<GXBezierPathArray> warped =
        GXTransformConverter::processArrayPath(&copy, type, grid.get(), f1, f2, randomSeed());
    m_cacheValid.store(true);
    return warped;
}

// ---- Cache validity -----------------------------------------------------------

void GX3TransformUnit2D::setCacheValid(bool valid)
{
    if (m_cacheValid.exchange(valid) == valid)
        return;
    emit cacheValidChanged(valid);
}

// ---- Archive ------------------------------------------------------------------

QVariantMap GX3TransformUnit2D::serialize() const
{
    QVariantMap dict;
    dict.insert(key_transformType, qint32(m_transformType.load()));
    // Single precision, as archives have always held the factors.
    dict.insert(key_transformFactor1, double(float(m_factor1.load())));
    dict.insert(key_transformFactor2, double(float(m_factor2.load())));
    std::lock_guard guard(m_splinesMutex);
    if (m_splines)
        dict.insert(key_transformSplines, m_splines->saveData());
    return dict;
}

bool GX3TransformUnit2D::deserialize(const QVariantMap& dict, double buildVersion)
{
    Q_UNUSED(buildVersion)

    // Everything is checked before anything is stored, so a refused archive
    // leaves the unit as it was.
    qint32 type = 0;
    if (dict.contains(key_transformType)) {
        const QVariant value = dict.value(key_transformType);
        bool ok = isNumberValue(value);
        const double number = ok ? value.toDouble() : 0.0;
        ok = ok && std::isfinite(number) && number >= double(std::numeric_limits<qint32>::min())
             && number <= double(std::numeric_limits<qint32>::max());
        if (!ok) {
            qCWarning(lcEnvelope) << "transform unit archive: \"transform type\" is not a 32-bit number";
            return false;
        }
        type = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
                   ? qint32(std::trunc(number))
                   : qint32(value.toLongLong());
    }

    double factors[2] = {0.0, 0.0};
    const QString* factorKeys[2] = {&key_transformFactor1, &key_transformFactor2};
    for (int i = 0; i < 2; ++i) {
        if (!dict.contains(*factorKeys[i]))
            continue;
        const QVariant value = dict.value(*factorKeys[i]);
        const double factor = isNumberValue(value) ? double(float(value.toDouble())) : NAN;
        if (!std::isfinite(factor)) {
            qCWarning(lcEnvelope) << "transform unit archive:" << *factorKeys[i]
                                         << "is not a finite number";
            return false;
        }
        factors[i] = factor;
    }

    std::shared_ptr<GXSplines> grid;
    if (dict.contains(key_transformSplines)) {
        const QVariant value = dict.value(key_transformSplines);
        if (value.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcEnvelope) << "transform unit archive: \"transform splines\" is not a dictionary";
            return false;
        }
        // Loaded into a grid of its own, so a refused grid leaves the
        // current one in place; the archived grid replaces any preset
        // completely anyway.
        grid = std::make_shared<GXSplines>();
        if (!grid->loadData(value.toMap())) {
            qCWarning(lcEnvelope) << "transform unit archive: the spline grid cannot be read";
            return false;
        }
        if (grid->thread() != thread())
            grid->moveToThread(thread());
    }

    m_transformType.store(type);
    m_factor1.store(factors[0]);
    m_factor2.store(factors[1]);
    if (grid) {
        std::lock_guard guard(m_splinesMutex);
        m_splines = std::move(grid);
    }
    return true;
}
