// What a layer covers with its effects, fitting it into a rectangle, and
// following a change of the document's size.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerFitting.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

#include <QLoggingCategory>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Fitting gives up after this many passes.
constexpr int kFitPasses = 10;
// How close a spline-driven fit must come to the target, in points.
constexpr double kSplineFitTolerance = 0.5;

bool isFiniteExtent(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

bool isFiniteExtent(const QSizeF& s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height());
}

// Grows a rectangle by dx on the left and right and dy at the bottom and
// top (a negative amount shrinks it).
QRectF grown(const QRectF& r, double dx, double dy)
{
    return QRectF(r.x() - dx, r.y() - dy, r.width() + 2.0 * dx, r.height() + 2.0 * dy);
}

// The smallest rectangle holding both; a rectangle without area (zero or
// negative width or height) adds nothing.
QRectF unionRect(const QRectF& a, const QRectF& b)
{
    const bool aEmpty = !(a.width() > 0.0 && a.height() > 0.0);
    const bool bEmpty = !(b.width() > 0.0 && b.height() > 0.0);
    if (aEmpty)
        return bEmpty ? a : b;
    if (bEmpty)
        return a;
    const double minX = std::min(a.x(), b.x());
    const double minY = std::min(a.y(), b.y());
    const double maxX = std::max(a.x() + a.width(), b.x() + b.width());
    const double maxY = std::max(a.y() + a.height(), b.y() + b.height());
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QSizeF sizeFromInfo(const QVariant& value, bool* ok)
{
    if (value.typeId() == QMetaType::QSizeF) {
        *ok = true;
        return value.toSizeF();
    }
    if (value.typeId() == QMetaType::QString) {
        *ok = true;
        return GeometryStrings::sizeFromString(value.toString());
    }
    *ok = false;
    return {};
}

// A document-size change as the document describes it: both sizes with
// positive, finite sides and, where the scale is used, a positive, finite
// scale.
struct DocSizeChange
{
    QSizeF oldSize;
    QSizeF newSize;
    double scale = 1.0;
};

std::optional<DocSizeChange> docSizeChangeFromInfo(const QVariantMap& info, bool needsScale)
{
    DocSizeChange change;
    bool oldOk = false;
    bool newOk = false;
    change.oldSize = sizeFromInfo(info.value(GX3Layer::key_oldDocSize), &oldOk);
    change.newSize = sizeFromInfo(info.value(GX3Layer::key_newDocSize), &newOk);
    const QVariant scale = info.value(GX3Layer::key_scale);
    bool scaleOk = !needsScale;
    if (needsScale)
        change.scale = scale.toDouble(&scaleOk);
    const auto usable = [](const QSizeF& s) {
        return isFiniteExtent(s) && s.width() > 0.0 && s.height() > 0.0;
    };
    if (!oldOk || !newOk || !scaleOk || !usable(change.oldSize) || !usable(change.newSize)
        || !std::isfinite(change.scale) || !(change.scale > 0.0)) {
        qCWarning(lcLayer) << "document size change: unusable sizes or scale";
        return std::nullopt;
    }
    return change;
}

} // namespace

// ---- What the provider gives ---------------------------------------------------

namespace {

// Bounds of the provider's outline at a size; the zero rectangle when there
// is none.
QRectF outlineBounds(GX3DataProvider2D* provider, const QSizeF& size)
{
    if (!provider || !isFiniteExtent(size))
        return QRectF();
    const std::optional<BezierPath> outline = provider->bezierPathForSize(size);
    return outline && !outline->isEmpty() ? outline->bounds() : QRectF();
}

// The base of every extent: the outline bounds at the stored size or the
// content rectangle. `pictureFirst` gives the content rectangle to pictures
// only; otherwise only text and shapes use their outline. A 3D provider
// holds a mesh, not one outline: its base is the 3D frame (0, 0, size),
// the area the outline fills at that size.
QRectF baseRectangle(QObject* provider, const QSizeF& storedSize, const QSizeF& frameSize3D, bool pictureFirst)
{
    if (auto* p2 = qobject_cast<GX3DataProvider2D*>(provider)) {
        const qint32 type = p2->sourceType();
        const bool usesOutline =
            pictureFirst ? type != GX3SourceTypeImage : (type == GX3SourceTypeText || type == GX3SourceTypeShape);
        return usesOutline ? outlineBounds(p2, storedSize) : QRectF(QPointF(0, 0), p2->extendSize());
    }
    if (qobject_cast<GX3DataProvider3D*>(provider))
        return QRectF(QPointF(0, 0), frameSize3D);
    return QRectF();
}

bool isSplineProvider(QObject* provider)
{
    auto* p2 = qobject_cast<GX3DataProvider2D*>(provider);
    return p2 && p2->transformUnit() && p2->transformUnit()->isSplineTransform();
}

} // namespace

