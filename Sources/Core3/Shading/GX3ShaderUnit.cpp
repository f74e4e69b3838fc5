/*
 * Shades a flat silhouette as a raised surface. draw() paints the provider's shape white into a
 * bitmap, cuts it with the mask if there is one and turns it into a height field. shadedImage()
 * then combines that field with the material, its hue turn and the relief, and the result goes to
 * the painter. Silhouette and height field are kept between screen draws. A new radius, angle,
 * shape, mask or material invalidates the unit, and the material and the relief unit pass their
 * own invalidation up. deserialize() writes most fields directly, so it clears the height field
 * and announces the properties itself at the end.
 */
#include "Sources/Core3/Shading/GX3ShaderUnit.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/FileWriting.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style2D/GX3UnitPictures.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXShadingFilter.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// `path` without `prefix` and the separator after it, when it starts so.
QString cutPrefix(const QString& path, const QString& prefix)
{
    if (prefix.isEmpty() || !path.startsWith(prefix))
        return path;
    // The extra 1 drops the separator, so the prefix must come without one at its end:
    // "/data/a/b.xml" cut by "/data" gives "a/b.xml".
    return path.mid(prefix.size() + 1);
}

} // namespace

GX3ShaderUnit::GX3ShaderUnit(QObject* parent)
    : GX3Unit2D(parent),
      m_heightFieldFilter(CIFilter::filterWithName(QStringLiteral("CIHeightFieldFromMask"))),
      m_hueFilter(CIFilter::filterWithName(QStringLiteral("CIHueAdjust")))
{
    m_reliefMaskUnit->setDataRef(reliefDataRef);
    // Only a loss of validity is passed on. The relief unit finishing its own cache changes
    // nothing in this unit's picture.
    connect(m_reliefMaskUnit.get(), &GX3Unit::cacheValidChanged, this, [this](bool valid) {
        if (!valid)
            setCacheInvalidate();
    });
}

GX3ShaderUnit::~GX3ShaderUnit() = default;

void GX3ShaderUnit::setShader(std::unique_ptr<GX3Shader> shader)
{
    // The old material is destroyed by the move below; it is disconnected first so that nothing it
    // still emits reaches this unit.
    if (m_shader)
        m_shader->disconnect(this);
    m_shader = std::move(shader);
    // A new material shows the profile the unit shows.
    if (m_shader)
        m_shader->setShaderShape(m_shaderShape);
    // Connected after the shape is set, so a signal from that setter does not arrive here; the
    // invalidation at the end covers it. The handler must ignore true, because shaderImage() emits
    // it while this unit is being drawn, and reacting would make each fresh drawing stale at once.
    if (m_shader)
        connect(m_shader.get(), &GX3Shader::cacheValidChanged, this, [this](bool valid) {
            if (!valid)
                setCacheInvalidate();
        });
    emit shaderChanged();
    setCacheInvalidate();
}

QString GX3ShaderUnit::pathToShaderFile() const
{
    return m_shader ? m_shader->path() : QString();
}

void GX3ShaderUnit::setPathToShaderFile(const QString& path)
{
    // Makes a new material even for an unchanged path. Only the shape is carried over to it, by
    // setShader(); its other parameters start from their defaults.
    setShader(GX3Shader::shaderWithPath(path));
}

void GX3ShaderUnit::setRadiusHFFM(double radius)
{
    if (radius == m_radiusHFFM)
        return;
    m_radiusHFFM = radius;
    // The height field is built with this radius. Emptying it makes draw() build a new one even
    // when the cached rectangle and scale still fit.
    m_heightField = CIImage();
    emit radiusHFFMChanged();
    setCacheInvalidate();
}

void GX3ShaderUnit::setRotate(double degrees)
{
    // Keeps the sign and drops whole turns: 450 becomes 90, 360 becomes 0 and -90 stays -90. The
    // comparison uses the reduced value, so adding a full turn is no change.
    const double turn = std::fmod(degrees, 360.0);
    if (turn == m_rotate)
        return;
    m_rotate = turn;
    emit rotateChanged();
    setCacheInvalidate();
}

