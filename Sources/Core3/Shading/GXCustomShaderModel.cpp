/*
 * Holds the editable state of one ball, renders it, and converts it to and from files. A ball is
 * either a colour ball, built by lighting a coloured circle in successive filter passes, or a
 * picture; imageMode decides which form is drawn and saved. Opening a file resets the state to the
 * default ball and then lays the stored values over it. Azimuths are kept without the common turn,
 * which is added for drawing and for reported positions and subtracted when a position is set.
 * Highlights are property maps whose colour is a QColor in memory and archived data in a file.
 */
#include "Sources/Core3/Shading/GXCustomShaderModel.h"

#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Platform/Graphics/ImageArchive.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Shading/GXShaderCalculator.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXBallFilters.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <mutex>

namespace {

const QString kCustomColor = QStringLiteral("color");
const QString kCustomEnabled = QStringLiteral("enabled");

// Stretches the whole picture to the square without keeping its proportions: 200 x 100 drawn at
// side 50 is halved in height and quartered in width. A null picture leaves the square
// transparent.
QImage customShaderSquare(const Image& picture, int side)
{
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage whole = picture.toQImage();
    if (!whole.isNull())
        painter.drawImage(QRectF(0, 0, side, side), whole, QRectF(QPointF(0, 0), QSizeF(whole.size())));
    return square;
}

Image customShaderMiniatureOf(const QImage& large)
{
    QImage miniature(65, 65, QImage::Format_ARGB32_Premultiplied);
    miniature.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is handed on, so drawing is finished
        // and the pixels are no longer being painted when they are converted.
        QPainter painter(&miniature);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 65, 65), large);
    }
    return Image::imageWithQImage(miniature);
}

double customShaderNumber(const QVariantMap& map, const QString& key, double fallback)
{
    if (!map.contains(key))
        return fallback;
    const double value = map.value(key).toDouble();
    return std::isfinite(value) ? value : fallback;
}

} // namespace

GXCustomShaderModel::GXCustomShaderModel()
{
    // Registration comes before the lookups by class name below. Either lookup may still yield
    // null, which cimage checks before drawing.
    GXFilterCatalog::registerAll();
    m_lighting = CIFilter::filterWithName(CustomShaderFilter::className);
    m_circle = CIFilter::filterWithName(GXCircleCreatorFilter::className);
    if (m_circle)
        m_circle->setValue(QVariant(ballPreviewSize), GXCircleCreatorFilter::sizeKey);
    toDefault();
}

QVariantMap GXCustomShaderModel::customShaderDictionaryFromImage(const Image& picture)
{
    // An empty map is the failure result, for a null picture or a failed archive; saveToXMLFile
    // turns it into "nothing to save". The picture is archived at its own size, and only the
    // miniature is reduced.
    if (picture.isNull())
        return QVariantMap();
    const Result<QByteArray> archived = ImageArchive::keyedArchiveWithImage(picture);
    const QImage pixels = picture.toQImage();
    const Result<QByteArray> miniature = ImageArchive::keyedArchiveWithImage(customShaderMiniatureOf(pixels));
    if (!archived || !miniature)
        return QVariantMap();
    return {{QStringLiteral("isImage"), true},
            {QStringLiteral("imageKeyedData"), *archived},
            {QStringLiteral("miniatureKeyedData"), *miniature}};
}

QVariantMap GXCustomShaderModel::defaultBall()
{
    // Read once per bundle (tests and tools move the bundle).
    static std::mutex guard;
    // These statics are shared by all models, and the lock is held until the returned copy is
    // made.
    static QString readFrom;
    static QVariantMap ball;
    const QString path = QDir::cleanPath(GXWorkspace::contentPath() + QStringLiteral("/../") + defaultBallResource);
    std::lock_guard<std::mutex> lock(guard);
    if (path != readFrom) {
        // The path is recorded before reading, so a failed read is remembered too: later calls
        // return the empty map without another attempt until the content path changes.
        readFrom = path;
        ball.clear();
        Result<QVariant> read = PropertyList::readFile(path);
        if (read && read->typeId() == QMetaType::QVariantMap) {
            // As stored (no older form), with its values read as every
            // ball's are.
            QStringList notes;
            ball = GXWorkspace::checkedShaderDescription(read->toMap(), &notes);
            for (const QString& note : std::as_const(notes))
                qCWarning(lcStyle2D).noquote() << "default ball:" << note;
        } else {
            qCWarning(lcStyle2D) << "no default ball";
        }
    }
    return ball;
}

