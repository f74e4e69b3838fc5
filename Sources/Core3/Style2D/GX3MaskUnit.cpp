/*
 * Turns a referenced picture into a mask, either as a Core Image image laid out for a rectangle or
 * as an Ogre texture for a viewport. The 2D path loads the picture, places it by fit, stretch or
 * tiling, then applies inversion, brightness, contrast, opacity, blur and the optional conversion
 * to alpha. The loaded picture is kept until the reference changes or an archive is read. The
 * finished mask is dropped when the cache turns invalid or another size is asked for. The 3D path
 * applies just inversion, brightness and contrast to the pixels and hands scale, phase and angle
 * to the viewport.
 */
#include "Sources/Core3/Style2D/GX3MaskUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/CoreImage/CIVector.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Style2D/GX3UnitPictures.h"
#include "Sources/Core3/Style3D/GX3MaskTexture3D.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QLoggingCategory>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Turns by `degrees` (counter-clockwise, y up) about `centre`.
QTransform rotationAbout(double degrees, const QPointF& centre)
{
    // QTransform products apply the left factor first: the centre moves to the origin, the turn
    // happens there, and the centre moves back.
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform().rotate(degrees)
           * QTransform::fromTranslate(centre.x(), centre.y());
}

bool usableSize(double width, double height)
{
    // The comparisons also reject NaN, which is not greater than 0.
    return width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height);
}

} // namespace

GX3MaskUnit::GX3MaskUnit(QObject* parent) : GX3Unit2D(parent)
{
    // The finished mask follows every change of the unit, whoever makes it.
    connect(this, &GX3Unit::cacheValidChanged, this, [this](bool valid) {
        if (!valid)
            m_result = CIImage();
    });
    resetToDefaults();
}

GX3MaskUnit::~GX3MaskUnit() = default;

// Works through the setters, so it needs the constructor's connection to be in place first. The
// picture reference, the texture angle and the mask's on flag keep their values.
void GX3MaskUnit::resetToDefaults()
{
    setIsInverse(false);
    setTextureScale(0.5);
    setType(TypeTile);
    setPhase(QPointF(0.0, 0.0));
    // Brightness 0 and contrast 1 are the neutral values of CIColorControls, so a fresh unit shows
    // the picture's own tones.
    setBrightness(0.0);
    setContrast(1.0);
    setOpacity(1.0);
    setBlur(0.0);
}

void GX3MaskUnit::setDataRef(const QString& dataRef)
{
    if (dataRef == m_dataRef)
        return;
    m_dataRef = dataRef;
    // The loaded picture belongs to the old reference; emptying it makes the next loadedPicture()
    // read the new one.
    m_picture = CIImage();
    emit dataRefChanged();
    setCacheInvalidate();
}

void GX3MaskUnit::setPhaseX(double x)
{
    if (x == m_phaseX)
        return;
    m_phaseX = x;
    emit phaseXChanged();
    emit phaseChanged();
    setCacheInvalidate();
}

void GX3MaskUnit::setPhaseY(double y)
{
    if (y == m_phaseY)
        return;
    m_phaseY = y;
    emit phaseYChanged();
    emit phaseChanged();
    setCacheInvalidate();
}

// When both coordinates change, phaseChanged arrives twice, first with the new x beside the old y.
void GX3MaskUnit::setPhase(const QPointF& phase)
{
    setPhaseX(phase.x());
    setPhaseY(phase.y());
}

Result<QString> GX3MaskUnit::picturePath() const
{
    return GX3UnitPictures::resolve(m_dataRef,
                                    {GXWorkspace::texturesFolder(), GXWorkspace::getSandboxResourcesPath()});
}

// Loads on first use and keeps the result. A failure is not remembered, so the next call tries
// again and logs again.
CIImage GX3MaskUnit::loadedPicture()
{
    if (!m_picture.isEmpty())
        return m_picture;
    Result<QString> path = picturePath();
    // A path that fails to resolve passes its error on, so the warning below names whichever step
    // failed.
    Result<CIImage> picture = path ? GX3UnitPictures::loadImage(*path) : Result<CIImage>::failure(path.error());
    if (!picture) {
        qCWarning(lcStyle2D).noquote() << QStringLiteral("Texture not found: %1 (%2)").arg(m_dataRef.left(256),
                                                                                            picture.error());
        return CIImage();
    }
    // Placed at the origin: the layouts below measure from there.
    const QRectF extent = picture->extent();
    m_picture = picture->imageByApplyingTransform(QTransform::fromTranslate(-extent.x(), -extent.y()));
    return m_picture;
}

