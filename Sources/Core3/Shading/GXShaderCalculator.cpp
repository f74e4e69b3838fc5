/*
 * Turns a ball description or picture file into a drawn ball, and writes descriptions out in a
 * portable form. A read resolves the path inside the allowed folders, fills the calculator's
 * fields, and leaves either a picture or a set of colours and lights; a non-null picture wins when
 * the ball is drawn. A colour ball is a plain disc passed repeatedly through one lighting filter,
 * each pass lighting the result of the one before. The white disc and height maps used around it
 * are kept per size coefficient for the whole process. Saving works on a dictionary handed in, not
 * on the ball last read.
 */
#include "Sources/Core3/Shading/GXShaderCalculator.h"

#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/Foundation/FileWriting.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/ImageArchive.h"
#include "Sources/Base64/DataBase64.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Style2D/GX3UnitPictures.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXBallFilters.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {

// Keys of the stored description. A picture or miniature sits under its plain key as a sequential
// archive or under its "KeyedData" key as a keyed one, so the key tells which decoder applies.
const QString kIsImage = QStringLiteral("isImage");
const QString kImage = QStringLiteral("image");
const QString kImageKeyed = QStringLiteral("imageKeyedData");
const QString kMiniature = QStringLiteral("miniature");
const QString kMiniatureKeyed = QStringLiteral("miniatureKeyedData");
const QString kHighlights = QStringLiteral("miniSpecular");
const QString kColor = QStringLiteral("color");
const QString kEnabled = QStringLiteral("enabled");

// Side of the disc in pixels at coefficient 1; it is multiplied by the coefficient, so 2 gives
// 512.
constexpr int kBallUnit = 256;
constexpr double kMaximumPictureBall = 1024;

// What every calculator of the process shares for one size coefficient:
// the white disc, the height field made from it and the shapes' height
// maps, each made once.
struct ShaderCalculatorSharedDiscs
{
    // Each image has its own flag, so making one can ask for another without waiting on itself:
    // the map of shape 0 needs the field, and the field needs the white disc.
    std::once_flag whiteOnce, fieldOnce;
    CIImage white, field;
    std::once_flag mapOnce[3];
    CIImage map[3];
};

// The lock covers only the lookup; the images are filled later under the entry's own flags, so
// slow drawing does not hold up other sizes. Entries live behind pointers and are not erased,
// which keeps the returned reference valid after the lock is released.
ShaderCalculatorSharedDiscs& shaderCalculatorDiscs(int koeff)
{
    static std::mutex guard;
    static std::map<int, std::unique_ptr<ShaderCalculatorSharedDiscs>> all;
    std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<ShaderCalculatorSharedDiscs>& entry = all[koeff];
    if (!entry)
        entry = std::make_unique<ShaderCalculatorSharedDiscs>();
    return *entry;
}

// A missing key, text that is no number, an infinity and a NaN all come back as 0, so no
// non-finite value reaches the lighting filter from here.
double shaderNumber(const QVariantMap& map, const QString& key)
{
    const double value = map.value(key).toDouble();
    return std::isfinite(value) ? value : 0.0;
}

// The description read as the environment reads it (older files converted);
// empty when there is none.
QVariantMap shaderDescriptionAt(const QString& file)
{
    return GXWorkspace::readCustomShaderDictionaryFromFile(file);
}

// The description as it is stored, without conversion.
QVariantMap storedShaderDescriptionAt(const QString& file)
{
    PropertyList::Limits limits;
    Result<QVariant> read = PropertyList::readFile(file, limits);
    // A list or a plain value at the root counts as no description; callers then simply find none
    // of their keys.
    if (!read || read->typeId() != QMetaType::QVariantMap)
        return QVariantMap();
    return read->toMap();
}