// ---- Extents -----------------------------------------------------------------------

QSizeF GX3Layer::frameSize3D() const
{
    // The displayed size: the size a 3D layer stores matches it only while
    // its 3D scale is 1. An object without finite bounds covers no
    // definable area.
    const QSizeF displayed = size();
    return isFiniteExtent(displayed) ? displayed : QSizeF(0, 0);
}

QRectF GX3Layer::extentBound() const
{
    // A layer without a 2D style (a 3D layer that never was 2D) counts as
    // shadowing: state 2, "neither", is something only a style can say.
    const bool shadowing = !d->styleUnit2D || d->styleUnit2D->shadowState() != 2;
    return extentBound(dataProviderObject(), shadowing, m_angle);
}

QRectF GX3Layer::extentBound(QObject* provider, bool shadowing, double angle) const
{
    return extentBound(provider, shadowing, true, angle);
}

QRectF GX3Layer::extentBound(QObject* provider, bool shadowing, bool, double) const
{
    QRectF r = baseRectangle(provider, d->size, frameSize3D(), false);

    // A spline envelope may reach either side of the content's own box:
    // room is left for its mirror image about the box centre too.
    if (isSplineProvider(provider)) {
        const QSizeF e = static_cast<GX3DataProvider2D*>(provider)->extendSize();
        const QRectF mirror(e.width() - (r.x() + r.width()), e.height() - (r.y() + r.height()), r.width(),
                            r.height());
        r = unionRect(r, mirror);
    }

    GX3StyleUnit2D* style = d->styleUnit2D.get();
    if (style && style->strokeUnit()->isStroke()) {
        const double half = style->strokeUnit()->fullWidth() / 2.0;
        r = grown(r, half, half);
    }

    if (shadowing) {
        if (d->is3D) {
            r = grown(r, r.width() / 2.0, r.height() / 2.0);
        } else if (style) {
            if (style->isGlow())
                r = unionRect(r, style->glowUnit()->extentBound(r));
            if (style->isShadow()) {
                const double d = style->shadowUnit()->blur() + style->shadowUnit()->offset();
                r = unionRect(r, grown(r, d, d));
            }
        }
    }
    return isFiniteExtent(r) ? r : QRectF();
}

QRectF GX3Layer::extentBoundForFittingToDoc() const
{
    return extentBoundForFittingToDoc(dataProviderObject());
}

QRectF GX3Layer::extentBoundForFittingToDoc(QObject* provider) const
{
    if (d->is3D)
        return QRectF(d->originPoint, frameSize3D());

    QRectF r = baseRectangle(provider, d->size, frameSize3D(), true);
    GX3StyleUnit2D* style = d->styleUnit2D.get();
    if (!style)
        return isFiniteExtent(r) ? r : QRectF();

    if (style->strokeUnit()->isStroke()) {
        const double half = style->strokeUnit()->fullWidth() / 2.0;
        r = grown(r, half, half);
    }
    if (style->isGlow())
        r = unionRect(r, style->glowUnit()->extentBound(r));
    if (style->isShadow()) {
        // Room for the shadow in its direction and in the opposite one, so
        // that a fitted layer stays centred where it was placed.
        const GX3ShadowUnit* shadow = style->shadowUnit();
        const double theta = 2.0 * M_PI * (shadow->azimuth() - m_angle / 360.0);
        const double offset = shadow->offset();
        const double blur = shadow->blur();
        const QRectF first = grown(r.translated(offset * std::sin(theta), offset * std::cos(theta)), blur, blur);
        r = unionRect(r, first);
        const QRectF second =
            grown(r.translated(offset * std::sin(theta + M_PI), offset * std::cos(theta + M_PI)), blur, blur);
        r = unionRect(r, second);
    }
    return isFiniteExtent(r) ? r : QRectF();
}