// Maps the scale's position k between 0.01915 and 2.41 to a zoom. The lower half stays at 1, so
// the picture never gets smaller than the content: 0.5 gives k ≈ 0.2 and zoom 1, 2.41 gives k = 1
// and zoom 2. Both branches meet at 1 for k = 0.5, so there is no jump.
double GX3MaskUnit::fitZoom(double textureScale)
{
    const double k = (textureScale - 0.01915) / (2.41 - 0.01915);
    return k < 0.5 ? 1.0 : 2.0 * k;
}

QTransform GX3MaskUnit::fitTransform(const QSizeF& picture, const QSizeF& content, const QSizeF& output,
                                     double textureScale, const QPointF& phase)
{
    // The larger ratio makes the picture cover the content on both axes, with the excess
    // overflowing on one of them.
    const double f =
        fitZoom(textureScale) * std::max(content.width() / picture.width(), content.height() / picture.height());
    const QSizeF scaled = picture * f;
    const QPointF overflow(scaled.width() - content.width(), scaled.height() - content.height());
    // A phase of ±1000 is the full pan; larger values stop there, so panning can't pull the
    // picture's edge inside the content.
    const QPointF pan(std::clamp(phase.x() / 1000.0, -1.0, 1.0), std::clamp(phase.y() / 1000.0, -1.0, 1.0));
    // Centres the picture in the output, then shifts it by up to half the overflow. A 200×100
    // picture over 100×100 content and output at zoom 1 overflows by 100 in x; phase 0 shifts it
    // by −50, phase 500 by −25, and phase 1000 by 0, with its left edge flush.
    return QTransform::fromScale(f, f)
           * QTransform::fromTranslate((output.width() - scaled.width()) / 2.0 + overflow.x() * pan.x() / 2.0,
                                       (output.height() - scaled.height()) / 2.0 + overflow.y() * pan.y() / 2.0);
}

// Lays the picture out before any tone change. The cache is marked valid only when a layout is
// reached; the early returns give an empty image and leave the flag alone.
CIImage GX3MaskUnit::plainMaskImageForRect(const QRectF& rect, float scale)
{
    const CIImage picture = loadedPicture();
    if (picture.isEmpty())
        return CIImage();
    m_cacheScale = scale;
    m_cacheRect = rect;

    const double s = scale;
    const QSizeF output(rect.width() * s, rect.height() * s);
    // The rectangle's origin serves as a margin on both sides: x = 10 with width 120 leaves
    // content 100 wide, while the output keeps all 120.
    const QSizeF content(float(rect.width() - 2.0 * rect.x()), float(rect.height() - 2.0 * rect.y()));
    const QSizeF pixels(content.width() * s, content.height() * s);
    const QSizeF pictureSize = picture.extent().size();
    if (!usableSize(output.width(), output.height()) || !usableSize(pictureSize.width(), pictureSize.height()))
        return CIImage();

    CIImage laidOut;
    if (m_type == TypeFit || m_type == TypeStretch) {
        QTransform placement;
        if (m_type == TypeFit) {
            placement = fitTransform(pictureSize, pixels, output, m_textureScale, phase());
        } else {
            // Stretching scales the axes independently, so the picture's proportions give way to
            // the content's.
            const double fx = pixels.width() / pictureSize.width();
            const double fy = pixels.height() / pictureSize.height();
            placement = QTransform::fromScale(fx, fy)
                        * QTransform::fromTranslate((output.width() - pictureSize.width() * fx) / 2.0,
                                                    (output.height() - pictureSize.height() * fy) / 2.0);
        }
        // Stretching to content of zero width or height gives a scale of 0, which has no inverse.
        if (!placement.isInvertible())
            return CIImage();
        // Opaque black fills the margins around the picture, and CIMaskToAlpha later makes black
        // transparent. The colour image has no bounds, hence the crop.
        laidOut = picture.imageByApplyingTransform(placement)
                      .imageByCompositingOverImage(CIImage::imageWithColor(CIColor(0, 0, 0, 1)))
                      .imageByCroppingToRect(QRectF(QPointF(0, 0), output));
    } else {
        if (scaleFactorNeedsSetup()) {
            // Older archives stored the tile scale against the picture's
            // diagonal; converted once, against this content.
            const double factor = scaleFactor();
            const double diagonal = std::hypot(pictureSize.width(), pictureSize.height());
            // Dividing by the factor cancels the multiplication below. Scale 0.5, factor 2,
            // content 300×400 (diagonal 500) and picture 600×800 (diagonal 1000) give 0.125, and a
            // tile scale of 0.25 after the factor.
            const double converted = m_textureScale / factor * std::hypot(content.width(), content.height()) / diagonal;
            // A conversion that leaves the numbers keeps the scale read.
            if (factor != 0.0 && PropertyListValues::isFiniteAs<float>(converted))
                m_textureScale = converted;
            // Cleared even when the conversion was rejected, and before the signal, so a listener
            // that asks for the mask again doesn't convert twice.
            setScaleFactorNeedsSetup(false);
            emit textureScaleChanged();
        }
        const double product = m_textureScale * scaleFactor();
        // Checked before the cast, since converting a double beyond float's range is undefined.
        if (!PropertyListValues::isFiniteAs<float>(product))
            return CIImage();
        const double z = float(product);
        const double step = z * s;
        // A scale of 0 (an archive without one) tiles nothing.
        if (!(step > 0.0) || !std::isfinite(step))
            return CIImage();
        // The phase counts in picture pixels: 10 at a step of 0.5 moves the tiles by 5 output
        // pixels. The turn comes last, about the output's centre, so the phase shift turns with
        // the tiles.
        const QTransform tiling =
            QTransform::fromScale(step, step)
            * QTransform::fromTranslate(m_phaseX * step + rect.x() * s, m_phaseY * step + rect.y() * s)
            * rotationAbout(-m_textureAngle, QPointF(output.width() / 2.0, output.height() / 2.0));
        if (!tiling.isInvertible())
            return CIImage();
        const double screen = 1.0; // the effective screen scale
        // CIAffineTile repeats without end; the crop gives the mask its finite size.
        laidOut = picture.imageByApplyingFilter(QStringLiteral("CIAffineTile"), {{kCIInputTransformKey, tiling}})
                      .imageByCroppingToRect(QRectF(0, 0, output.width() * screen, output.height() * screen));
    }
    setCacheValid(true);
    return laidOut;
}

