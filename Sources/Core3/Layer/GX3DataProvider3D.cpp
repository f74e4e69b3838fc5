/*
 * Turns a content source's outlines into one extruded, bevelled triangle mesh and keeps it until
 * something it depends on changes. Setters, the transform unit and a new source clear a flag and
 * raise a generation counter; triangleBuffer() then calls updateCache() on the next request.
 * updateCache() bends and stretches a copy of the outlines for envelope bends, and buildMesh()
 * extrudes each path on several threads, merges the parts and applies the remaining bends to the
 * triangles. The parameters and the transform unit also travel through serialize() and
 * deserialize(), which ends in an invalidation.
 */
#include "Sources/Core3/Layer/GX3DataProvider3D.h"

#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Ogre/Generators/GX3ChamferGenerator.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"
#include "Sources/Ogre/Procedural/ProceduralTextureBuffer.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"
#include "Sources/Ogre/Transformers/GX3CenterTransformer.h"

#include <QLoggingCategory>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using PropertyListValues::isNumber;

// Runs body(0) … body(count − 1), each once: the calling thread and helpers
// from the shared queue take the next index in turn. Only helpers the queue
// can start at once are used, so the call never waits for other work.
// Returns false when a body threw.
bool forEachIndex(std::size_t count, const std::function<void(std::size_t)>& body)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    // Each fetch_add hands out an index once, so no two threads run the same body. A throw is
    // caught per index: the remaining ones still run, and no exception leaves a pool thread.
    auto work = [&] {
        for (std::size_t index; (index = next.fetch_add(1)) < count;) {
            try {
                body(index);
            } catch (...) {
                failed = true;
            }
        }
    };
    QSemaphore finished;
    int helpers = 0;
    // One less than the useful threads, since the caller works too: 3 glyphs on 8 cores give
    // min(3, 8) − 1 = 2 helpers. A count of 0 gives −1, so no helper is asked for and work() ends
    // at once.
    const int wanted = int(std::min<std::size_t>(count, std::size_t(std::max(1, QThread::idealThreadCount())))) - 1;
    if (wanted > 0) {
        QThreadPool* queue = GXEnvironment::sharedQueue();
        for (int h = 0; h < wanted; ++h) {
            // tryStart refuses instead of queueing when no thread is free. The first refusal ends
            // the asking, and the threads already started share the rest with the caller.
            if (!queue->tryStart([&] {
                    work();
                    finished.release();
                }))
                break;
            ++helpers;
        }
    }
    work();
    // The helpers hold references to the locals above, so the function must not return before each
    // started one has released the semaphore. With no helpers this acquires 0 and passes straight
    // on.
    finished.acquire(helpers);
    return !failed;
}

// The one mesh of each glyph: a path of the outlines is typically a glyph.
std::shared_ptr<Procedural::TriangleBuffer> buildMesh(const GXBezierPathArray& outlines, double sourceScale,
                                                      double depth, double chamfer, qint64 chamferShape,
                                                      double thickness, const GX3TransformUnit3D* unit)
{
    auto mesh = std::make_shared<Procedural::TriangleBuffer>();
    // A profile outside the known ones gives walls without a bevel; it must
    // not wrap round into a known one on the way to the generator's type.
    const int type = chamferShape >= 0 && chamferShape <= 4 ? int(chamferShape) : -1;
    const qint32 bend = unit ? unit->transformType() : GX3TransformUnit3D::kNoTransform;
    const std::vector<BezierPath>& paths = outlines.mainArray();
    // One slot per path, sized before the threads start: each body writes only its own slot, so no
    // lock is needed, and the later merge follows the order of the paths whichever thread finished
    // first.
    std::vector<Procedural::TriangleBuffer> parts(paths.size());
    std::atomic<int> withoutArea{0};
    // Each path (typically a glyph) is simplified, scaled and extruded on
    // its own: glyphs are independent of each other.
    const bool built = forEachIndex(paths.size(), [&](std::size_t g) {
        GXBezierPathArray glyph = GXBezierPathArray::bezierPathArrayWithPath(paths[g]).simplify();
        // A path that simplifies to nothing is only counted; its slot stays an empty buffer, which
        // adds nothing to the merge.
        if (glyph.isEmpty()) {
            ++withoutArea;
            return;
        }
        if (std::abs(sourceScale - 1.0) > 0.001)
            glyph.translateForScale(sourceScale);
        const std::shared_ptr<std::vector<Procedural::MultiShape>> shapes = glyph.multiShapes();
        if (!shapes || shapes->empty())
            return;
        Procedural::TriangleBuffer& buffer = parts[g];
        GX3ChamferGenerator generator;
        // All lengths are multiplied by the source scale, so the whole solid grows in proportion
        // with the outlines. The chamfer is taken off the depth: depth 5, chamfer 0.5 and scale
        // 0.2 give a bevel of 0.1 and a depth of 0.2 × 4.5 = 0.9. A chamfer larger than the depth
        // gives depth 0, not a negative one.
        generator.setMultiShape(&shapes->front())
            .setChamferSize(sourceScale * chamfer)
            .setChamferInset(sourceScale * chamfer)
            .setDepth(sourceScale * std::max(depth - chamfer, 0.0))
            .setChamferType(type)
            .setThickness(sourceScale * thickness);
        generator.addToTriangleBuffer(buffer);
        // This bend works on one glyph at a time, so it has to run before the parts are merged;
        // afterwards their borders are gone.
        if (unit && bend == GX3TransformUnit3D::kGlyphRotation)
            unit->transformTriangleBuffer(buffer);
    });
    if (withoutArea > 0)
        qCInfo(lcEngine3D) << "3D data provider:" << int(withoutArea) << "outlines without area give no mesh";
    // Thrown only after all bodies have ended, so one failed glyph discards the whole mesh rather
    // than leaving a gap in the text. updateCache() catches it.
    if (!built)
        throw std::runtime_error("a glyph's mesh could not be built");
    // Room for every glyph at once: appending then copies each glyph once.
    std::size_t vertices = 0, indices = 0;
    for (const Procedural::TriangleBuffer& part : parts) {
        vertices += part.getVertices().size();
        indices += part.getIndices().size();
    }
    mesh->estimateVertexCount(vertices);
    mesh->estimateIndexCount(indices);
    for (const Procedural::TriangleBuffer& part : parts)
        mesh->append(part);
    // Bends up to kLastEnvelopeType were already applied to the outlines in updateCache(), and the
    // glyph rotation to each part above. The others act on the merged mesh, which is centred first
    // so that the bend starts from the middle of the whole object.
    if (unit && bend > GX3TransformUnit3D::kLastEnvelopeType + 1 && bend != GX3TransformUnit3D::kGlyphRotation) {
        GX3CenterTransformer().transform(*mesh);
        unit->transformTriangleBuffer(*mesh);
    }
    // Centred in each case, also after a bend, which may have moved the middle.
    GX3CenterTransformer().transform(*mesh);
    return mesh;
}

} // namespace