QRectF GX3Layer::extentBoundForResizingDoc() const
{
    const QSizeF s = size();
    // A 3D object without finite bounds covers no definable area.
    if (!isFiniteExtent(s))
        return QRectF(d->originPoint, QSizeF(0, 0));

    std::optional<BezierPath> path;
    if (!d->is3D && d->dataProvider2D)
        path = d->dataProvider2D->bezierPathForSize(s);
    if (!path || path->isEmpty())
        path = BezierPath::bezierPathWithRect(QRectF(QPointF(0, 0), s));

    // Step by step, as the frame is drawn: about the centre mirror, then
    // turn clockwise by the angle.
    path->transformUsingAffineTransform(QTransform::fromTranslate(-s.width() / 2.0, -s.height() / 2.0));
    if (m_flipX)
        path->transformUsingAffineTransform(QTransform::fromScale(-1.0, 1.0));
    if (m_flipY)
        path->transformUsingAffineTransform(QTransform::fromScale(1.0, -1.0));
    path->transformUsingAffineTransform(QTransform().rotate(-m_angle));
    path->transformUsingAffineTransform(QTransform::fromTranslate(s.width() / 2.0, s.height() / 2.0));
    QRectF r = path->bounds();

    if (!d->is3D && d->styleUnit2D) {
        GX3StyleUnit2D* style = d->styleUnit2D.get();
        // The document keeps room for the strokes even while they are off,
        // so that switching them on does not push the drawing off the page.
        const double half = style->strokeUnit()->fullWidth() / 2.0;
        r = grown(r, half, half);
        if (style->isShadow()) {
            const GX3ShadowUnit* shadow = style->shadowUnit();
            const double a = shadow->azimuthInRadiansAsControls();
            const double offset = shadow->offset();
            const double blur = shadow->blur();
            r = unionRect(r, grown(r.translated(offset * std::cos(a), offset * std::sin(a)), blur, blur));
        }
        if (style->isGlow())
            r = unionRect(r, style->glowUnit()->extentBound(r));
    }
    r.translate(d->originPoint);
    return isFiniteExtent(r) ? r : QRectF(d->originPoint, QSizeF(0, 0));
}

// ---- Fitting ------------------------------------------------------------------------