// Returns the kept mask if its size still fits, otherwise builds one from plainMaskImageForRect().
// The order of the filters matters: brightness and contrast act on the inverted picture, and the
// alpha is taken from the dimmed and blurred result.
CIImage GX3MaskUnit::maskImageForRect(const QRectF& rect, float scale, bool maskToAlpha)
{
    if (!m_result.isEmpty()) {
        const QSizeF kept = m_result.extent().size();
        // Up to one pixel of difference is tolerated: 50.2 points at scale 2 ask for 100.4 pixels,
        // and a kept width of 101 still serves.
        if (std::abs(rect.width() * scale - kept.width()) <= 1.0
            && std::abs(rect.height() * scale - kept.height()) <= 1.0)
            return m_result;
        m_result = CIImage();
    }
    CIImage mask = plainMaskImageForRect(rect, scale);
    if (mask.isEmpty())
        return mask;
    // Every filter is made for this call only: masks of different styles
    // may be built on different threads at once.
    if (m_isInverse)
        mask = mask.imageByApplyingFilter(QStringLiteral("CIColorInvert"));
    mask = mask.imageByApplyingFilter(QStringLiteral("CIColorControls"),
                                      {{kCIInputBrightnessKey, double(float(m_brightness))},
                                       {kCIInputContrastKey, double(float(m_contrast))}});
    if (m_opacity < 1.0) {
        // Multiplying by a grey of the opacity's value dims the mask: at 0.5 white becomes 0.5,
        // which the alpha conversion turns into partial coverage.
        const CIImage dim = CIImage::imageWithColor(CIColor(m_opacity, m_opacity, m_opacity, 1.0));
        mask = mask.imageByApplyingFilter(QStringLiteral("CIMultiplyCompositing"),
                                          {{kCIInputBackgroundImageKey, QVariant::fromValue(dim)}});
        // The grey image is unbounded, so the product is cut back to the output.
        mask = mask.imageByCroppingToRect(QRectF(QPointF(0, 0), QSizeF(rect.width() * scale, rect.height() * scale)));
    }
    if (m_blur > 0.0) {
        const QRectF before = mask.extent();
        // The radius is in output pixels: a blur of 3 with factor 1 at scale 2 gives 6. Blurring
        // widens the extent, and the crop restores the size that the reuse test above compares.
        mask = mask.imageByApplyingFilter(QStringLiteral("CIGaussianBlur"),
                                          {{kCIInputRadiusKey, double(float(scale * m_blur * scaleFactor()))}})
                   .imageByCroppingToRect(before);
    }
    if (maskToAlpha)
        mask = mask.imageByApplyingFilter(QStringLiteral("CIMaskToAlpha"));
    m_result = hdrGrayScaleRendered(mask);
    return m_result;
}