void GXCustomShaderModel::toDefault()
{
    // An empty default ball is fine here: each number and colour has its own fallback. Turn,
    // highlights, picture and mode are reset to fixed values and are not taken from the ball.
    const QVariantMap ball = defaultBall();
    azimuth = customShaderNumber(ball, QStringLiteral("azimuth"), 0.6);
    elevation = customShaderNumber(ball, QStringLiteral("elevation"), 1.5);
    specShine = customShaderNumber(ball, QStringLiteral("specShine"), 10);
    specSpot = customShaderNumber(ball, QStringLiteral("specSpot"), 2);
    specBorder = customShaderNumber(ball, QStringLiteral("specBorder"), 0);
    diffiseShine = customShaderNumber(ball, QStringLiteral("diffiseShine"), 5);
    diffuseSpot = customShaderNumber(ball, QStringLiteral("diffuseSpot"), 2);
    diffuseBorder = customShaderNumber(ball, QStringLiteral("diffuseBorder"), 0);
    const QColor spec = GXShaderCalculator::colorFromDescription(ball, QStringLiteral("colorSpec"));
    const QColor body = GXShaderCalculator::colorFromDescription(ball, QStringLiteral("colorBall"));
    const QColor diffuse = GXShaderCalculator::colorFromDescription(ball, QStringLiteral("colorDiffuse"));
    colorSpec = spec.isValid() ? spec : QColor(Qt::white);
    colorBall = body.isValid() ? body : QColor::fromRgbF(0, 1, 0);
    colorDiffuse = diffuse.isValid() ? diffuse : QColor::fromRgbF(0, 0, 1);
    rotate = 0;
    highlights.clear();
    highlightsOn = true;
    imageMode = false;
    picture = Image();
    tab = 0;
}

void GXCustomShaderModel::addHighlight()
{
    // The random azimuth lies from 0 up to but not including 1, which spreads repeated additions
    // instead of stacking them. There is no "enabled" entry, and its absence counts as on.
    addHighlightWithDictionary({{QStringLiteral("azimuth"), QRandomGenerator::global()->generateDouble()},
                                {QStringLiteral("elevation"), 1.7},
                                {QStringLiteral("shine"), 20.0},
                                {QStringLiteral("spot"), 0.5},
                                {QStringLiteral("border"), 0.0},
                                {kCustomColor, QColor(Qt::white)}});
    // Without this, a highlight added while the highlights are switched off would not be drawn.
    highlightsOn = true;
}

void GXCustomShaderModel::addHighlightWithDictionary(const QVariantMap& values)
{
    highlights.append(values);
}

// Index -1 is the main light, and 0 up to countPoints() - 1 are the highlights. The result
// includes the turn, so with azimuth 0.7 and turn 0.5 it is 1.2. An index outside both ranges is
// treated as azimuth 0 and gives the turn alone.
double GXCustomShaderModel::azimuthForNumPoint(int index) const
{
    if (index == -1)
        return azimuth + rotate;
    if (index >= 0 && index < countPoints())
        return highlights.at(index).toMap().value(QStringLiteral("azimuth")).toDouble() + rotate;
    return rotate;
}

double GXCustomShaderModel::elevationForNumPoint(int index) const
{
    if (index == -1)
        return elevation;
    if (index >= 0 && index < countPoints())
        return highlights.at(index).toMap().value(QStringLiteral("elevation")).toDouble();
    return 0;
}

// Reports the highlight's own flag without regard to highlightsOn. A highlight without the flag
// counts as visible, and the main light cannot be hidden.
bool GXCustomShaderModel::isVisibleForNum(int index) const
{
    if (index == -1)
        return true;
    if (index < 0 || index >= countPoints())
        return false;
    const QVariantMap h = highlights.at(index).toMap();
    return !h.contains(kCustomEnabled) || h.value(kCustomEnabled).toLongLong() == 1;
}

