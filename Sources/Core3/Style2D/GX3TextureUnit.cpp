/*
 * Turns a referenced picture into the fill of a 2D style: tiled, scaled to cover, or stretched,
 * then kept only where the content is. The picture is found on first use, recoloured through a
 * key-colour filter and cached, and both the Core Image path and the painter path start from that
 * cached image and share the same placement arithmetic. Setters work by emptying the cached
 * picture, dominant colour or recoloured image that their value feeds, so a new setter has to do
 * the same. Texture size is checked before any placement, because the placement divides by it.
 * Reading an archive also converts the scales, paths and key colours of older builds.
 */
#include "Sources/Core3/Style2D/GX3TextureUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style2D/GX3UnitPictures.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXKeyColorFilter.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/ImageAppropriateColor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// QTransform applies the left factor first: the centre moves to the origin, the turn happens
// there, and the centre moves back. Swapping the outer factors would turn about another point.
QTransform textureRotationAbout(double degrees, const QPointF& centre)
{
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform().rotate(degrees)
           * QTransform::fromTranslate(centre.x(), centre.y());
}

// NaN fails the comparisons with zero and infinity fails isfinite, so a size that passes can be
// divided by.
bool usableTextureSize(const QSizeF& size)
{
    return size.width() > 0.0 && size.height() > 0.0 && std::isfinite(size.width()) && std::isfinite(size.height());
}

QString compositionsFolder()
{
    return GXWorkspace::pathToQuartzCompositions();
}

} // namespace

GX3TextureUnit::GX3TextureUnit(QObject* parent) : GX3Unit2D(parent)
{
    // The key-colour filter is asked for by name.
    GXFilterCatalog::registerAll();
}

GX3TextureUnit::~GX3TextureUnit() = default;

// Nothing is loaded here: the next call of texture() looks the new reference up. The fields are
// cleared before the signals go out, so a slot that asks for the key colour gets that of the new
// picture. The composition data stay, while the colour shift goes, since it was measured from the
// old picture's dominant colour.
void GX3TextureUnit::setDataRef(const QString& dataRef)
{
    if (dataRef == m_dataRef)
        return;
    m_dataRef = dataRef;
    m_texture = Image();
    m_colorizedImage = CIImage();
    // Counted from the picture when first asked for (keyColor): a document
    // read does not count the colours of every layer's texture.
    m_appropriateColor = QColor();
    m_colorsShift.reset();
    emit dataRefChanged();
    emit keyColorChanged();
    setCacheInvalidate();
}

void GX3TextureUnit::setApplyPostEffect(bool apply)
{
    if (apply == m_applyPostEffect)
        return;
    m_colorizedImage = CIImage();
    m_applyPostEffect = apply;
    emit applyPostEffectChanged();
    setCacheInvalidate();
}

// Tries the document's own picture, then the workspace under the same reference, then the default
// texture, then the default folder's files. A refused or missing reference is therefore no
// failure: it ends in a fallback picture, and m_dataRef keeps what was asked for. The result is
// null only when no fallback loads either.
Image GX3TextureUnit::loadTexture() const
{
    if (!m_dataRef.isEmpty()) {
        // Only an absolute path is checked here; a relative one is held inside the package by
        // resolveInside in packagedTexture.
        Status allowed = QDir::isAbsolutePath(m_dataRef) ? GX3UnitPictures::checkAbsolute(m_dataRef) : success();
        if (!allowed)
            qCWarning(lcStyle2D).noquote() << "Texture refused:" << allowed.error();
        else if (Image image = packagedTexture(); !image.isNull())
            return image;
        else if (Image image = GXWorkspace::loadImageByName(m_dataRef); !image.isNull())
            return image;
    }
    const QString folder = QDir(GXWorkspace::texturesFolder()).filePath(defaultTextureFolder);
    Image image = GXWorkspace::loadImageByName(defaultTextureFolder + QLatin1Char('/') + defaultTextureName);
    if (!image.isNull())
        return image;
    // Sorted by name, so the same folder gives the same fallback each time; files that do not load
    // as a picture are passed over.
    const QStringList pictures = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& picture : pictures) {
        image = GXWorkspace::loadImageByName(defaultTextureFolder + QLatin1Char('/') + picture);
        if (!image.isNull())
            return image;
    }
    return Image();
}