GX3DataProvider3D::GX3DataProvider3D(QObject* parent) : QObject(parent)
{
    // Goes through the setter so that the first unit is followed like any later one.
    setTransformUnit(std::make_shared<GX3TransformUnit3D>());
}

GX3DataProvider3D::~GX3DataProvider3D()
{
    // The unit is shared and may live on after the provider.
    QObject::disconnect(m_unitConnection);
}

void GX3DataProvider3D::setSourceScale(double scale)
{
    m_sourceScale = scale;
    emit sourceScaleChanged();
    setCacheInvalidate();
}

void GX3DataProvider3D::setDepth(double depth)
{
    m_depth = depth;
    emit depthChanged();
    setCacheInvalidate();
}

void GX3DataProvider3D::setThickness(double thickness)
{
    m_thickness = thickness;
    emit thicknessChanged();
    setCacheInvalidate();
}

void GX3DataProvider3D::setChamfer(double chamfer)
{
    m_chamfer = chamfer;
    emit chamferChanged();
    setCacheInvalidate();
}

void GX3DataProvider3D::setChamferShape(qint64 shape)
{
    m_chamferShape = shape;
    emit chamferShapeChanged();
    setCacheInvalidate();
}

void GX3DataProvider3D::setCacheInvalidateNoKVO()
{
    ++m_generation;
    m_cacheValid = false;
}