// The picture archived under the old key, else the keyed one.
Image shaderPictureFrom(const QVariantMap& description, const QString& oldKey, const QString& keyedKey)
{
    // The old key decides by being present, not by being readable: when its data fails to decode,
    // the result is a null picture and the keyed entry is not tried.
    const bool old = description.contains(oldKey);
    const QVariant value = description.value(old ? oldKey : keyedKey);
    // Having neither key is normal, for instance in a colour ball, so it passes without a warning,
    // unlike the two failures below.
    if (!value.isValid())
        return Image();
    if (value.typeId() != QMetaType::QByteArray) {
        qCWarning(lcStyle2D) << "shader file:" << (old ? oldKey : keyedKey) << "holds no data";
        return Image();
    }
    Result<Image> picture = old ? ImageArchive::imageFromSequentialArchive(value.toByteArray())
                                : ImageArchive::imageFromKeyedArchive(value.toByteArray());
    if (!picture) {
        qCWarning(lcStyle2D).noquote() << "shader file:" << picture.error();
        return Image();
    }
    return *picture;
}

// Moves the picture's lower corner to the origin, so masks and crops that start at 0, 0 line up
// with it; an extent starting at 10, 20 is shifted by −10, −20. An empty or infinite extent gives
// an empty image.
CIImage pictureAsImage(const Image& picture)
{
    Image copy = picture;
    const CIImage image = ImageAdditions::ciImage(copy);
    const QRectF extent = image.extent();
    if (extent.isEmpty() || CIImage::isInfinite(extent))
        return CIImage();
    return image.imageByApplyingTransform(QTransform::fromTranslate(-extent.x(), -extent.y()));
}

} // namespace

GXShaderCalculator::GXShaderCalculator()
{
    // The filters must be registered before they are looked up by name below.
    GXFilterCatalog::registerAll();
    m_lighting = CIFilter::filterWithName(CustomShaderFilter::className);
    // A plain pointer to the object m_lighting owns, kept for setShapeNumber; it is null when the
    // lookup fails, so it is tested before use.
    m_lightingFilter = dynamic_cast<CustomShaderFilter*>(m_lighting.get());
    if (m_lighting)
        m_lighting->setDefaults();
    m_circle = CIFilter::filterWithName(GXCircleCreatorFilter::className);
    if (m_circle) {
        // The size is set here and again in setKoeffBallSize; the white is only a start value, as
        // colourBall sets the ball's colour before each drawing.
        m_circle->setValue(QVariant(double(kBallUnit * m_koeff)), GXCircleCreatorFilter::sizeKey);
        m_circle->setValue(QVariant::fromValue(CIColor(1, 1, 1, 1)), GXCircleCreatorFilter::colorKey);
    }
}

GXShaderCalculator::~GXShaderCalculator() = default;

// Made on the first call and kept until the process ends. Its users share one set of fields, so
// reading a file through it replaces the ball that a later cimage() draws.
GXShaderCalculator& GXShaderCalculator::sharedShaderCalculator()
{
    static GXShaderCalculator shared;
    return shared;
}

// An absolute path must lie in the custom shaders folder or the data folder and name an existing
// file. A relative one is looked up under the data, resources and content folders. The failure
// carries a message, which readFile logs.
Result<QString> GXShaderCalculator::resolveShaderFile(const QString& path)
{
    if (QDir::isAbsolutePath(path)) {
        const QString custom = GXPreferencesController::folderCustomShaders();
        if (Status allowed = GX3UnitPictures::checkAbsolute(path, {custom, GXWorkspace::getSandboxDataPath()}); !allowed)
            return Result<QString>::failure(allowed.error());
        // A folder of that name is refused too. The message quotes at most 256 characters of the
        // path, so an overlong one cannot flood the log.
        if (!QFileInfo(path).isFile())
            return Result<QString>::failure(QStringLiteral("\"%1\" is not found").arg(path.left(256)));
        // The allowed folders are compared by their real paths.
        return Result<QString>(QFileInfo(path).canonicalFilePath());
    }
    const QStringList roots{GXWorkspace::getSandboxDataPath(), GXWorkspace::getSandboxResourcesPath(),
                            GXWorkspace::contentPath()};
    // Only the folders that hold a file of that name are checked closely:
    // the check takes every folder on the way apart, link by link, and
    // lists ask for many previews. Without any, all are, for the refusal.
    QStringList holding;
    for (const QString& root : roots)
        if (!root.isEmpty() && QFileInfo::exists(QDir::cleanPath(root + QLatin1Char('/') + path)))
            holding.append(root);
    return GX3UnitPictures::resolve(path, holding.isEmpty() ? roots : holding);
}