Image GX3TextureUnit::packagedTexture() const
{
    // A picture the document brought along (a pasted one, say) lies in the
    // document's own resources folder under its reference.
    const GX3DataProvider2D* provider = dataProvider();
    // A unit without a provider, or whose document has no package folder, has nothing to look in,
    // and an absolute reference does not name a package resource.
    const QString package = provider ? provider->packageFolder() : QString();
    if (package.isEmpty() || QDir::isAbsolutePath(m_dataRef))
        return Image();
    // Most references name a library texture the package does not hold:
    // one look settles those before the containment check resolves links.
    const QString resources = QDir(package).filePath(QStringLiteral("Resources"));
    // cleanPath folds ".." as text and knows nothing of links, so passing this test proves nothing
    // about where the file lies. The path that gets read is the one resolveInside returns below.
    if (!QFileInfo(QDir::cleanPath(resources + QLatin1Char('/') + m_dataRef)).isFile())
        return Image();
    const Result<QString> inside =
        ApplicationFolders::resolveInside(resources, m_dataRef);
    if (!inside || !QFileInfo(*inside).isFile())
        return Image();
    // Shared: every layer of the document that names the file shows the
    // same pixels.
    Result<Image> image = GX3UnitPictures::sharedPicture(*inside);
    if (!image) {
        qCWarning(lcStyle2D).noquote() << "Texture not read:" << image.error();
        return Image();
    }
    // Not registered under its name: another document may bring another
    // picture of that name.
    return std::move(image).value();
}

// A null result is not remembered: while no picture can be had, each call searches again. Loading
// a fallback leaves m_dataRef as it is, so the reference may name something other than the picture
// shown.
Image GX3TextureUnit::texture()
{
    if (m_texture.isNull())
        m_texture = loadTexture();
    return m_texture;
}

// The comparison may load the current texture first. A picture without a name is taken every time
// and leaves the reference alone. The colour shift stays and is applied to the new picture's
// dominant colour, unlike in setDataRef.
void GX3TextureUnit::setTexture(const Image& texture)
{
    const Image current = this->texture();
    if (!texture.name().isEmpty() && !current.isNull() && texture.name() == current.name())
        return;
    m_texture = texture;
    m_colorizedImage = CIImage();
    m_appropriateColor = QColor();
    if (!texture.name().isEmpty()) {
        m_dataRef = texture.name();
        emit dataRefChanged();
    }
    setCacheInvalidate();
}

// Pixel counts are used only when the bitmap is the first representation; a drawing that merely
// carries a bitmap further on keeps its size in points. A 512 by 512 pixel bitmap thus counts as
// 512 by 512 whatever size in points it declares. The tiling and cover arithmetic both count in
// this unit.
QSizeF GX3TextureUnit::textureSize()
{
    const Image image = texture();
    if (image.isNull())
        return QSizeF();
    if (const auto& reps = image.representations(); !reps.empty())
        if (auto bitmap = image.firstBitmapRep(); bitmap && bitmap == reps.front())
            return QSizeF(bitmap->pixelsWide(), bitmap->pixelsHigh());
    return image.size();
}

QColor GX3TextureUnit::appropriateColorOfTexture()
{
    const Image image = texture();
    return image.isNull() ? QColor() : ImageAppropriateColor::appropriateColor(image);
}

// The dominant colour is counted once and kept in m_appropriateColor until the picture changes;
// the shift is added on each call, so moving the shift needs no new count.
QColor GX3TextureUnit::keyColor()
{
    if (texture().isNull())
        return QColor();
    if (!m_appropriateColor.isValid())
        m_appropriateColor = appropriateColorOfTexture();
    if (!m_colorsShift)
        return m_appropriateColor;
    const QColor base = m_appropriateColor.toHsv();
    // Each component is held in 0 to 1, hue included: a hue of 0.9 moved by 0.2 gives 1.0 and does
    // not wrap round to 0.1. Qt reports the hue of a grey as -1, which is why the hue is raised to
    // 0 before the shift is added.
    auto shifted = [](double value, double shift) { return std::clamp(value + shift, 0.0, 1.0); };
    return QColor::fromHsvF(float(shifted(std::max(0.0, double(base.hsvHueF())), m_colorsShift->x())),
                            float(shifted(base.hsvSaturationF(), m_colorsShift->y())),
                            float(shifted(base.valueF(), m_colorsShift->z())), 1.0f);
}