void GX3ShaderUnit::setAngleHue(double radians)
{
    // NaN is a value too: it goes through the hue filter.
    if (radians == m_angleHue || (std::isnan(radians) && std::isnan(m_angleHue)))
        return;
    m_angleHue = radians;
    emit angleHueChanged();
    setCacheInvalidate();
}

void GX3ShaderUnit::setShaderShape(qint32 shape)
{
    if (shape == m_shaderShape)
        return;
    m_shaderShape = shape;
    // The member is stored first, so whoever reacts to the material's signal already reads the new
    // shape. The invalidation at the end is still needed for a unit without a material.
    if (m_shader)
        m_shader->setShaderShape(shape);
    emit shaderShapeChanged();
    setCacheInvalidate();
}

void GX3ShaderUnit::assignMaskUnit(std::shared_ptr<GX3MaskUnit> maskUnit)
{
    if (maskUnit == m_maskUnit)
        return;
    m_maskUnit = std::move(maskUnit);
    setCacheInvalidateNoKVO();
}

void GX3ShaderUnit::setScaleFactor(double factor)
{
    GX3Unit2D::setScaleFactor(factor);
    // The relief mask is rendered for the same canvas as the shape, so its factor has to follow
    // the unit's.
    m_reliefMaskUnit->setScaleFactor(factor);
}

double GX3ShaderUnit::filterAngle(double degrees)
{
    // Degrees to radians, narrowed to float first and with pi cut to 3.14159: 90 gives 1.570795,
    // slightly less than a true quarter turn.
    return double(float(degrees)) / 180.0 * 3.14159;
}

CIFilter& GX3ShaderUnit::shadingFilter()
{
    // Made on first use and then kept. shadedImage() therefore resets it with setDefaults() before
    // each use, so that no input of an earlier drawing remains.
    if (!m_shadingFilter)
        m_shadingFilter = std::make_shared<GXShadingFilter>();
    return *m_shadingFilter;
}

// The last stage, shared by draw() and ciImageForRect(). The height field must already be at the
// pixel scale given here, since the depth is multiplied by that scale.
CIImage GX3ShaderUnit::shadedImage(const CIImage& heightField, const QRectF& rect, double scale, bool depthMap)
{
    const double e = scaleFactor();
    // The position of rect is also its margin, so the relief covers the shape with the margin on
    // both sides: (10, 20, 100 x 50) asks for a size of 120 x 90. Without a relief texture the
    // height field takes this place, and the filter is told not to use it.
    const CIImage relief =
        m_hasReliefTexture
            ? m_reliefMaskUnit->maskImageForRect(
                  QRectF(rect.x(), rect.y(), 2.0 * rect.x() + rect.width(), 2.0 * rect.y() + rect.height()),
                  float(scale), false)
            : heightField;
    // The fallback picture serves only a unit with no material. A material that cannot be rendered
    // gives its own empty image instead.
    CIImage material = m_shader ? m_shader->shaderImage() : GX3Shader::testShadingImage();
    // Exactly 0 leaves the material alone; NaN is not 0.
    if (!(m_angleHue == 0.0)) {
        m_hueFilter->setDefaults();
        m_hueFilter->setValue(double(float(m_angleHue)), kCIInputAngleKey);
        m_hueFilter->setValue(QVariant::fromValue(material), kCIInputImageKey);
        material = m_hueFilter->outputImage();
    }
    CIFilter& shading = shadingFilter();
    shading.setDefaults();
    shading.setValue(QVariant::fromValue(heightField), kCIInputImageKey);
    shading.setValue(filterAngle(m_rotate), kCIInputAngleKey);
    shading.setValue(QVariant::fromValue(material), kCIInputShadingImageKey);
    // Depth is in unscaled units and grows with the pixel scale as the radius does: depth 5 at
    // scale 2 and factor 1 gives 10.
    shading.setValue(scale * m_depth * e, kCIInputScaleKey);
    shading.setValue(m_hasReliefTexture ? 1.0 : 0.0, GXShadingFilter::useReliefImageKey);
    shading.setValue(QVariant::fromValue(relief), GXShadingFilter::inputReliefImageKey);
    // A depth map wants the heights themselves, so the shading is left out of the result.
    return depthMap ? heightField : shading.outputImage();
}