bool GXShaderCalculator::isPictureFile(const QString& path)
{
    return StringAdditions::hasImageExtention(path);
}

// An absent key or a value that is not bytes gives an invalid colour without a warning; only bytes
// that fail to decode are logged. Callers choose the substitute: readFile takes a default colour,
// colorToArray four zeros.
QColor GXShaderCalculator::colorFromDescription(const QVariantMap& description, const QString& key)
{
    const QVariant value = description.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return QColor();
    Result<QColor> color = SequentialArchive::colorFromArchivedData(value.toByteArray());
    if (!color) {
        qCWarning(lcStyle2D).noquote() << "shader file:" << key << color.error();
        return QColor();
    }
    return *color;
}

// ---- Reading ------------------------------------------------------------------------

bool GXShaderCalculator::readFile(const QString& path)
{
    const Result<QString> file = resolveShaderFile(path);
    // A picture path drops the former picture at once, even if the read then fails. A file that
    // has a picture's extension but does not decode as one goes on to be tried as a description.
    if (isPictureFile(path)) {
        m_picture = Image();
        if (file) {
            Result<Image> picture = Image::imageWithContentsOfFile(*file);
            if (picture) {
                m_picture = *picture;
                return true;
            }
            qCWarning(lcStyle2D).noquote() << "shader picture:" << picture.error();
        }
    }
    if (!file) {
        qCWarning(lcStyle2D).noquote() << "Error in open file:" << file.error();
        return false;
    }
    const QVariantMap description = shaderDescriptionAt(*file);
    // Nothing of a description has been taken over yet, so on this exit the colours, lights and
    // highlights are still those of the ball read before.
    if (description.isEmpty()) {
        qCWarning(lcStyle2D).noquote() << "Error in open file" << QFileInfo(*file).fileName();
        return false;
    }
    // Cleared before the description is looked at, since a picture left from an earlier file would
    // hide the colour ball: cimage() tests m_picture first.
    m_picture = Image();
    if (description.value(kIsImage).toBool()) {
        m_picture = shaderPictureFrom(description, kImage, kImageKeyed);
        // The colours and lights keep their earlier values here; they play no part while a picture
        // is set.
        if (!m_picture.isNull())
            return true;
        // An image ball without its picture reads as the colour ball it describes.
    }
    const QColor spec = colorFromDescription(description, QStringLiteral("colorSpec"));
    const QColor ball = colorFromDescription(description, QStringLiteral("colorBall"));
    const QColor diffuse = colorFromDescription(description, QStringLiteral("colorDiffuse"));
    // A missing or unreadable colour falls back to white for the main light, green for the ball
    // and blue for the diffuse light.
    m_specColor = spec.isValid() ? spec : QColor(Qt::white);
    m_ballColor = ball.isValid() ? ball : QColor::fromRgbF(0, 1, 0);
    m_diffuseColor = diffuse.isValid() ? diffuse : QColor::fromRgbF(0, 0, 1);
    // Unlike the colours, a missing number becomes 0 rather than a default light.
    m_azimuth = shaderNumber(description, QStringLiteral("azimuth"));
    m_elevation = shaderNumber(description, QStringLiteral("elevation"));
    m_specShine = shaderNumber(description, QStringLiteral("specShine"));
    m_specSpot = shaderNumber(description, QStringLiteral("specSpot"));
    m_specBorder = shaderNumber(description, QStringLiteral("specBorder"));
    // The key is spelled "diffiseShine" in the description; with another spelling the lookup would
    // find nothing and the shine would read as 0.
    m_diffuseShine = shaderNumber(description, QStringLiteral("diffiseShine"));
    m_diffuseSpot = shaderNumber(description, QStringLiteral("diffuseSpot"));
    m_diffuseBorder = shaderNumber(description, QStringLiteral("diffuseBorder"));
    m_rotate = shaderNumber(description, QStringLiteral("rotate"));
    // The environment's reader has checked the values, and kept the first
    // GXWorkspace::kMaximumShaderHighlights highlights.
    m_highlights.clear();
    // The archived bytes under "color" are replaced by a QColor, decoded once here, because
    // addMiniSpec takes the colour straight from the entry on each drawing.
    for (const QVariant& entry : description.value(kHighlights).toList()) {
        QVariantMap highlight = entry.toMap();
        const QColor color = colorFromDescription(highlight, kColor);
        highlight.insert(kColor, color.isValid() ? color : QColor(Qt::white));
        m_highlights.append(highlight);
    }
    return true;
}