// Stores the distance from the dominant colour, not the colour, so the dominant colour must be
// known first. Without a texture nothing is stored, though the signal still goes out. The
// recoloured image need not be emptied here: imageAfterFilterForImage compares the shift it was
// made with.
void GX3TextureUnit::setKeyColor(const QColor& color)
{
    if (!texture().isNull()) {
        if (!m_appropriateColor.isValid())
            m_appropriateColor = appropriateColorOfTexture();
        m_colorsShift = ColorAdditions::colorDifference(m_appropriateColor, color);
    }
    emit keyColorChanged();
    setCacheInvalidate();
}

void GX3TextureUnit::setPostEffectData(const QByteArray& data)
{
    m_postEffectData = data;
    m_colorizedImage = CIImage();
    setCacheInvalidate();
}

// An empty path removes the composition. On failure the composition held before stays in place,
// since the data are replaced only after every check has passed.
Status GX3TextureUnit::setPostEffectPath(const QString& path)
{
    if (path.isEmpty()) {
        setPostEffectData(QByteArray());
        return success();
    }
    // Only the compositions folder, and never more than the limit.
    const QString folder = compositionsFolder();
    // Both kinds of path must end inside the folder: an absolute one is tested as given, a
    // relative one is resolved against it. The message quotes at most 256 characters of the path.
    const Result<QString> file = QDir::isAbsolutePath(path)
                                     ? (ApplicationFolders::isInside(folder, path)
                                            ? Result<QString>(path)
                                            : Result<QString>::failure(QStringLiteral("\"%1\" lies outside the compositions folder").arg(path.left(256))))
                                     : ApplicationFolders::resolveInside(folder, path);
    if (!file)
        return Status::failure(file.error());
    // The size is compared before the file is opened, so an oversized file is never read into
    // memory; one of exactly the limit is accepted.
    QFile composition(*file);
    if (!QFileInfo(*file).isFile() || composition.size() > maximumCompositionSize
        || !composition.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("The composition \"%1\" cannot be read.").arg(QFileInfo(*file).fileName()));
    setPostEffectData(composition.readAll());
    return success();
}

// Calling texture() makes sure a picture not yet loaded is part of the choice. The values are
// matched to the struct by position, so they must follow the order of its members.
GX3TextureUnit::Choice GX3TextureUnit::choice()
{
    return {texture(), m_dataRef, m_colorsShift, m_postEffectData};
}

// Writes the fields directly, because setDataRef would drop the picture and the shift, and
// setTexture would make the picture's name the reference. All fields are in place before the first
// signal, so slots see the whole choice and not a mixture.
void GX3TextureUnit::restoreChoice(const Choice& choice)
{
    const bool otherReference = choice.dataRef != m_dataRef;
    m_texture = choice.texture;
    m_dataRef = choice.dataRef;
    m_colorsShift = choice.colorsShift;
    m_postEffectData = choice.postEffectData;
    m_colorizedImage = CIImage();
    m_appropriateColor = QColor();
    if (otherReference)
        emit dataRefChanged();
    emit keyColorChanged();
    setCacheInvalidate();
}

// The cache is not keyed by the picture passed in: the argument must be the unit's own texture,
// and whatever replaces that texture must empty m_colorizedImage. The result starts at the origin
// and measures textureSize(), which the placements count on.
CIImage GX3TextureUnit::imageAfterFilterForImage(Image& texture)
{
    // With a composition in effect the texture shows as it is: the
    // composition is kept for the archive, never run.
    const bool plain = !m_postEffectData.isEmpty() && m_applyPostEffect;
    const CIVector shift = m_colorsShift.value_or(CIVector(0, 0, 0));
    // An image shown as it is can be reused whatever the shift, since no shift went into it. A
    // recoloured one needs a shift that is set and equal to the one it was made with; without a
    // shift the filter gets zeros and the image is built on each call.
    if (!m_colorizedImage.isEmpty() && m_colorizedPlain == plain && (plain || (m_colorsShift && m_colorizedShift == m_colorsShift)))
        return m_colorizedImage;
    CIImage source = ImageAdditions::ciImage(texture);
    const QRectF extent = source.extent();
    // Moving the corner to the origin first lets the scaling below keep it there, and lets the
    // tiles start at the origin that tileTransform assumes.
    source = source.imageByApplyingTransform(QTransform::fromTranslate(-extent.x(), -extent.y()));
    // A drawing (SVG, PDF) reaches the engine as a rendering larger than its
    // own size; the placement counts in the texture's size, so the rendering
    // is brought to it (the engine samples through both transforms at once).
    const QSizeF size = textureSize();
    // A rendering of 2000 by 1000 for a drawing of 200 by 100 is scaled by 0.1 each way. Extents
    // that already match skip the extra transform.
    if (usableTextureSize(size) && extent.width() > 0 && extent.height() > 0
        && (!qFuzzyCompare(extent.width(), size.width()) || !qFuzzyCompare(extent.height(), size.height())))
        source = source.imageByApplyingTransform(
            QTransform::fromScale(size.width() / extent.width(), size.height() / extent.height()));
    m_colorizedImage = plain ? source
                             : source.imageByApplyingFilter(GXKeyColorFilter::className,
                                                            {{GXKeyColorFilter::inputColorVectorKey,
                                                              QVariant::fromValue(shift)}});
    m_colorizedShift = m_colorsShift;
    m_colorizedPlain = plain;
    return m_colorizedImage;
}