// Reuses the existing texture while the cache is valid; otherwise the whole picture is toned and
// uploaded without any layout, opacity or blur.
Ogre::TexturePtr GX3MaskUnit::ogreTexture()
{
    if (!m_texture3D)
        m_texture3D = std::make_unique<GX3MaskTexture3D>();
    if (m_texture3D->texture() && cacheValid())
        return m_texture3D->texture();
    CIImage picture = loadedPicture();
    QImage pixels;
    if (!picture.isEmpty()) {
        if (m_isInverse)
            picture = picture.imageByApplyingFilter(QStringLiteral("CIColorInvert"));
        picture = picture.imageByApplyingFilter(QStringLiteral("CIColorControls"),
                                                {{kCIInputBrightnessKey, double(float(m_brightness))},
                                                 {kCIInputContrastKey, double(float(m_contrast))}});
        pixels = qImageFromCIImage(picture);
    }
    // Without a picture, a null QImage is passed on here.
    Ogre::TexturePtr texture = m_texture3D->update(pixels);
    setCacheValid(true);
    return texture;
}

void GX3MaskUnit::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene)
{
    beginUpdateViewport(viewport, scene, 1.0);
}

void GX3MaskUnit::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager*, double)
{
    // The texture is requested only while the mask is on, so a switched-off mask loads no picture.
    GX3MaskTexture3D::beginUpdateViewport(viewport, m_isMask, m_isMask ? ogreTexture() : Ogre::TexturePtr(),
                                          m_textureScale, phase(), m_textureAngle);
}

QVariantMap GX3MaskUnit::serialize() const
{
    QVariantMap dict = GX3Unit2D::serialize();
    dict.insert(key_isMask, m_isMask);
    // An absent key reads back as an empty reference, so leaving it out loses nothing.
    if (!m_dataRef.isEmpty())
        dict.insert(key_dataRef, m_dataRef);
    dict.insert(key_scale, PropertyListValues::singlePrecisionWhereExact(m_textureScale));
    dict.insert(key_angle, PropertyListValues::singlePrecisionWhereExact(m_textureAngle));
    dict.insert(key_offset, GeometryStrings::stringFromPoint(phase()));
    dict.insert(key_brightness, PropertyListValues::singlePrecisionWhereExact(m_brightness));
    dict.insert(key_contrast, PropertyListValues::singlePrecisionWhereExact(m_contrast));
    dict.insert(key_isInverse, m_isInverse);
    // Going through quint32 keeps a negative type within 32 bits: −1 is written as 4294967295 and
    // narrows back to −1 on reading.
    dict.insert(key_type, qulonglong(quint32(m_type)));
    return dict;
}

bool GX3MaskUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    // Refused before anything changes.
    if (hasUnreadableNumber(dict, {key_isMask, key_scale, key_angle, key_brightness, key_contrast, key_isInverse,
                                   key_type})
        || hasUnreadableString(dict, {key_dataRef, key_offset}))
        return false;
    // The scale those builds fold with the factor must stay a number too.
    if (buildVersion >= 690.0 && buildVersion <= 691.0 && archivedScaleFactor(dict) > 0.0
        && !PropertyListValues::isFiniteAs<float>(dict.value(key_scale).toDouble() * archivedScaleFactor(dict)))
        return refuseArchive(key_scale);
    // The base goes first because the scale corrections below need the factor it reads.
    if (!GX3Unit2D::deserialize(dict, buildVersion))
        return false;
    // Stored straight: reading is no edit.
    m_isMask = dict.value(key_isMask).toBool();
    m_dataRef = dict.value(key_dataRef).toString();
    m_textureScale = dict.value(key_scale).toDouble();
    m_textureAngle = dict.value(key_angle).toDouble();
    // Missing numbers read as 0, but a missing offset or type leaves the current value in place.
    if (dict.contains(key_offset)) {
        const QPointF offset = GeometryStrings::pointFromString(dict.value(key_offset).toString());
        m_phaseX = offset.x();
        m_phaseY = offset.y();
    }
    m_brightness = dict.value(key_brightness).toDouble();
    m_contrast = dict.value(key_contrast).toDouble();
    m_isInverse = dict.value(key_isInverse).toBool();
    if (dict.contains(key_type))
        m_type = qint32(dict.value(key_type).toLongLong());

    // The conversion needs the content's and the picture's size, so it waits for the first tiled
    // layout.
    if (buildVersion < 690.0)
        setScaleFactorNeedsSetup(true);
    const double factor = scaleFactor();
    if (buildVersion >= 690.0 && buildVersion <= 691.0 && factor > 0.0) {
        // Moves the factor into the scale without changing their product: 0.5 with factor 2
        // becomes 1.0 with factor 1.
        m_textureScale *= factor;
        GX3Unit2D::setScaleFactor(1.0);
    }
    // Both images go before the announcements, so a listener that asks for the mask at once gets
    // one built from the new values.
    m_picture = CIImage();
    m_result = CIImage();
    setCacheInvalidateNoKVO();
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors())
        descriptor.announce(this);
    emit phaseChanged();
    return true;
}