bool GX3LayerFitting::fitMeToRect(GX3Layer& layer, const QRectF& target, double accuracy)
{
    if (!isFiniteExtent(target)) {
        qCWarning(lcLayer) << "fit: target rectangle is not finite";
        return true;
    }
    const QRectF saved = layer.bounds();

    GX3TransformUnit2D* unit = layer.d->is3D ? nullptr : layer.transformUnit2D();
    if (unit && unit->isSplineTransform()) {
        // The envelope's dots define the drawing: scale them until the
        // outline, with the effects around it, fills the target.
        for (int pass = 0; pass < kFitPasses; ++pass) {
            const QRectF p = outlineBounds(layer.d->dataProvider2D.get(), layer.size());
            // Without an outline there is nothing the envelope could be
            // fitted by.
            if (!(p.width() > 0.0) && !(p.height() > 0.0))
                break;
            const QRectF e = layer.extentBoundForFittingToDoc();
            const double innerWidth = target.width() - (e.width() - p.width());
            const double innerHeight = target.height() - (e.height() - p.height());
            // An outline without width or height leaves the say to its other
            // side alone.
            double f = 0.0;
            if (p.width() > 0.0 && p.height() > 0.0)
                f = (innerWidth / p.width() + innerHeight / p.height()) / 2.0;
            else
                f = p.width() > 0.0 ? innerWidth / p.width() : innerHeight / p.height();
            // Effects larger than the target leave the outline no room: the
            // envelope keeps its size rather than collapsing or turning
            // inside out.
            const bool scalable = f > 0.0 && std::isfinite(f);
            if (!scalable)
                f = 1.0;
            unit->transormAllDots(QTransform::fromScale(f, f));
            const QRectF e2 = layer.extentBoundForFittingToDoc();
            layer.setOriginPoint(QPointF(target.x() - e2.x(), target.y() - e2.y()));
            layer.setSize(p.size());
            if (!scalable)
                break;
            if (std::abs(target.width() - layer.sizeWidth()) <= kSplineFitTolerance
                && std::abs(target.height() - layer.sizeHeight()) <= kSplineFitTolerance)
                break;
        }
        return true;
    }

    // A 3D layer's fitting extent is its frame in document coordinates; its
    // offset from the origin is what the placement needs.
    const auto layerExtent = [&layer] {
        QRectF e = layer.extentBoundForFittingToDoc();
        if (layer.d->is3D)
            e.translate(-layer.d->originPoint);
        return e;
    };

    QRectF e = layerExtent();
    QRectF previous;
    QPointF o;
    QSizeF s;
    int stopPass = kFitPasses;
    for (int pass = 1; pass <= kFitPasses; ++pass) {
        const QSizeF current = layer.size();
        o = QPointF(target.x() - e.x(), target.y() - e.y());
        s = QSizeF(target.width() - (e.width() - current.width()), target.height() - (e.height() - current.height()));
        layer.setBoundsWithoutBinding(QRectF(o, s));
        e = layerExtent();
        if (std::abs(e.x() - previous.x()) <= accuracy && std::abs(e.y() - previous.y()) <= accuracy
            && std::abs(e.width() - previous.width()) <= accuracy
            && std::abs(e.height() - previous.height()) <= accuracy) {
            stopPass = pass;
            break;
        }
        previous = e;
    }
    if (stopPass != 1) {
        // Observers (undo, the canvas) see one change from the old bounds to
        // the new ones, not the passes in between.
        layer.setBoundsWithoutBinding(saved);
        layer.setOriginPoint(o);
        layer.setSize(QSizeF(std::max(s.width(), 0.1), std::max(s.height(), 0.1)));
    }
    return true;
}

void GX3LayerFitting::setBoundsWithRecalculateDots(GX3Layer& layer, const QRectF& frame)
{
    if (!isFiniteExtent(frame)) {
        qCWarning(lcLayer) << "resize: frame is not finite";
        return;
    }
    GX3TransformUnit2D* unit = layer.d->is3D ? nullptr : layer.transformUnit2D();
    if (unit && unit->transformType() == GX3TransformUnit2D::kAlongLineTransform) {
        // The characters along the line are placed by the grid: fit a copy
        // whose fill effects take no room, then take its frame and grid.
        std::unique_ptr<GX3Layer> fitted = layer.copy();
        if (!fitted || !fitted->styleUnit2D() || !fitted->transformUnit2D())
            return;
        GX3StyleUnit2D* style = fitted->styleUnit2D();
        style->setFillType(GX3StyleUnit2D::FillColor);
        style->setIsShadow(false);
        style->strokeUnit()->setIsStroke(false);
        GX3LayerFitting::fitMeToRect(*fitted, frame, 0.5);
        layer.setOriginPoint(fitted->originPoint());
        layer.setSize(fitted->size());
        unit->setSplines(fitted->transformUnit2D()->sharedSplines());
        return;
    }

    if (unit) {
        const QSizeF current = layer.size();
        const double sx = frame.width() / current.width();
        const double sy = frame.height() / current.height();
        // A frame without width or height has no ratio to carry the dots by.
        if (std::isfinite(sx) && std::isfinite(sy))
            unit->transormAllDots(QTransform::fromScale(sx, sy));
    }
    layer.setBounds(frame);
}

void GX3LayerFitting::setBestImageBoundsForRect(GX3Layer& layer, const QRectF& rect)
{
    if (!layer.d->dataSource || !isFiniteExtent(rect))
        return;
    const Image picture = layer.d->dataSource->image();
    if (picture.isNull())
        return;
    const QSizeF own = picture.size();
    if (!(own.width() > 0.0 && own.height() > 0.0) || !isFiniteExtent(own))
        return;

    QSizeF placed = own;
    if (own.width() > rect.width() || own.height() > rect.height()) {
        const double s = std::min(rect.width() / own.width(), rect.height() / own.height());
        placed = QSizeF(own.width() * s, own.height() * s);
    }
    // Centred in the rectangle, scaled down or at its own size alike.
    const QPointF centre = rect.center();
    layer.setOriginPoint(QPointF(centre.x() - placed.width() / 2.0, centre.y() - placed.height() / 2.0));
    layer.setSize(placed);
}