// A texture of 200 by 100 over a target of 100 by 100 at the origin, with scale 0.5, gives a
// factor of 1 and an overhang of 100 in x. Phase 0 puts x at -50 (centred), phase 1 at 0 (left
// edges meet), phase -1 at -100 (right edges meet). Holding the phase within -1 to 1 is what keeps
// the target covered.
QRectF GX3TextureUnit::coverRect(const QSizeF& textureSize, const QRectF& target, double textureScale,
                                 const QPointF& phase)
{
    // The multiplier never falls below 1, or the texture would no longer cover. At 0.5 both
    // branches give 1, so there is no jump; a scale of 1 doubles the texture.
    const double m = textureScale < 0.5 ? 1.0 : 2.0 * textureScale;
    const double f = m * std::max(target.width() / textureSize.width(), target.height() / textureSize.height());
    const QSizeF size = textureSize * f;
    const QPointF clamped(std::clamp(phase.x(), -1.0, 1.0), std::clamp(phase.y(), -1.0, 1.0));
    const QPointF origin(target.x() + target.width() / 2.0 - size.width() / 2.0
                             + (size.width() - target.width()) * clamped.x() / 2.0,
                         target.y() + target.height() / 2.0 - size.height() / 2.0
                             + (size.height() - target.height()) * clamped.y() / 2.0);
    return QRectF(origin, size);
}

// Content, origin and centre come in points and the result maps texture units to pixels. The
// texture size must have been found usable by the caller. The first call after reading an old
// archive also rewrites m_textureScale.
std::optional<QTransform> GX3TextureUnit::tileTransform(const QSizeF& content, const QPointF& origin,
                                                        const QPointF& centre, double scale)
{
    const QSizeF size = textureSize();
    if (scaleFactorNeedsSetup()) {
        // Older archives stored the tile scale against the texture's
        // diagonal; converted once, against this content.
        const double factor = scaleFactor();
        // The archive does not hold the content size, hence the conversion at first use and not
        // while reading. With scale and factor 1, content of 300 by 400 (diagonal 500) and a
        // texture of 60 by 80 (diagonal 100), the new scale is 5.
        const double converted = m_textureScale / factor * std::hypot(content.width(), content.height())
                                 / std::hypot(size.width(), size.height());
        // A conversion that leaves the numbers keeps the scale read.
        if (factor != 0.0 && PropertyListValues::isFiniteAs<float>(converted))
            m_textureScale = converted;
        // Cleared even when the conversion was rejected, so a later call with other content does
        // not convert a second time.
        setScaleFactorNeedsSetup(false);
        emit textureScaleChanged();
    }
    const double product = m_textureScale * scaleFactor();
    if (!PropertyListValues::isFiniteAs<float>(product))
        return std::nullopt;
    // The check above has to come before the narrowing, because a double beyond the range of float
    // has no defined conversion.
    const double k = float(product);
    const double step = k * scale;
    if (!(step > 0.0) || !std::isfinite(step))
        return std::nullopt;
    // Scale first, then shift, then turn about the content's centre. As the turn comes last, the
    // phase moves the tiles along their own turned axes. The phase counts in thousands of texture
    // units and grows with the step: 0.01 at a step of 2 shifts by 20 pixels.
    const QTransform t = QTransform::fromScale(step, step)
                         * QTransform::fromTranslate(m_phase.x() * 1000.0 * step + origin.x() * scale,
                                                     m_phase.y() * 1000.0 * step + origin.y() * scale)
                         * textureRotationAbout(-m_textureAngle, centre * scale);
    // A step above zero can still be so small that the determinant counts as zero.
    if (!t.isInvertible())
        return std::nullopt;
    return t;
}