CIImage GX3ShaderUnit::ciImageForRect(const QRectF& rect, double scale, const CIImage& flatImage, bool depthMap,
                                      bool)
{
    // Runs the same two stages as draw() on a silhouette made by the caller. The kept silhouette
    // and height field are neither read nor replaced.
    m_heightFieldFilter->setDefaults();
    m_heightFieldFilter->setValue(m_radiusHFFM * scale * scaleFactor(), kCIInputRadiusKey);
    m_heightFieldFilter->setValue(QVariant::fromValue(flatImage), kCIInputImageKey);
    const CIImage heightField = m_heightFieldFilter->outputImage();
    return shadedImage(heightField, rect, scale, depthMap);
}

// Works in three stages: rebuild the silhouette and height field if the kept ones do not fit,
// shade them, then draw the part near the clip. The origin of rect doubles as the margin around
// the shape, so the whole picture is 2x + width wide: 120 for x = 10 and width 100.
void GX3ShaderUnit::draw(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect, bool depthMap,
                         bool isExport)
{
    GX3DataProvider2D* provider = dataProvider();
    const double s = scale;
    const double wholeWidth = 2.0 * rect.x() + rect.width();
    const double wholeHeight = 2.0 * rect.y() + rect.height();
    // Anything but a live widget counts as off screen, including a painter on an image. Such
    // drawings ignore the clip and share no height field with the screen.
    const bool offScreen = isExport || painter.device() == nullptr || painter.device()->devType() != QInternal::Widget;
    const bool masked = m_maskUnit && m_maskUnit->isMask();
    painter.save();
    // Lets the silhouette step reuse a path already fetched for the masked case.
    std::optional<BezierPath> outline;
    if (masked && provider && !provider->isImageProvider()) {
        outline = provider->bezierPathForSize(rect.size());
        if (outline && !outline->isEmpty())
            painter.setClipPath(outline->toQPainterPath().translated(rect.topLeft()), Qt::IntersectClip);
    }
    // An empty height field forces a full rebuild below, so an export is never enlarged from what
    // the screen kept.
    if (offScreen)
        m_heightField = CIImage();

    // How far the kept scale is from the wanted one, in either direction: 1.0 against 1.5 gives
    // 1.5 and is reused, 1.0 against 2.5 is rebuilt. With no kept scale it is 0, which the test
    // below rejects.
    const double ratio = m_cacheScale > 0.0 ? std::max<double>(m_cacheScale, s) / std::min<double>(m_cacheScale, s) : 0.0;
    const bool reuse = !m_cache.isEmpty() && ratio > 0.0 && ratio <= 2.0
                       && std::abs(rect.width() - m_cacheRect.width()) <= 1.0
                       && std::abs(rect.height() - m_cacheRect.height()) <= 1.0
                       && std::abs(rect.x() - m_cacheRect.x()) <= 1.0 && std::abs(rect.y() - m_cacheRect.y()) <= 1.0;
    // Both parts are needed, as the height field can be emptied while the silhouette still
    // matches.
    if (!reuse || m_heightField.isEmpty()) {
        const QSize pixels(int(std::ceil(wholeWidth * s)), int(std::ceil(wholeHeight * s)));
        // The product is taken in 64 bits because two int sides could overflow before the limit is
        // checked. The saved painter state must be restored on this way out too.
        if (pixels.isEmpty() || !provider || qint64(pixels.width()) * pixels.height() > CIContext::maximumRenderPixels()) {
            painter.restore();
            return;
        }
        // The silhouette, white on clear, y up.
        QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and any left over would become part of the
        // silhouette.
        bitmap.fill(Qt::transparent);
        {
            // The block ends this painter before the bitmap is read as an image.
            QPainter focus(&bitmap);
            focus.setRenderHint(QPainter::Antialiasing);
            // Turns the y axis upward: y lands on row height - s * y, so with 140 rows and scale
            // 2, y = 10 is painted at row 120.
            focus.translate(0, pixels.height());
            focus.scale(s, -s);
            if (provider->isImageProvider()) {
                const Image picture = provider->imageForSize(rect.size(), s, scaleFactor());
                if (!picture.isNull()) {
                    // The picture may reach past rect by the gap on every side. The area is filled
                    // white first, and DestinationIn then keeps white only as far as the picture
                    // is opaque, so its colours play no part.
                    const QSizeF gap = provider->gapSizeForSize(rect.size());
                    const QRectF area = rect.adjusted(-gap.width(), -gap.height(), gap.width(), gap.height());
                    focus.fillRect(area, Qt::white);
                    picture.drawInRect(focus, area, QRectF(), QPainter::CompositionMode_DestinationIn, 1.0, false);
                }
            } else {
                if (!outline)
                    outline = provider->bezierPathForSize(rect.size());
                if (outline && !outline->isEmpty())
                    focus.fillPath(outline->toQPainterPath().translated(rect.topLeft()), Qt::white);
            }
        }
        CIImage silhouette = CIImage::imageWithQImage(bitmap);
        if (masked) {
            const CIImage mask = m_maskUnit->maskImageForRect(QRectF(rect.x(), rect.y(), wholeWidth, wholeHeight),
                                                              scale, true);
            // An empty mask leaves the silhouette whole; otherwise it survives only where the mask
            // has coverage.
            if (!mask.isEmpty())
                silhouette = silhouette.imageByApplyingFilter(QStringLiteral("CISourceInCompositing"),
                                                              {{kCIInputBackgroundImageKey, QVariant::fromValue(mask)}});
        }
        // Silhouette, rectangle and scale are stored together, as the reuse test compares the next
        // request with these very values.
        m_cache = silhouette;
        m_cacheRect = rect;
        m_cacheScale = scale;
        setCacheValid(true);
        m_heightFieldFilter->setDefaults();
        // The radius is turned into pixels: 4 at scale 2 and factor 1 gives 8. The field therefore
        // belongs to the scale just stored, and other scales must resize it.
        m_heightFieldFilter->setValue(m_radiusHFFM * s * scaleFactor(), kCIInputRadiusKey);
        m_heightFieldFilter->setValue(QVariant::fromValue(silhouette), kCIInputImageKey);
        m_heightField = m_heightFieldFilter->outputImage();
    }
    // Fits a reused field to the current scale: kept at 1.0 and drawn at 1.5 it grows by 1.50001.
    // The kept scale cannot be 0 here, since the reuse test demands a positive ratio and a rebuild
    // needs a bitmap with pixels.
    const double rescale = s / m_cacheScale + 0.00001;
    const CIImage heightField = m_heightField.imageByApplyingTransform(QTransform::fromScale(rescale, rescale));
    const CIImage result = shadedImage(heightField, rect, s, depthMap);
    painter.restore();
    if (CIImage::isInfinite(result.extent())) {
        qCWarning(lcStyle2D) << "Error! Extent is infinite";
        return;
    }
    // On the screen only the part near the clip is drawn.
    QMarginsF trim;
    if (!offScreen && !clipRect.isEmpty()) {
        // Leaves 10 units of slack on each side: a clip starting 50 units inside rect trims 40,
        // one starting 8 inside trims nothing.
        const auto excess = [](double d) { return d > 10.0 ? d - 10.0 : 0.0; };
        trim = QMarginsF(excess(clipRect.x() - rect.x()), excess(clipRect.y() - rect.y()),
                         excess(rect.right() - clipRect.right()), excess(rect.bottom() - clipRect.bottom()));
        // What was left out must be drawn again for another clip.
        m_clipRectUsedTmp = !trim.isNull();
        if (m_clipRectUsedTmp)
            m_cacheClipRectTmp = clipRect;
    } else {
        m_clipRectUsedTmp = false;
    }
    // Measured from the canvas origin, not from rect, so the margins are drawn too. With a whole
    // width of 120 and 40 trimmed on the left, it starts at 40 and is 80 wide.
    const QRectF target(trim.left(), trim.top(), wholeWidth - trim.left() - trim.right(),
                        wholeHeight - trim.top() - trim.bottom());
    // The same area in pixels of the shaded image, so that only this part is rendered.
    const QRectF from(target.x() * s, target.y() * s, target.width() * s, target.height() * s);
    if (!result.isEmpty() && !target.isEmpty()) {
        const QImage pixels = CIContext().createImage(result, from);
        Image::imageWithQImage(pixels).drawInRect(painter, target, QRectF(), QPainter::CompositionMode_SourceOver,
                                                  1.0, false);
    }
    // Leaves nothing of an off-screen drawing for the screen: the next draw builds its own height
    // field.
    if (offScreen)
        m_heightField = CIImage();
}