void GXCustomShaderModel::setElevationAzimuthForNumPoint(double newElevation, double newAzimuth, int index)
{
    // Values that are not finite are refused before anything is stored, as they would otherwise
    // spread into the light passes and the saved file.
    if (!std::isfinite(newElevation) || !std::isfinite(newAzimuth))
        return;
    if (index == -1) {
        // The inverse of azimuthForNumPoint: placing a point at 1.2 with a turn of 0.5 stores 0.7,
        // which is reported as 1.2 again.
        azimuth = newAzimuth - rotate;
        elevation = newElevation;
        return;
    }
    if (index < 0 || index >= countPoints())
        return;
    QVariantMap h = highlights.at(index).toMap();
    h.insert(QStringLiteral("elevation"), newElevation);
    h.insert(QStringLiteral("azimuth"), newAzimuth - rotate);
    // toMap gave a copy, so the changed map has to be put back. This must precede
    // setEnabledForNum, which reads the entry afresh and stores it again with the flag; storing h
    // afterwards would undo that flag.
    highlights[index] = h;
    setEnabledForNum(true, index);
}

void GXCustomShaderModel::setEnabledForNum(bool enabled, int index)
{
    if (index < 0 || index >= countPoints())
        return;
    QVariantMap h = highlights.at(index).toMap();
    h.insert(kCustomEnabled, qint64(enabled ? 1 : 0));
    highlights[index] = h;
    // Switching one highlight on also lifts the common switch, otherwise it would stay undrawn.
    // Switching one off leaves the common switch alone, even if no other highlight is on.
    if (enabled)
        highlightsOn = true;
}

void GXCustomShaderModel::setAllHighlightsEnabled(bool enabled)
{
    // The common switch is not written to files; openXMLFile derives it from the single flags.
    // Setting every flag as well is what carries the choice through saving and reopening.
    highlightsOn = enabled;
    for (qsizetype i = 0; i < highlights.size(); ++i) {
        QVariantMap h = highlights.at(i).toMap();
        h.insert(kCustomEnabled, qint64(enabled ? 1 : 0));
        highlights[i] = h;
    }
}

CIImage GXCustomShaderModel::cimage()
{
    if (imageMode) {
        if (picture.isNull())
            return CIImage();
        // The picture is drawn at the preview size whatever its own size, so both kinds of ball
        // come out equally large.
        const int side = int(ballPreviewSize);
        return ciImageFromQImage(customShaderSquare(picture, side));
    }
    if (!m_lighting || !m_circle)
        return CIImage();
    // Only the colour is set per drawing; the circle's size was fixed in the constructor.
    m_circle->setValue(QVariant::fromValue(ColorAdditions::ciColor(colorBall)), GXCircleCreatorFilter::colorKey);
    CIImage image = m_circle->outputImage();
    // One light pass. The captured image is both input and result, so each call lights the outcome
    // of the one before it and the order of calls matters: diffuse, then specular, then the
    // highlights in list order.
    const auto pass = [this, &image](const QColor& color, double az, double el, double shine, double spot, double border) {
        // The one filter object serves all passes. Defaults come first, because resetting after
        // the values were set would discard them.
        m_lighting->setDefaults();
        m_lighting->setValue(QVariant::fromValue(image), kCIInputImageKey);
        m_lighting->setValue(QVariant::fromValue(ColorAdditions::ciColor(color)), CustomShaderFilter::inputColorKey);
        m_lighting->setValue(az, GXSpecularFilterNew::azimuthKey);
        m_lighting->setValue(el, GXSpecularFilterNew::elevationKey);
        m_lighting->setValue(shine, GXSpecularFilterNew::specShineKey);
        m_lighting->setValue(spot, GXSpecularFilterNew::spotKey);
        m_lighting->setValue(border, GXSpecularFilterNew::borderKey);
        image = m_lighting->outputImage();
    };
    pass(colorDiffuse, azimuth + rotate, elevation, diffiseShine, diffuseSpot, diffuseBorder);
    pass(colorSpec, azimuth + rotate, elevation, specShine, specSpot, specBorder);
    if (highlightsOn) {
        for (const QVariant& entry : highlights) {
            const QVariantMap h = entry.toMap();
            // Only a stored 0 skips the highlight; without the entry it is drawn.
            if (h.contains(kCustomEnabled) && h.value(kCustomEnabled).toLongLong() == 0)
                continue;
            pass(h.value(kCustomColor).value<QColor>(), h.value(QStringLiteral("azimuth")).toDouble() + rotate,
                 h.value(QStringLiteral("elevation")).toDouble(), h.value(QStringLiteral("shine")).toDouble(),
                 h.value(QStringLiteral("spot")).toDouble(), h.value(QStringLiteral("border")).toDouble());
        }
    }
    return image;
}