// Works in whole pixels, with the placement kept apart from the final cut by flatImage. An empty
// image means that there is nothing to lay: no usable texture size, an empty source or a placement
// that cannot be computed.
CIImage GX3TextureUnit::ciImageForRect(const QRectF& rect, double scale, const CIImage& flatImage, bool depthMap,
                                       bool)
{
    // The size is rounded up and the origin down: a rect at x 10.3 and 20.2 wide at scale 2 starts
    // at pixel 20 and is 41 wide.
    const QSizeF pixels(std::ceil(rect.width() * scale), std::ceil(rect.height() * scale));
    const QPointF origin(std::floor(rect.x() * scale), std::floor(rect.y() * scale));
    const QSizeF gap = dataProvider() ? dataProvider()->gapSizeForSize(pixels) : QSizeF(0, 0);
    // The gap is added on every side. Tiles, stretched pictures and the depth map fill this larger
    // rectangle, while a covering texture is measured against the content without the gap.
    const QRectF work = QRectF(origin, pixels).adjusted(-gap.width(), -gap.height(), gap.width(), gap.height());

    const QSizeF size = textureSize();
    if (!usableTextureSize(size)) {
        qCWarning(lcStyle2D).noquote() << QStringLiteral("[%1 %2]").arg(QString::fromLatin1(metaObject()->className()),
                                                                        QStringLiteral("ciImageForRect"));
        qCWarning(lcStyle2D).noquote() << "zero size";
        return CIImage();
    }
    // A depth map is opaque black wherever the content is, however the
    // texture lies.
    if (depthMap)
        return CIImage::imageWithColor(CIColor(0, 0, 0, 1))
            .imageByCroppingToRect(work)
            .imageByApplyingFilter(QStringLiteral("CISourceInCompositing"),
                                   {{kCIInputBackgroundImageKey, QVariant::fromValue(flatImage)}});
    Image picture = texture();
    const CIImage source = imageAfterFilterForImage(picture);
    if (source.isEmpty())
        return CIImage();

    CIImage placed;
    if (m_type == TypeTile) {
        // Passed in points, not in the rounded pixels above, because tileTransform multiplies by
        // the scale itself.
        const std::optional<QTransform> tiling = tileTransform(rect.size(), rect.topLeft(), rect.center(), scale);
        if (!tiling)
            return CIImage();
        // CIAffineTile gives an image without end, so it has to be cropped before it is composed.
        placed = source.imageByApplyingFilter(QStringLiteral("CIAffineTile"), {{kCIInputTransformKey, *tiling}})
                     .imageByCroppingToRect(work);
    } else {
        const QRectF target =
            m_type == TypeCover ? coverRect(size, QRectF(origin, pixels), m_textureScale, m_phase) : work;
        const QRectF from = source.extent();
        if (!usableTextureSize(from.size()) || !usableTextureSize(target.size()))
            return CIImage();
        placed = source.imageByApplyingTransform(
            QTransform::fromTranslate(-from.x(), -from.y())
            * QTransform::fromScale(target.width() / from.width(), target.height() / from.height())
            * QTransform::fromTranslate(target.x(), target.y()));
    }
    // Source-in multiplies the texture by the alpha of flatImage, so soft edges of the content
    // stay soft.
    return placed.imageByApplyingFilter(QStringLiteral("CISourceInCompositing"),
                                        {{kCIInputBackgroundImageKey, QVariant::fromValue(flatImage)}});
}