CIImage GXShaderCalculator::getImage(const QString& path, qint32 shape, bool* isCustomImage)
{
    // The shape is set before the file is read because drawing happens inside that call. m_shape
    // keeps the number as given for heightMap, while the lighting filter gets 1 or 2, or 0 for
    // anything else.
    m_shape = shape;
    if (m_lightingFilter)
        m_lightingFilter->setShapeNumber(shape == 1 || shape == 2 ? shape : 0);
    return shape == 0 ? getImageForXmlFile(path, isCustomImage) : getConusImageForXmlFile(path, isCustomImage);
}

CIImage GXShaderCalculator::getImageForXmlFile(const QString& path, bool* isCustomImage)
{
    if (path.isEmpty())
        return CIImage();
    // Remembered because cimage() draws nothing while the path is empty. An empty argument returns
    // above and leaves the former path in place.
    m_path = path;
    if (!readFile(path)) {
        qCWarning(lcStyle2D).noquote() << "error reading file" << path.left(256);
        return CIImage();
    }
    // Written only after a successful read, so a caller should give its flag a value first. It is
    // true for a picture file as well as for a description that holds a picture.
    if (isCustomImage)
        *isCustomImage = !m_picture.isNull();
    return cimage();
}

CIImage GXShaderCalculator::getConusImageForXmlFile(const QString& path, bool* isCustomImage)
{
    // The shape's kernel is already chosen; the file reads the same way.
    return getImageForXmlFile(path, isCustomImage);
}

// ---- The ball -----------------------------------------------------------------------

CIImage GXShaderCalculator::cimage()
{
    if (m_path.isEmpty())
        return CIImage();
    if (!m_picture.isNull())
        return pictureBall();
    return colourBall();
}

// A square picture of up to 1024 a side is used as it is. Any other is drawn whole into a square,
// squeezed rather than cropped, whose side is the shortest of width, height and 1024.
CIImage GXShaderCalculator::pictureBall()
{
    const QSizeF size = m_picture.size();
    if (size.width() == size.height() && size.width() <= kMaximumPictureBall)
        return pictureAsImage(m_picture);
    const double scale = Image::screenScale();
    // With a screen scale of 2, a 2000 × 1500 picture gives 1024 / 2 = 512 points, which the next
    // line turns back into 1024 pixels.
    const double side = std::min({size.width(), size.height(), kMaximumPictureBall}) / scale;
    const int pixels = std::max(1, int(std::lround(side * scale)));
    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is changed and handed on.
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage whole = m_picture.toQImage();
        painter.drawImage(QRectF(0, 0, pixels, pixels), whole, QRectF(QPointF(0, 0), QSizeF(whole.size())));
    }
    // Marks the pixels with the screen's scale, so 1024 pixels at scale 2 measure 512 points.
    square.setDevicePixelRatio(scale);
    return pictureAsImage(Image::imageWithQImage(square));
}

// Loads one lighting pass. The defaults come first so that no value of the previous pass survives
// in an input this one leaves out. m_lighting must not be null; both callers test it.
void GXShaderCalculator::light(const QVariantMap& values)
{
    m_lighting->setDefaults();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_lighting->setValue(it.value(), it.key());
}

