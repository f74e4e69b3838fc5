#include "Sources/Core3/GX3DataProvider2D.h"

#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDataProvider2D, "glyphex.layer")

namespace {

// The caches compare sizes exactly: a size a hair away is another size.
bool sameSize(const QSizeF& a, const QSizeF& b)
{
    return a.width() == b.width() && a.height() == b.height();
}

} // namespace

GX3DataProvider2D::GX3DataProvider2D(QObject* parent)
    : QObject(parent)
{
}

GX3DataProvider2D::~GX3DataProvider2D()
{
    QObject::disconnect(m_unitConnection);
}

// ---- Cache validity -----------------------------------------------------------

bool GX3DataProvider2D::cacheValid() const
{
    if (!isPostEffect())
        return m_cacheValid.load();
    return m_cacheValid.load() && m_cachePostEffectsValid.load();
}

void GX3DataProvider2D::setCacheValid(bool valid)
{
    const bool before = cacheValid();
    m_cacheValid.store(valid);
    if (cacheValid() != before)
        emit cacheValidChanged(cacheValid());
}

// ---- Source and transform unit ------------------------------------------------

void GX3DataProvider2D::assignDataSource(GX3DataSource* source)
{
    if (source == m_dataSource.data())
        return;
    if (source) {
        {
            std::lock_guard guard(m_lock);
            m_dataSource = source;
            m_size = QSizeF(0.0, 0.0);
        }
        emit dataSourceChanged();
    }
    setCacheInvalidate();
}

void GX3DataProvider2D::setTransformUnit(std::shared_ptr<GX3TransformUnit2D> unit)
{
    QObject::disconnect(m_unitConnection);
    {
        std::lock_guard guard(m_lock);
        m_transformUnit = std::move(unit);
    }
    if (m_transformUnit)
        m_unitConnection = connect(m_transformUnit.get(), &GX3TransformUnit2D::cacheValidChanged, this,
                                   &GX3DataProvider2D::onTransformUnitCacheValidChanged,
                                   Qt::DirectConnection);
    emit transformUnitChanged();
    setCacheInvalidate();
}

void GX3DataProvider2D::onTransformUnitCacheValidChanged(bool valid)
{
    // The unit marks itself valid after every warp, silently; only a change
    // of envelope reaches here, and only that needs new outlines.
    if (!valid)
        setCacheInvalidate();
}

// ---- Simple questions ---------------------------------------------------------

void GX3DataProvider2D::assignSize(const QSizeF& size)
{
    std::lock_guard guard(m_lock);
    m_size = size;
}

QSizeF GX3DataProvider2D::extendSize() const
{
    std::lock_guard guard(m_lock);
    return m_size;
}

qint32 GX3DataProvider2D::sourceType() const
{
    GX3DataSource* source = m_dataSource.data();
    return source ? source->sourceType() : -1;
}

bool GX3DataProvider2D::isSourcePath() const
{
    const qint32 type = sourceType();
    return type == GX3SourceTypeText || type == GX3SourceTypeShape;
}

bool GX3DataProvider2D::isImageProvider() const
{
    GX3DataSource* source = m_dataSource.data();
    return (source && source->isImageSource()) || isPostEffect();
}

bool GX3DataProvider2D::isPostEffect() const
{
    // Post effects: the list is not attached yet, so nothing is visible.
    return false;
}

bool GX3DataProvider2D::isPenSource() const
{
    // By class name: pen paths and the shapes built on them keep their
    // position, whatever header declares them.
    GX3DataSource* source = m_dataSource.data();
    return source && source->inherits("GX3PenDataSource");
}

// ---- Outlines -----------------------------------------------------------------

GXBezierPathArray GX3DataProvider2D::instantBezierPathArrayForSize(const QSizeF& size)
{
    std::lock_guard guard(m_lock);
    GX3DataSource* source = m_dataSource.data();
    if (!source)
        return GXBezierPathArray();
    const std::shared_ptr<const GXBezierPathArray> outlines = source->bezierPathArrayForSize(size);
    if (!outlines)
        return GXBezierPathArray();

    // The source hands out its cache read-only: work on a copy. The target
    // size sets how finely the unit subdivides before bending.
    GXBezierPathArray array = outlines->copy();
    array.setTargetSize(size);
    if (array.isEmpty() || array.objectAtIndex(0).isEmpty())
        return array;

    GX3TransformUnit2D* unit = m_transformUnit.get();
    GXBezierPathArray warped;
    if (unit) {
        std::optional<GXBezierPathArray> result = unit->transformBezierPathArray(array);
        if (!result)
            return GXBezierPathArray();
        warped = std::move(*result);
    } else {
        warped = std::move(array);
    }

    // Grid envelopes and pen paths keep the coordinates they were drawn in;
    // everything else is placed at the origin of the layer.
    const bool keepPosition = (unit && unit->isSplineTransform()) || isPenSource();
    if (!keepPosition)
        warped.translateToZero();
    return warped;
}

std::optional<BezierPath> GX3DataProvider2D::bezierPathForSize(const QSizeF& size)
{
    std::lock_guard guard(m_lock);
    GX3DataSource* source = m_dataSource.data();
    // A picture has no outline.
    if (!source || source->isImageSource())
        return std::nullopt;

    GX3TransformUnit2D* unit = m_transformUnit.get();
    const bool splineTransform = unit && unit->isSplineTransform();

    if (!m_cacheValid.load() || !sameSize(size, m_size)) {
        m_bezierPathCache.reset();
        const GXBezierPathArray array = instantBezierPathArrayForSize(size);
        m_bezierPathCache = array.unionPath();
        if (!splineTransform && !array.isEmpty() && !array.objectAtIndex(0).isEmpty() && m_bezierPathCache)
            GXToolBox::stretchPath(&*m_bezierPathCache, size);
        // Refilled: valid again, without telling anyone.
        m_cacheValid.store(true);
    }

    // A grid gives the outline its shape and place; any other envelope's
    // outline fills the size asked for.
    if (!splineTransform && !sameSize(size, m_size) && m_bezierPathCache && !m_bezierPathCache->isEmpty()) {
        GXToolBox::stretchPath(&*m_bezierPathCache, size);
        m_size = size;
    }
    return m_bezierPathCache;
}

// ---- Archive ------------------------------------------------------------------

QVariantMap GX3DataProvider2D::serialize() const
{
    QVariantMap dict;
    if (m_transformUnit) {
        dict.insert(key_transformUnit, m_transformUnit->serialize());
    } else {
        // The key is always written; a provider without a unit bends nothing.
        GX3TransformUnit2D none;
        dict.insert(key_transformUnit, none.serialize());
    }
    // Post effects: "composition in effect" and "composition effects list"
    // are written here.
    return dict;
}

bool GX3DataProvider2D::deserialize(const QVariantMap& dict, double buildVersion)
{
    bool ok = true;
    if (dict.contains(key_transformUnit)) {
        const QVariant value = dict.value(key_transformUnit);
        if (value.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcDataProvider2D) << "2D provider archive: \"transform unit\" is not a dictionary";
            ok = false;
        } else {
            if (!m_transformUnit)
                setTransformUnit(std::make_shared<GX3TransformUnit2D>());
            ok = m_transformUnit->deserialize(value.toMap(), buildVersion);
        }
    }
    // Post effects: the effect list is read here.
    setCacheInvalidate();
    return ok;
}

void GX3DataProvider2D::setProperties(const QVariantMap& dict)
{
    deserialize(dict, GXEnvironment::buildVersion());
}