// Content given as an outline is clipped before the texture is painted; content given as a picture
// is cut out afterwards by its silhouette. Each way out after save() must pass through restore().
void GX3TextureUnit::draw(QPainter& painter, const QRectF& rect, float scale, const QRectF&)
{
    const QSizeF size = textureSize();
    if (!usableTextureSize(size) || !dataProvider()) {
        if (!usableTextureSize(size))
            qCWarning(lcStyle2D).noquote() << QStringLiteral("[%1 draw] zero size").arg(QString::fromLatin1(metaObject()->className()));
        return;
    }
    GX3DataProvider2D* provider = dataProvider();
    painter.save();
    QRectF area = rect;
    if (provider->isImageProvider()) {
        const QSizeF gap = provider->gapSizeForSize(rect.size());
        area = rect.adjusted(-gap.width(), -gap.height(), gap.width(), gap.height());
    } else {
        const std::optional<BezierPath> outline = provider->bezierPathForSize(rect.size());
        if (!outline || outline->isEmpty()) {
            painter.restore();
            return;
        }
        // The outline is made for a size alone and starts at zero, hence the move to the rect's
        // corner. Intersecting keeps a clip the caller has already set.
        painter.setClipPath(outline->toQPainterPath().translated(rect.topLeft()), Qt::IntersectClip);
    }
    Image picture = texture();
    const CIImage source = imageAfterFilterForImage(picture);
    CIImage image;
    QRectF target = area;
    const double v = double(scale);
    if (m_type == TypeTile) {
        const std::optional<QTransform> tiling =
            tileTransform(area.size(), rect.topLeft(), QPointF(rect.x() + area.width() / 2.0, rect.y() + area.height() / 2.0), v);
        // Tiles are made in pixels, points times v, and drawn back into a target in points, so
        // they keep the output's resolution. Without a transform the image stays empty and no
        // texture is painted.
        if (tiling)
            image = source.imageByApplyingFilter(QStringLiteral("CIAffineTile"), {{kCIInputTransformKey, *tiling}})
                        .imageByCroppingToRect(QRectF(area.topLeft() * v,
                                                      QSizeF(std::ceil(area.width() * v), std::ceil(area.height() * v))));
    } else {
        // The target may reach beyond the area here; the clip or the silhouette removes the
        // overhang.
        if (m_type == TypeCover)
            target = coverRect(size, area, m_textureScale, m_phase);
        image = source;
    }
    if (!image.isEmpty() && provider->isPostEffect()) {
        // The effects reach beyond the content: the texture runs on past its
        // edges over their margin.
        const QSizeF gap = provider->gapSizeForSize(area.size());
        const QRectF extent = image.extent();
        // The gap is in points and the extent in image units, so the growth is carried over as a
        // ratio: an area 100 wide with a gap of 10 gives 1.2, and an extent of 500 becomes 600
        // about the same centre. Clamping repeats the edge pixels without end, hence the crop. An
        // area of zero width or height gives a ratio that is not finite and skips the step.
        const double fx = (area.width() + 2.0 * gap.width()) / area.width();
        const double fy = (area.height() + 2.0 * gap.height()) / area.height();
        if (std::isfinite(fx) && std::isfinite(fy)) {
            const QSizeF grown(extent.width() * fx, extent.height() * fy);
            image = image.imageByClampingToExtent().imageByCroppingToRect(
                QRectF(extent.center() - QPointF(grown.width() / 2.0, grown.height() / 2.0), grown));
        }
    }
    if (!image.isEmpty() && usableTextureSize(target.size())) {
        const QRectF extent = image.extent();
        const QImage pixels = CIContext().createImage(image, extent);
        Image::imageWithQImage(pixels).drawInRect(painter, target, QRectF(), QPainter::CompositionMode_SourceOver, 1.0,
                                                  false);
    }
    if (provider->isImageProvider()) {
        // The picture's coverage keeps the drawing.
        const Image silhouette = provider->imageForSize(rect.size(), v, scaleFactor());
        // DestinationIn scales what is already painted in the target by the silhouette's alpha, so
        // it has to follow the texture. A null silhouette leaves the fill uncut.
        if (!silhouette.isNull())
            silhouette.drawInRect(painter, target, QRectF(), QPainter::CompositionMode_DestinationIn, 1.0, false);
    }
    painter.restore();
}

// The reference, the shift and the composition are written only when present. The key colour
// itself is not stored, as it follows from the picture and the shift.
QVariantMap GX3TextureUnit::serialize() const
{
    QVariantMap dict = GX3Unit2D::serialize();
    // An absolute path is reduced to its file name, so the archive carries no folder of this
    // machine.
    if (!m_dataRef.isEmpty())
        dict.insert(key_dataRef, QDir::isAbsolutePath(m_dataRef) ? QFileInfo(m_dataRef).fileName() : m_dataRef);
    if (m_colorsShift)
        dict.insert(key_colorShift, m_colorsShift->stringRepresentation());
    // Written unsigned through 32 bits: -1 becomes 4294967295, which the narrowing to qint32 in
    // deserialize turns back into -1.
    dict.insert(key_type, qulonglong(quint32(m_type)));
    dict.insert(key_scale, m_textureScale);
    dict.insert(key_angle, m_textureAngle);
    dict.insert(key_phase, GeometryStrings::stringFromPoint(m_phase));
    if (!m_postEffectData.isEmpty())
        dict.insert(key_composition, m_postEffectData);
    dict.insert(key_applyEffect, m_applyPostEffect);
    return dict;
}