// Draws the disc in the ball's colour, lights it with the diffuse values, lights that result with
// the main light's, and hands it to addMiniSpec. Both passes share one direction and differ in
// colour, shine, spot and border.
CIImage GXShaderCalculator::colourBall()
{
    if (!m_lighting || !m_circle)
        return CIImage();
    m_circle->setValue(QVariant::fromValue(ColorAdditions::ciColor(m_ballColor)), GXCircleCreatorFilter::colorKey);
    m_inputImage = m_circle->outputImage();
    // The rotation is added to the highlights' azimuths as well, so the lights turn together:
    // azimuth 0.6 with rotation 0.25 is lit from 0.85, and a highlight at 0.1 from 0.35.
    const double azimuth = m_azimuth + m_rotate;
    light({{kCIInputImageKey, QVariant::fromValue(m_inputImage)},
           {CustomShaderFilter::inputColorKey, QVariant::fromValue(ColorAdditions::ciColor(m_diffuseColor))},
           {GXSpecularFilterNew::elevationKey, m_elevation},
           {GXSpecularFilterNew::azimuthKey, azimuth},
           {GXSpecularFilterNew::specShineKey, m_diffuseShine},
           {GXSpecularFilterNew::spotKey, m_diffuseSpot},
           {GXSpecularFilterNew::borderKey, m_diffuseBorder}});
    // Taken before the next light() call, which resets the same filter and would lose this pass;
    // the result becomes that pass's input.
    const CIImage diffuse = m_lighting->outputImage();
    light({{kCIInputImageKey, QVariant::fromValue(diffuse)},
           {CustomShaderFilter::inputColorKey, QVariant::fromValue(ColorAdditions::ciColor(m_specColor))},
           {GXSpecularFilterNew::elevationKey, m_elevation},
           {GXSpecularFilterNew::azimuthKey, azimuth},
           {GXSpecularFilterNew::specShineKey, m_specShine},
           {GXSpecularFilterNew::spotKey, m_specSpot},
           {GXSpecularFilterNew::borderKey, m_specBorder}});
    m_ballImage = addMiniSpec(m_lighting->outputImage());
    return m_ballImage;
}

// Adds one lighting pass per highlight in list order, each over the result so far. With no
// highlights, or none switched on, the image comes back unchanged.
CIImage GXShaderCalculator::addMiniSpec(const CIImage& image)
{
    CIImage current = image;
    if (!m_lighting)
        return current;
    for (const QVariant& entry : m_highlights) {
        const QVariantMap highlight = entry.toMap();
        // A highlight without "enabled" counts as on, since the entry is present only once it has
        // been switched; only a stored 0 skips it.
        if (highlight.contains(kEnabled) && highlight.value(kEnabled).toLongLong() == 0)
            continue;
        light({{kCIInputImageKey, QVariant::fromValue(current)},
               {CustomShaderFilter::inputColorKey,
                QVariant::fromValue(ColorAdditions::ciColor(highlight.value(kColor).value<QColor>()))},
               {GXSpecularFilterNew::azimuthKey, shaderNumber(highlight, QStringLiteral("azimuth")) + m_rotate},
               {GXSpecularFilterNew::elevationKey, shaderNumber(highlight, QStringLiteral("elevation"))},
               {GXSpecularFilterNew::specShineKey, shaderNumber(highlight, QStringLiteral("shine"))},
               {GXSpecularFilterNew::spotKey, shaderNumber(highlight, QStringLiteral("spot"))},
               {GXSpecularFilterNew::borderKey, shaderNumber(highlight, QStringLiteral("border"))}});
        current = m_lighting->outputImage();
    }
    return current;
}

// ---- Files --------------------------------------------------------------------------

bool GXShaderCalculator::isCustomImageForXmlFile(const QString& path)
{
    // A picture path answers false here, since the question is whether a description holds a
    // picture; getImageForXmlFile sets its flag for picture files too.
    if (isPictureFile(path))
        return false;
    const Result<QString> file = resolveShaderFile(path);
    if (!file)
        return false;
    const QVariantMap description = storedShaderDescriptionAt(*file);
    return description.contains(kIsImage) && description.value(kIsImage).toBool();
}

// Decodes only the stored miniature and draws nothing. The path is remembered, but the picture,
// colours and lights of the ball last read stay as they were. A null image means there is none to
// show.
Image GXShaderCalculator::getMiniImageForXmlFile(const QString& path)
{
    m_path = path;
    if (isPictureFile(path))
        return Image();
    const Result<QString> file = resolveShaderFile(path);
    if (!file)
        return Image();
    return shaderPictureFrom(storedShaderDescriptionAt(*file), kMiniature, kMiniatureKeyed);
}