// Tells whether the last drawing was trimmed for a clip that differs from this one by more than 10
// units on some side, the same slack draw() leaves. An untrimmed drawing suits every clip, so the
// answer is then false.
bool GX3ShaderUnit::clipRectUsed(const QRectF& clip) const
{
    if (!m_clipRectUsedTmp)
        return false;
    const QRectF& kept = m_cacheClipRectTmp;
    return std::abs(kept.left() - clip.left()) > 10.0 || std::abs(kept.right() - clip.right()) > 10.0
        || std::abs(kept.top() - clip.top()) > 10.0 || std::abs(kept.bottom() - clip.bottom()) > 10.0;
}

QVariantMap GX3ShaderUnit::saveData() const
{
    QVariantMap dict;
    // Cutting the known folders makes the stored path relative, so "Shaders/Gold.xml" is saved as
    // category "Shaders" and title "Gold.xml".
    QString path = cutPrefix(pathToShaderFile(), GXWorkspace::getSandboxDataPath());
    path = cutPrefix(path, GXWorkspace::contentPath());
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QString();
    // Without a folder part there is no category to store, and the map stays empty, numbers
    // included.
    if (folder.isEmpty())
        return dict;
    dict.insert(key_category, folder);
    dict.insert(key_title, path.mid(slash + 1));
    dict.insert(key_depth, m_depth);
    dict.insert(key_radiusHFFM, m_radiusHFFM);
    dict.insert(key_rotate, m_rotate);
    dict.insert(key_angleHue, m_angleHue);
    dict.insert(key_shape, m_shaderShape);
    return dict;
}