// ---- Document size ------------------------------------------------------------------

void GX3LayerFitting::allParametresScaleWithInfo(GX3Layer& layer, const QVariantMap& info)
{
    const std::optional<DocSizeChange> change = docSizeChangeFromInfo(info, true);
    if (!change)
        return;
    const QSizeF d0 = change->oldSize;
    const QSizeF d1 = change->newSize;
    const double k = change->scale;

    const QSizeF current = layer.size();
    if (!isFiniteExtent(current))
        return;
    const QPointF centre(layer.d->originPoint.x() + current.width() / 2.0, layer.d->originPoint.y() + current.height() / 2.0);
    // The centre keeps its place relative to the document centre, scaled.
    const QPointF newCentre((centre.x() - d0.width() / 2.0) * k + d1.width() / 2.0,
                            (centre.y() - d0.height() / 2.0) * k + d1.height() / 2.0);
    const auto placeAround = [&layer, &newCentre](const QSizeF& s) {
        layer.setBoundsWithoutBinding(
            QRectF(newCentre.x() - s.width() / 2.0, newCentre.y() - s.height() / 2.0, s.width(), s.height()));
    };

    if (layer.d->is3D) {
        placeAround(QSizeF(current.width() * k, current.height() * k));
        return;
    }

    GX3TransformUnit2D* unit = layer.transformUnit2D();
    GX3StyleUnit2D* style = layer.d->styleUnit2D.get();
    if (unit && unit->isSplineTransform()) {
        unit->transormAllDots(QTransform::fromScale(k, k));
        GX3LayerHandles::normalizeBounds(layer);
        placeAround(layer.size());
    } else if (layer.m_tag == GX3Layer::kTagPlaceholderLayer || layer.m_tag == GX3Layer::kTagBackgroundLayer) {
        // These cover the document: they stretch with it, even unevenly. The
        // stretch must not reach the stroke widths through the effect scale
        // factor; those follow the scale below.
        const double rx = d1.width() / d0.width();
        const double ry = d1.height() / d0.height();
        const double strokeFactor = style ? style->strokeUnit()->scaleFactor() : 1.0;
        layer.setBoundsWithoutBinding(QRectF(layer.d->originPoint.x() * rx, layer.d->originPoint.y() * ry, current.width() * rx,
                                       current.height() * ry));
        if (style)
            style->strokeUnit()->setScaleFactor(strokeFactor);
    } else {
        placeAround(QSizeF(current.width() * k, current.height() * k));
    }

    if (!style)
        return;
    if (style->strokeUnit()->isStroke())
        style->strokeUnit()->allParametresScale(k);
    if (style->isShadow()) {
        GX3ShadowUnit* shadow = style->shadowUnit();
        shadow->setBlur(shadow->blur() * k);
        shadow->setOffset(shadow->offset() * k);
    }
    if (style->isGlow()) {
        // Not scaled: written again so that the canvas layer, which follows
        // these keys, draws the glow for the new frame.
        GX3GlowUnit* glow = style->glowUnit();
        glow->setBlur(glow->blur());
        glow->setWidth(glow->width());
    }
}

void GX3LayerFitting::moveAfterChangeDocSizeWithInfo(GX3Layer& layer, const QVariantMap& info)
{
    const std::optional<DocSizeChange> change = docSizeChangeFromInfo(info, false);
    if (!change)
        return;
    const QSizeF current = layer.size();
    if (!isFiniteExtent(current))
        return;
    const QPointF origin(layer.d->originPoint.x() + (change->newSize.width() - change->oldSize.width()) / 2.0,
                         layer.d->originPoint.y() + (change->newSize.height() - change->oldSize.height()) / 2.0);
    layer.setBoundsWithoutBinding(QRectF(origin, current));
}