// ---- Auxiliary images ---------------------------------------------------------------

CIImage GXShaderCalculator::whiteCircleImage() const
{
    ShaderCalculatorSharedDiscs& discs = shaderCalculatorDiscs(m_koeff);
    const int side = kBallUnit * m_koeff;
    // Runs once per coefficient for the whole process; threads that arrive meanwhile wait for it.
    // If the filter cannot be made the image stays empty, and later calls return it empty.
    std::call_once(discs.whiteOnce, [&discs, side] {
        const std::shared_ptr<CIFilter> circle = CIFilter::filterWithName(GXCircleCreatorFilter::className);
        if (!circle)
            return;
        circle->setValue(QVariant(double(side)), GXCircleCreatorFilter::sizeKey);
        circle->setValue(QVariant::fromValue(CIColor(1, 1, 1, 1)), GXCircleCreatorFilter::colorKey);
        discs.white = renderedImage(circle->outputImage());
    });
    return discs.white;
}

// Builds the height field from the white disc of the same coefficient, once per process.
CIImage GXShaderCalculator::circleImage() const
{
    ShaderCalculatorSharedDiscs& discs = shaderCalculatorDiscs(m_koeff);
    const CIImage white = whiteCircleImage();
    const int koeff = m_koeff;
    std::call_once(discs.fieldOnce, [&discs, white, koeff] {
        if (white.isEmpty())
            return;
        const std::shared_ptr<CIFilter> field = CIFilter::filterWithName(QStringLiteral("CIHeightFieldFromMask"));
        if (!field)
            return;
        // The radius grows with the disc: 126 for the 256 pixel disc, 252 for the 512 pixel one.
        field->setValue(QVariant(126.0 * koeff), kCIInputRadiusKey);
        field->setValue(QVariant::fromValue(white), kCIInputImageKey);
        // Cropped so the field covers exactly the white disc's extent, whatever the filter adds
        // around it.
        discs.field = renderedImage(field->outputImage().imageByCroppingToRect(white.extent()));
    });
    return discs.field;
}

CIImage GXShaderCalculator::heightMap() const
{
    // Only shapes 0 to 2 have a slot in the shared arrays; another number would index past them,
    // so its image is made anew on each call.
    if (m_shape < 0 || m_shape > 2)
        return createConusImage();
    ShaderCalculatorSharedDiscs& discs = shaderCalculatorDiscs(m_koeff);
    const int shape = m_shape;
    std::call_once(discs.mapOnce[shape], [this, &discs, shape] {
        // Shape 0 is the round ball and takes the height field; 1 and 2 come from the filter,
        // which createConusImage feeds with m_shape, the same number as the slot.
        discs.map[shape] = shape == 0 ? circleImage() : createConusImage();
    });
    return discs.map[shape];
}

CIImage GXShaderCalculator::createConusImage() const
{
    const std::shared_ptr<CIFilter> conus = CIFilter::filterWithName(ConusFilter::className);
    if (!conus)
        return CIImage();
    conus->setValue(QVariant(double(m_shape)), ConusFilter::inputNumberShapeKey);
    return conus->outputImage();
}