QVariantMap GX3ShaderUnit::serialize() const
{
    QVariantMap dict = GX3Unit2D::serialize();
    // Entries from saveData() replace base entries of the same key. The relief is added
    // afterwards, so it is stored even when saveData() is empty.
    dict.insert(saveData());
    dict.insert(key_reliefTexture, m_reliefMaskUnit->serialize());
    return dict;
}

// Joins the two archived names back into a path. An empty result means that no shader was named,
// which is not an error; a failure means that the path is refused.
Result<QString> GX3ShaderUnit::shaderPathForCategory(const QString& category, const QString& title)
{
    using R = Result<QString>;
    if (category.isEmpty())
        return R(QString());
    QString file = title;
    // Only a title without a suffix gets one: "Gold" becomes "Gold.xml", while "Gold.v2" stays as
    // it is.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xml");
    if (category == QLatin1String("Custom")) {
        // A plain file name inside the custom-shaders folder.
        const QString folder = GXPreferencesController::folderCustomShaders();
        if (file.isEmpty())
            return R(folder);
        return ApplicationFolders::resolveInside(folder, file);
    }
    QString path = file.isEmpty() ? category : category + QLatin1Char('/') + file;
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Compares whole path parts, so ".." is refused anywhere in the path but a name such as "a..b"
    // passes.
    if (parts.contains(QStringLiteral("..")))
        return R::failure(QStringLiteral("\"%1\" leaves its folder").arg(path.left(256)));
    if (QDir::isAbsolutePath(path)) {
        const Status allowed = GX3UnitPictures::checkAbsolute(
            path, {GXPreferencesController::folderCustomShaders(), GXWorkspace::getSandboxDataPath()});
        if (!allowed)
            return R::failure(allowed.error());
    } else if (parts.size() >= 2 && parts.first() == QLatin1String("Content")) {
        parts.removeFirst();
        path = parts.join(QLatin1Char('/'));
    }
    return R(path);
}