// The checks on this unit's keys come before any of its own fields is written, so an archive
// refused by them leaves those fields as they were.
bool GX3TextureUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    if (hasUnreadableNumber(dict, {key_type, key_scale, key_angle, key_applyEffect})
        || hasUnreadableString(dict, {key_dataRef, key_phase, key_colorShift}))
        return false;
    // toByteArray would quietly convert other types, such as a string, so the stored type itself
    // is tested.
    if (dict.contains(key_composition) && dict.value(key_composition).typeId() != QMetaType::QByteArray)
        return refuseArchive(key_composition);
    // The tile scale those builds fold with the factor must stay a number
    // once stored (and written back) in single precision.
    if (buildVersion >= 690 && buildVersion <= 691 && archivedScaleFactor(dict) > 0.0
        && !PropertyListValues::isFiniteAs<float>(dict.value(key_scale).toDouble() * archivedScaleFactor(dict)))
        return refuseArchive(key_scale);
    if (!GX3Unit2D::deserialize(dict, buildVersion))
        return false;
    if (dict.contains(key_dataRef)) {
        // The path needs at least three parts to be shortened: "/a/b/c.png" becomes "c.png", while
        // "/b/c.png" stays.
        QString dataRef = dict.value(key_dataRef).toString();
        // Early builds stored the full path of a texture.
        if (buildVersion < 602 && dataRef.startsWith(QLatin1Char('/'))
            && dataRef.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() >= 3)
            dataRef = QFileInfo(dataRef).fileName();
        m_dataRef = dataRef;
        m_texture = Image();
        m_appropriateColor = QColor();
    }
    // A missing type reads as 0 and so becomes cover, not the tiling a new unit starts with.
    m_type = qint32(dict.value(key_type).toLongLong());
    if (m_type == 0 || m_type == 2)
        m_type = TypeCover;
    // For a covering texture 0.5 is the neutral scale: coverRect turns it into a multiplier of 1,
    // an exact cover. Archives up to build 690 get it for cover whatever they stored.
    m_textureScale = dict.contains(key_scale) ? dict.value(key_scale).toDouble() : 0.5;
    if (buildVersion <= 690 && m_type == TypeCover)
        m_textureScale = 0.5;
    // Only marked here; tileTransform converts the scale once it knows the content's size.
    if (buildVersion < 690 && m_type == TypeTile)
        setScaleFactorNeedsSetup(true);
    // tileTransform uses the product of scale and factor, so folding them keeps the tiles' size:
    // scale 0.5 with factor 2 becomes scale 1 with factor 1.
    if (buildVersion >= 690 && buildVersion <= 691 && m_type == TypeTile && scaleFactor() > 0.0) {
        m_textureScale *= scaleFactor();
        GX3Unit2D::setScaleFactor(1.0);
    }
    m_textureAngle = dict.value(key_angle).toDouble();
    if (m_textureAngle == 0.0)
        m_textureAngle = 0.0; // no negative zero
    m_phase = dict.contains(key_phase) ? GeometryStrings::pointFromString(dict.value(key_phase).toString())
                                       : QPointF(0.0, 0.0);
    m_colorizedImage = CIImage();
    // Older archives hold the key colour itself. setKeyColor turns it into a shift, which loads
    // the texture and counts its colours, so the reference has to be set before this point. Newer
    // archives give the shift directly and need no picture here.
    if (buildVersion < 700) {
        if (dict.contains(key_keyColor))
            setKeyColor(ColorAdditions::colorWithArchive(dict.value(key_keyColor)));
    } else if (dict.contains(key_colorShift)) {
        m_colorsShift = CIVector::vectorWithString(dict.value(key_colorShift).toString());
    }
    if (dict.contains(key_composition))
        m_postEffectData = dict.value(key_composition).toByteArray();
    if (dict.contains(key_applyEffect))
        m_applyPostEffect = dict.value(key_applyEffect).toBool();
    setCacheInvalidateNoKVO();
    // The fields above were mostly written without their setters, so each property is announced
    // here, once all values are in place and agree with one another.
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors())
        descriptor.announce(this);
    emit keyColorChanged();
    return true;
}