CIImage GXShaderCalculator::circleImageWithSize(float size, bool gaps)
{
    // Written as a negated comparison so that a NaN is refused along with sizes below 1.
    if (!(size >= 1) || size > ImageArchive::maximumSide)
        return CIImage();
    // The fraction is dropped: 65.9 gives a 65 pixel disc.
    const int side = int(size);
    QImage disc(side, side, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    {
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // With gaps the disc keeps one clear pixel on each side, so at 65 pixels it is 63 across.
        painter.drawEllipse(gaps ? QRectF(1, 1, side - 2, side - 2) : QRectF(0, 0, side, side));
    }
    return ciImageFromQImage(disc);
}

// Returns the filter with its mask and a transparent background set; the caller still has to set
// the input image. What lies outside the disc then comes out transparent. Null when either filter
// is unavailable.
std::shared_ptr<CIFilter> GXShaderCalculator::createCircleMaskFilterWithSize(float size, bool gaps)
{
    const std::shared_ptr<CIFilter> mask = CIFilter::filterWithName(QStringLiteral("CIBlendWithMask"));
    const std::shared_ptr<CIFilter> clear = CIFilter::filterWithName(QStringLiteral("CIConstantColorGenerator"));
    if (!mask || !clear)
        return nullptr;
    clear->setValue(QVariant::fromValue(CIColor(0, 0, 0, 0)), kCIInputColorKey);
    mask->setValue(QVariant::fromValue(circleImageWithSize(size, gaps)), kCIInputMaskImageKey);
    mask->setValue(QVariant::fromValue(clear->outputImage()), kCIInputBackgroundImageKey);
    return mask;
}

Image GXShaderCalculator::applyCircleMask(const Image& picture, bool gaps)
{
    if (picture.isNull())
        return Image();
    const CIImage image = pictureAsImage(picture);
    // The disc's diameter follows the picture's width alone.
    const std::shared_ptr<CIFilter> mask = createCircleMaskFilterWithSize(float(image.extent().width()), gaps);
    if (!mask)
        return Image();
    mask->setValue(QVariant::fromValue(image), kCIInputImageKey);
    // The constant colour behind the mask has no bounds, so the blend is cropped to the picture;
    // createNSImageForCIImage would turn an infinite extent into an image of size 0.
    return createNSImageForCIImage(mask->outputImage().imageByCroppingToRect(image.extent()));
}

Image GXShaderCalculator::createNSImageForCIImage(const CIImage& image)
{
    const QRectF extent = image.extent();
    if (image.isEmpty() || extent.isEmpty() || CIImage::isInfinite(extent))
        return Image(QSizeF(0, 0));
    return toBitmapNSImage(image);
}

// Masks the picture with the ball's disc at full size and only then scales it to 65 × 65, so the
// disc's edge is smoothed together with the picture. A picture that is not square is squeezed.
Image GXShaderCalculator::createMiniature(const Image& picture)
{
    if (picture.isNull())
        return Image();
    const CIImage image = pictureAsImage(picture);
    const QRectF extent = image.extent();
    if (extent.isEmpty())
        return Image();
    // The filter and its transparent background are kept between calls; only the mask and the
    // input change with each picture.
    if (!m_miniatureMask) {
        m_miniatureMask = CIFilter::filterWithName(QStringLiteral("CIBlendWithMask"));
        const std::shared_ptr<CIFilter> clear = CIFilter::filterWithName(QStringLiteral("CIConstantColorGenerator"));
        if (!m_miniatureMask || !clear)
            return Image();
        clear->setValue(QVariant::fromValue(CIColor(0, 0, 0, 0)), kCIInputColorKey);
        m_miniatureMask->setValue(QVariant::fromValue(clear->outputImage()), kCIInputBackgroundImageKey);
    }
    // The ball's disc, fitted to the picture.
    const CIImage disc = whiteCircleImage();
    const QRectF discExtent = disc.extent();
    if (discExtent.isEmpty())
        return Image();
    // Each axis is scaled on its own, so the disc becomes an ellipse on an oblong picture. A 512 ×
    // 256 picture with a 256 pixel disc gives factors 2 and 1.
    const CIImage fitted = disc.imageByApplyingTransform(
        QTransform::fromScale(extent.width() / discExtent.width(), extent.height() / discExtent.height()));
    m_miniatureMask->setValue(QVariant::fromValue(fitted), kCIInputMaskImageKey);
    m_miniatureMask->setValue(QVariant::fromValue(image), kCIInputImageKey);
    const QImage masked = qImageFromCIImage(m_miniatureMask->outputImage().imageByCroppingToRect(extent));
    if (masked.isNull())
        return Image();
    QImage miniature(65, 65, QImage::Format_ARGB32_Premultiplied);
    miniature.fill(Qt::transparent);
    {
        QPainter painter(&miniature);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 65, 65), masked);
    }
    return Image::imageWithQImage(miniature);
}

// Keeps the coefficient within 1 to 4, so 0 becomes 1 and 9 becomes 4, for discs of 256 to 1024
// pixels. The colour disc is resized at once; the shared discs are looked up by the new
// coefficient on their next use.
void GXShaderCalculator::setKoeffBallSize(int k)
{
    m_koeff = std::clamp(k, 1, 4);
    if (m_circle)
        m_circle->setValue(QVariant(double(kBallUnit * m_koeff)), GXCircleCreatorFilter::sizeKey);
}