Image GXCustomShaderModel::miniature()
{
    // Renders the current state at preview size and then reduces it, so picture balls and colour
    // balls share this path. An empty rendering gives a null image.
    const QImage large = qImageFromCIImage(cimage());
    if (large.isNull())
        return Image();
    return customShaderMiniatureOf(large);
}

QVariantMap GXCustomShaderModel::colourBallDictionary()
{
    QVariantList stored;
    for (const QVariant& entry : highlights) {
        QVariantMap h = entry.toMap();
        // A property list has no type for QColor, so the colour is replaced by archived data. This
        // happens in the copy h; the highlights in memory keep their QColor.
        h.insert(kCustomColor, SequentialArchive::archivedDataWithColor(h.value(kCustomColor).value<QColor>()));
        // The flag is written as exactly 0 or 1: a missing entry becomes 1, and a stored 5 becomes
        // 1 too.
        h.insert(kCustomEnabled, qint64(h.contains(kCustomEnabled) ? (h.value(kCustomEnabled).toLongLong() != 0) : 1));
        stored.append(h);
    }
    // Azimuths go out without the turn, which has its own entry. Saving sums here would apply the
    // turn twice after reopening.
    QVariantMap dictionary{{QStringLiteral("version"), qint64(3)},
                           {QStringLiteral("azimuth"), azimuth},
                           {QStringLiteral("elevation"), elevation},
                           {QStringLiteral("specShine"), specShine},
                           {QStringLiteral("specSpot"), specSpot},
                           {QStringLiteral("specBorder"), specBorder},
                           {QStringLiteral("diffiseShine"), diffiseShine},
                           {QStringLiteral("diffuseSpot"), diffuseSpot},
                           {QStringLiteral("diffuseBorder"), diffuseBorder},
                           {QStringLiteral("colorSpec"), SequentialArchive::archivedDataWithColor(colorSpec)},
                           {QStringLiteral("colorBall"), SequentialArchive::archivedDataWithColor(colorBall)},
                           {QStringLiteral("colorDiffuse"), SequentialArchive::archivedDataWithColor(colorDiffuse)},
                           {QStringLiteral("rotate"), rotate},
                           {QStringLiteral("miniSpecular"), stored}};
    // The miniature is optional: if it cannot be archived, the ball is still saved without it.
    if (const Result<QByteArray> miniatureData = ImageArchive::keyedArchiveWithImage(miniature()))
        dictionary.insert(QStringLiteral("miniatureKeyedData"), *miniatureData);
    return dictionary;
}

Status GXCustomShaderModel::saveToXMLFile(const QString& path)
{
    const QFileInfo info(path);
    // Replaces the last suffix, or adds one if there is none. For "ball.png", 8 characters less 3
    // for the suffix and 1 for the dot leave "ball", so the target is "ball.xml"; a plain "ball"
    // gives the same. A name such as "red.v2" loses its "v2" and is written as "red.xml".
    const QString base = info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
    const QString target = base + QStringLiteral(".xml");
    const QVariantMap dictionary = imageMode ? customShaderDictionaryFromImage(picture) : colourBallDictionary();
    Status written = dictionary.isEmpty() ? Status::failure(QStringLiteral("nothing to save"))
                                          : PropertyList::writeFile(target, dictionary, PropertyList::Format::Xml);
    if (!written)
        qCWarning(lcStyle2D).noquote() << written.error() << "error in saving file";
    return written;
}