// Returns the new file's path, shortened as saveData() does, or an empty string on any failure,
// which lets deserialize() keep the path it already has.
QString GX3ShaderUnit::writeEmbeddedShader(const QVariant& description, const QString& name)
{
    if (description.typeId() != QMetaType::QVariantMap)
        return QString();
    const QByteArray data = GXWorkspace::XMLData(description);
    if (data.isEmpty())
        return QString();
    // Never into the user's custom-shaders folder, where it would replace
    // a shader of the same name: a new name in the resources folder.
    const QString folder = GXWorkspace::getSandboxResourcesPath();
    const QString file = QDir(folder).filePath(QFileInfo(GXWorkspace::tempFileGUIDForName(name)).fileName());
    if (const Status written = FileWriting::writeAtomically(file, data); !written) {
        qCWarning(lcStyle2D).noquote() << "The embedded shader could not be written:" << written.error();
        return QString();
    }
    return cutPrefix(file, GXWorkspace::getSandboxDataPath());
}

bool GX3ShaderUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    // These type checks come before the first assignment, so an archive refused here leaves the
    // unit as it was.
    if (hasUnreadableNumber(dict, {key_depth, key_radiusHFFM, key_rotate, key_angleHue, key_shape})
        || hasUnreadableString(dict, {key_category, key_title}))
        return false;
    if (dict.contains(key_reliefTexture) && dict.value(key_reliefTexture).typeId() != QMetaType::QVariantMap)
        return refuseArchive(key_reliefTexture);
    if (!GX3Unit2D::deserialize(dict, buildVersion))
        return false;

    const QString category = dict.value(key_category).toString();
    Result<QString> path = shaderPathForCategory(category, dict.value(key_title).toString());
    if (!path) {
        // A refused path does not fail the load: the unit keeps its present material and reads the
        // other values.
        qCWarning(lcStyle2D).noquote() << "Shader file refused:" << path.error();
    } else if (!path->isEmpty()) {
        QString shaderPath = *path;
        // Archives before build 527 may carry the shader itself. The written copy is then used in
        // place of the named file.
        if (buildVersion < 527 && dict.contains(key_shaderFile)) {
            const QString written = writeEmbeddedShader(dict.value(key_shaderFile), QFileInfo(shaderPath).fileName());
            if (!written.isEmpty())
                shaderPath = written;
        }
        setPathToShaderFile(shaderPath);
    }
    // Before build 527 the angle was a fraction of a turn: 0.25 becomes 90. As with the next keys,
    // a missing one keeps the present value.
    if (dict.contains(key_rotate))
        m_rotate = dict.value(key_rotate).toFloat() * (buildVersion < 527 ? 360.0 : 1.0);
    if (dict.contains(key_angleHue))
        m_angleHue = dict.value(key_angleHue).toFloat();
    if (dict.contains(key_radiusHFFM))
        m_radiusHFFM = dict.value(key_radiusHFFM).toFloat();
    // Must follow the radius, which stands in for a missing depth.
    m_depth = dict.contains(key_depth) ? double(dict.value(key_depth).toFloat()) : m_radiusHFFM;
    if (dict.contains(key_shape)) {
        qint32 shape = qint32(dict.value(key_shape).toLongLong());
        // Older archives number the shapes differently: 0 becomes 1, 4 becomes 2 and all others
        // become 0.
        if (buildVersion < 527)
            shape = shape == 0 ? 1 : shape == 4 ? 2 : 0;
        m_shaderShape = shape;
    }
    // A material made above received the shape from before the load, so the new one is passed on
    // here.
    if (m_shader)
        m_shader->setShaderShape(m_shaderShape);
    if (dict.contains(key_reliefTexture)) {
        if (!m_reliefMaskUnit->deserialize(dict.value(key_reliefTexture).toMap(), buildVersion))
            return false;
        // Archives before build 822 need one more unit of blur: a stored 3 becomes 4.
        if (buildVersion < 822)
            m_reliefMaskUnit->setBlur(m_reliefMaskUnit->blur() + 1.0);
    }
    m_heightField = CIImage();
    setCacheInvalidateNoKVO();
    // Announced last, so that observers who read back several properties find all the loaded
    // values in place.
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors())
        descriptor.announce(this);
    return true;
}