// ---- Portable form ------------------------------------------------------------------

QVariantList GXShaderCalculator::colorToArray(const QColor& color)
{
    // Converted to RGB first, so a colour given in another model yields its red, green, blue and
    // alpha. An invalid colour becomes four zeros, a fully transparent black.
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(0, 0, 0, 0);
    return {double(float(rgb.redF())), double(float(rgb.greenF())), double(float(rgb.blueF())),
            double(float(rgb.alphaF()))};
}

// Encodes the picture as PNG in Base64. A bitmap the picture already holds is preferred over
// drawing it anew. A null picture or a failed encoding gives an empty string.
QString GXShaderCalculator::imageToString(const Image& picture)
{
    if (picture.isNull())
        return QString();
    QImage pixels;
    if (std::shared_ptr<BitmapImageRep> rep = picture.firstBitmapRep())
        pixels = rep->pixels();
    else
        pixels = picture.toQImage();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (pixels.isNull() || !pixels.save(&buffer, "PNG"))
        return QString();
    return DataBase64::base64EncodedString(png);
}

Status GXShaderCalculator::saveShaderDictionary(const QVariantMap& dictionary, const QString& path)
{
    // Work goes on in a copy, so entries that are not converted below, such as the numbers, are
    // written just as they came.
    QVariantMap portable = dictionary;
    if (dictionary.value(kIsImage).toBool()) {
        // The same choice of key as in shaderPictureFrom, so the text replaces the very archive it
        // was decoded from. A picture that does not decode leaves its entry as it was.
        const QString key = dictionary.contains(kImage) ? kImage : kImageKeyed;
        const Image picture = shaderPictureFrom(dictionary, kImage, kImageKeyed);
        if (!picture.isNull())
            portable.insert(key, imageToString(picture));
    } else {
        // Only colours that are present are converted, and none is added. One that is present but
        // unreadable is written as four zeros.
        for (const QString& key : {QStringLiteral("colorSpec"), QStringLiteral("colorBall"), QStringLiteral("colorDiffuse")})
            if (dictionary.contains(key))
                portable.insert(key, colorToArray(colorFromDescription(dictionary, key)));
        QVariantList highlights;
        for (const QVariant& entry : dictionary.value(kHighlights).toList()) {
            QVariantMap highlight = entry.toMap();
            if (highlight.contains(kColor))
                highlight.insert(kColor, colorToArray(colorFromDescription(highlight, kColor)));
            highlights.append(highlight);
        }
        if (dictionary.contains(kHighlights))
            portable.insert(kHighlights, highlights);
    }
    // The miniature is converted for image balls and colour balls alike, and is cut to a disc
    // before it is encoded.
    const QString miniatureKey = dictionary.contains(kMiniature) ? kMiniature : kMiniatureKeyed;
    const Image miniature = shaderPictureFrom(dictionary, kMiniature, kMiniatureKeyed);
    if (!miniature.isNull()) {
        // This one file name gets the disc with a clear pixel around it; the comparison is exact,
        // including case.
        const bool gaps = QFileInfo(path).fileName() == QLatin1String("1stWindow.xml");
        portable.insert(miniatureKey, imageToString(applyCircleMask(miniature, gaps)));
    }

    // A leading "~" stands for the home folder, so "~/Balls/a.xml" becomes that folder followed by
    // "/Balls/a.xml". The missing folders on the way are then made.
    QString target = path;
    if (target.startsWith(QLatin1Char('~')))
        target = QDir::homePath() + target.mid(1);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return Status::failure(QStringLiteral("cannot make the folder of %1").arg(target));
    // The whole text is made before the target is opened, so a dictionary that cannot be written
    // as XML leaves an existing file untouched.
    Result<QByteArray> xml = PropertyList::writeXml(portable);
    if (!xml)
        return Status::failure(xml.error());
    if (!FileWriting::writeAtomically(target, *xml))
        return Status::failure(QStringLiteral("cannot write %1").arg(target));
    return success();
}