void GX3DataProvider3D::setCacheValid(bool valid)
{
    // Counted before the early return: during a build the flag is usually false already, and a
    // change arriving then would otherwise leave no trace for updateCache() to notice.
    if (!valid)
        ++m_generation;
    if (m_cacheValid == valid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

void GX3DataProvider3D::assignDataSource(std::shared_ptr<GX3DataSource> source)
{
    // The same source again changes nothing here; a change inside it has to be announced through
    // setCacheInvalidate().
    if (source == m_dataSource)
        return;
    m_dataSource = std::move(source);
    emit dataSourceChanged();
    setCacheInvalidate();
}

bool GX3DataProvider3D::isImageProvider() const
{
    return m_dataSource && m_dataSource->isImageSource();
}

void GX3DataProvider3D::setTransformUnit(std::shared_ptr<GX3TransformUnit3D> unit)
{
    QObject::disconnect(m_unitConnection);
    m_transformUnit = std::move(unit);
    if (m_transformUnit)
        m_unitConnection = connect(m_transformUnit.get(), &GX3TransformUnit3D::cacheValidChanged, this,
                                   [this](bool valid) {
                                       // Only the change to invalid matters. updateCache() itself
                                       // sets the unit valid, and that must not throw away the
                                       // mesh being built.
                                       if (!valid)
                                           setCacheInvalidate();
                                   });
    emit transformUnitChanged();
    setCacheInvalidate();
}

std::optional<GXBezierPathArray> GX3DataProvider3D::instantBezierPathArrayForSize(const QSizeF& size) const
{
    if (!m_dataSource || m_dataSource->isImageSource())
        return std::nullopt;
    const std::shared_ptr<const GXBezierPathArray> outlines = m_dataSource->bezierPathArrayForSize(size);
    if (!outlines)
        return std::nullopt;
    // The target size is set on a copy, since the source's outlines are shared and const.
    GXBezierPathArray copy = outlines->copy();
    copy.setTargetSize(size);
    return copy;
}

void GX3DataProvider3D::updateCache()
{
    if (!m_dataSource)
        return;
    // Remembered before anything is read. If the counter goes from 7 to 8 during the build,
    // markValid does nothing and the next request builds again.
    const quint64 generation = m_generation;
    auto markValid = [this, generation] {
        // An invalidation during the build means the mesh is outdated.
        if (m_generation == generation)
            setCacheValid(true);
    };
    if (m_dataSource->isImageSource()) {
        markValid();
        return;
    }
    // The build takes the bend as it is now: the unit's next change turns
    // its flag off again and so reaches this provider.
    if (m_transformUnit)
        m_transformUnit->setCacheValid(true);
    try {
        const std::shared_ptr<const GXBezierPathArray> source = m_dataSource->bezierPathArray();
        std::optional<GXBezierPathArray> outlines;
        if (source)
            outlines = source->copy();
        const qint32 bend = m_transformUnit ? m_transformUnit->transformType() : GX3TransformUnit3D::kNoTransform;
        if (outlines && bend <= GX3TransformUnit3D::kLastEnvelopeType) {
            // The size before the bend is kept, because the bent outlines are stretched back to it
            // afterwards: an envelope changes the shape, not the extent.
            const QSizeF size = outlines->bounds().size();
            outlines->setTargetSize(size);
            GXBezierPathArray bent = m_transformUnit->transformBezierPathArray(*outlines);
            GXToolBox::stretchPathArray(&bent, size);
            outlines = std::move(bent);
        }
        // Content without outlines gets an empty buffer and counts as built, so it is not tried
        // again on each request. A null buffer is left to the failure below.
        m_triangleBufferCache = std::make_shared<Procedural::TriangleBuffer>();
        if (!outlines || outlines->isEmpty()) {
            markValid();
            return;
        }
        m_triangleBufferCache = buildMesh(*outlines, m_sourceScale, m_depth, m_chamfer, m_chamferShape, m_thickness,
                                          m_transformUnit.get());
        markValid();
    } catch (const std::exception& error) {
        qCWarning(lcEngine3D) << "3D data provider: the mesh could not be built:" << error.what();
        m_triangleBufferCache.reset();
    }
}

std::shared_ptr<Procedural::TriangleBuffer> GX3DataProvider3D::triangleBuffer()
{
    if (!m_dataSource || m_dataSource->isImageSource())
        return nullptr;
    if (!m_cacheValid)
        updateCache();
    return m_triangleBufferCache;
}

std::shared_ptr<Procedural::TextureBuffer> GX3DataProvider3D::textureBuffer()
{
    if (!m_dataSource || !m_dataSource->isImageSource())
        return nullptr;
    if (!m_cacheValid)
        updateCache();
    return m_textureCache;
}

bool GX3DataProvider3D::setProperties(const QVariantMap& dict)
{
    return deserialize(dict, GXEnvironment::buildVersion());
}

QVariantMap GX3DataProvider3D::serialize() const
{
    // The parameters are archived in single precision.
    QVariantMap dict{
        {key_depth, float(m_depth)},
        {key_chamfer, float(m_chamfer)},
        {key_chamferShape, m_chamferShape},
        {key_sourceScale, float(m_sourceScale)},
        {key_thickness, float(m_thickness)},
    };
    if (m_transformUnit)
        dict.insert(key_transformUnit3D, m_transformUnit->serialize());
    return dict;
}

bool GX3DataProvider3D::deserialize(const QVariantMap& dict, double buildVersion)
{
    // All numbers are checked before the first setter runs, so an unreadable one leaves the
    // provider as it was.
    for (const QString& key : {key_depth, key_chamfer, key_sourceScale, key_chamferShape, key_thickness}) {
        const QVariant value = dict.value(key);
        if (value.isValid() && !isNumber(value)) {
            qCWarning(lcEngine3D) << "3D data provider: unreadable" << key;
            return false;
        }
    }
    const QVariant unit = dict.value(key_transformUnit3D);
    if (unit.isValid() && unit.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcEngine3D) << "3D data provider: unreadable" << key_transformUnit3D;
        return false;
    }
    // Read through the setters, so listeners hear of each value that is present in the map.
    if (dict.contains(key_depth))
        setDepth(dict.value(key_depth).toFloat());
    if (dict.contains(key_chamfer))
        setChamfer(dict.value(key_chamfer).toFloat());
    if (dict.contains(key_chamferShape))
        setChamferShape(dict.value(key_chamferShape).toInt());
    if (dict.contains(key_sourceScale))
        setSourceScale(dict.value(key_sourceScale).toFloat());
    if (dict.contains(key_thickness))
        setThickness(dict.value(key_thickness).toFloat());
    // Stays true when the archive has no unit or the provider holds none; otherwise the result is
    // the unit's own.
    bool read = true;
    if (unit.isValid() && m_transformUnit)
        read = m_transformUnit->deserialize(unit.toMap(), buildVersion);
    setCacheInvalidate();
    return read;
}