bool GXCustomShaderModel::openXMLFile(const QString& path)
{
    QVariantMap dictionary;
    const bool isDescription = QFileInfo(path).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
    if (isDescription) {
        // The description is read before toDefault, so a file that cannot be read leaves the ball
        // being edited unchanged.
        dictionary = GXWorkspace::readCustomShaderDictionaryFromFile(path);
        if (dictionary.isEmpty()) {
            qCWarning(lcStyle2D) << "Error in open file";
            return false;
        }
    }
    // Needed before loading for two reasons: highlights are appended below and would join those of
    // the previous ball, and the default colours serve as fallbacks.
    toDefault();
    Image found;
    if (dictionary.value(QStringLiteral("isImage")).toBool()) {
        // The entry's name tells the archive form: "image" holds a sequential archive and
        // "imageKeyedData" a keyed one. If both are present, "image" is used.
        const bool old = dictionary.contains(QStringLiteral("image"));
        const QByteArray data = dictionary.value(old ? QStringLiteral("image") : QStringLiteral("imageKeyedData")).toByteArray();
        Result<Image> read = old ? ImageArchive::imageFromSequentialArchive(data) : ImageArchive::imageFromKeyedArchive(data);
        if (read)
            found = *read;
        else
            qCWarning(lcStyle2D).noquote() << "shader file:" << read.error();
    }
    // Covers a picture file opened directly, for which the dictionary is empty. It is also reached
    // when an embedded picture could not be decoded, but then the path's own extension must name
    // an image.
    if (found.isNull() && StringAdditions::hasImageExtention(path)) {
        if (Result<Image> read = Image::imageWithContentsOfFile(path))
            found = *read;
    }
    if (!found.isNull()) {
        picture = found.copy();
        imageMode = true;
        tab = 1;
        return true;
    }
    if (!dictionary.isEmpty()) {
        const auto color = [&dictionary](const QString& key, const QColor& fallback) {
            const QColor read = GXShaderCalculator::colorFromDescription(dictionary, key);
            return read.isValid() ? read : fallback;
        };
        // A missing or unreadable colour keeps the one toDefault has just set, whereas a missing
        // number below becomes 0 and not the default ball's value.
        colorSpec = color(QStringLiteral("colorSpec"), colorSpec);
        colorBall = color(QStringLiteral("colorBall"), colorBall);
        colorDiffuse = color(QStringLiteral("colorDiffuse"), colorDiffuse);
        azimuth = customShaderNumber(dictionary, QStringLiteral("azimuth"), 0);
        elevation = customShaderNumber(dictionary, QStringLiteral("elevation"), 0);
        specShine = customShaderNumber(dictionary, QStringLiteral("specShine"), 0);
        specSpot = customShaderNumber(dictionary, QStringLiteral("specSpot"), 0);
        specBorder = customShaderNumber(dictionary, QStringLiteral("specBorder"), 0);
        diffiseShine = customShaderNumber(dictionary, QStringLiteral("diffiseShine"), 0);
        diffuseSpot = customShaderNumber(dictionary, QStringLiteral("diffuseSpot"), 0);
        diffuseBorder = customShaderNumber(dictionary, QStringLiteral("diffuseBorder"), 0);
        rotate = customShaderNumber(dictionary, QStringLiteral("rotate"), 0);
    }
    bool anyKey = false, anyOn = false;
    for (const QVariant& entry : dictionary.value(QStringLiteral("miniSpecular")).toList()) {
        QVariantMap h = entry.toMap();
        const QColor c = GXShaderCalculator::colorFromDescription(h, kCustomColor);
        // From here on the entry holds a QColor, as cimage and colourBallDictionary expect; an
        // unreadable colour becomes white.
        h.insert(kCustomColor, c.isValid() ? c : QColor(Qt::white));
        if (h.contains(kCustomEnabled)) {
            anyKey = true;
            anyOn = anyOn || h.value(kCustomEnabled).toLongLong() != 0;
        }
        addHighlightWithDictionary(h);
    }
    // Flags 0 and 1 give on, 0 and 0 give off. Without any flag, or without highlights, the switch
    // is on, so files that carry no flags show their highlights.
    highlightsOn = !anyKey || anyOn;
    imageMode = false;
    tab = 0;
    return true;
}
