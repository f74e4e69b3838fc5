// The pictures of GXWorkspace: pictures named by layers and controls, the
// template icons of the interface, the stroke-style thumbnails, and the
// collection of picture files as browser items.

#include "Sources/Environment/GXWorkspace.h"

#include "Platform/Foundation/DeviceReading.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Graphics/ImageRepresentationRegistry.h"
#include "Sources/Environment/GXWorkspacePrivate.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/SVG/GXSVGImageRep.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

using namespace GXWorkspacePrivate;

namespace {

// folder/relativePath when that stays inside the folder and is a regular
// file (never a device or a pipe, which would block the reader); else
// empty. Quiet: looking in several places is the point, so a refusal is an
// ordinary miss.
QString regularFileInside(const QString& folder, const QString& relativePath)
{
    if (folder.isEmpty() || relativePath.isEmpty())
        return QString();
    // Most names looked for are not there (a picture is tried with every
    // file type in two folders): one look first, the confinement's walk of
    // the path only for a file that is.
    if (!QFileInfo(folder + QLatin1Char('/') + relativePath).isFile())
        return QString();
    const Result<QString> resolved = ApplicationFolders::resolveInside(folder, relativePath);
    if (!resolved)
        return QString();
    return QFileInfo(resolved.value()).isFile() ? resolved.value() : QString();
}

Image readPicture(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return Image();
    Result<Image> image = Image::imageWithContentsOfFile(path);
    if (!image) {
        qCWarning(lcGXWorkspace).noquote() << image.error();
        return Image();
    }
    return std::move(image).value();
}

// A picture found in a folder answers to its name from then on, as the
// bundle's named pictures do.
Image registered(Image image, const QString& name)
{
    if (!image.isNull())
        image.setName(name);
    return image;
}

// A picture resource of the bundle: the named pictures first, then the
// bundle's picture folders.
Image bundleImageNamed(const QString& name)
{
    Image image = Image::imageNamed(name);
    if (image.isNull())
        image = registered(readPicture(GXWorkspace::pathForImageResource(name)), name);
    return image;
}

// The SVG file drawn from its vectors into a new picture of `size` (empty:
// the drawing's own size).
Image svgPicture(const QString& path, const QSizeF& requested, double ratio)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcGXWorkspace) << "Template image cannot be read:" << path << file.errorString();
        return Image();
    }
    const QByteArray data = DeviceReading::readAtMost(file, Image::maximumFileSize());
    if (data.size() > Image::maximumFileSize()) {
        qCWarning(lcGXWorkspace) << "Template image is too large:" << path;
        return Image();
    }
    auto rep = GXSVGImageRep::imageRepWithData(data);
    if (!rep) {
        qCWarning(lcGXWorkspace).noquote() << "Template image cannot be read:" << path << rep.error();
        return Image();
    }
    rep.value()->setUseVectorDrawing(true);
    const QSizeF size = requested.isEmpty() ? rep.value()->size() : requested;
    if (size.isEmpty())
        return Image();
    const Image drawing = Image::imageWithRepresentation(rep.value());
    Image picture(size);
    ImageFocus focus = picture.lockFocus(ratio);
    if (!focus)
        return Image();
    drawing.drawInRect(*focus.painter(), QRectF(QPointF(0, 0), size));
    focus.unlock();
    return picture;
}

// The picture at its own size in the middle of a new picture of `size`,
// not scaled.
Image centredInSize(const Image& image, const QSizeF& size, double ratio)
{
    Image picture(size);
    ImageFocus focus = picture.lockFocus(ratio);
    if (!focus)
        return image;
    const QSizeF own = image.size();
    const QPointF origin((size.width() - own.width()) / 2.0, (size.height() - own.height()) / 2.0);
    image.drawInRect(*focus.painter(), QRectF(origin, own), QRectF(), QPainter::CompositionMode_SourceOver, 1.0);
    focus.unlock();
    return picture;
}

bool hasPrefix(const QString& name, const QString& prefix)
{
    // An empty prefix excludes nothing.
    return !prefix.isEmpty() && name.startsWith(prefix);
}

bool isWanted(const QString& path, const QString& name, const QStringList& extensions, const QString& excludePrefix)
{
    return extensions.contains(pathExtension(path).toLower()) && !hasPrefix(name, excludePrefix);
}

// The entry names of a folder in case-insensitive order; false (logged) when
// the folder cannot be listed.
bool sortedEntries(const QString& folder, QStringList& names)
{
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        names.append(QFile::decodeName(QByteArray::fromStdString(it->path().filename().string())));
    if (error) {
        qCWarning(lcGXWorkspace).noquote() << QStringLiteral("Error enumerate directory '%1' - %2")
                                                  .arg(folder, QString::fromStdString(error.message()));
        return false;
    }
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return true;
}

void collectImages(const QString& path, bool recursive, GXWorkspace::TextureMaterialItems& items,
                   const QStringList& extensions, const QString& excludePrefix, QSet<QString>& visitedFolders)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        // A link back to a folder above would otherwise be walked for ever.
        const QString canonical = info.canonicalFilePath();
        if (visitedFolders.contains(canonical))
            return;
        visitedFolders.insert(canonical);
        QStringList names;
        if (!sortedEntries(path, names))
            return;
        for (const QString& name : names) {
            const QString entry = appendingPathComponent(path, name);
            if (recursive)
                collectImages(entry, true, items, extensions, excludePrefix, visitedFolders);
            else if (isWanted(entry, name, extensions, excludePrefix))
                GXWorkspace::addAnImageWithPath(entry, items);
        }
        return;
    }
    if (isWanted(path, lastPathComponent(path), extensions, excludePrefix))
        GXWorkspace::addAnImageWithPath(path, items);
}

} // namespace

// ---- Pictures ---------------------------------------------------------------------

Image GXWorkspace::loadImageByName(const QString& name)
{
    if (name.isEmpty())
        return Image();
    if (Image image = bundleImageNamed(name); !image.isNull())
        return image;

    // The folders take the name as a path below them, an absolute one too.
    QString relative = name;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    QString found = regularFileInside(getSandboxResourcesPath(), relative);
    if (found.isEmpty())
        found = regularFileInside(texturesFolder(), relative);
    if (found.isEmpty() && pathExtension(name).compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        // Textures once shipped as PDF are PNG files now.
        found = regularFileInside(texturesFolder(), deletingPathExtension(relative) + QStringLiteral(".png"));
    }
    if (found.isEmpty())
        found = regularFileInside(contentPath(), relative);
    if (found.isEmpty() && name.startsWith(QLatin1Char('/'))) {
        // A picture named by where it once was: its copy in the resources
        // folder, else the file itself.
        found = regularFileInside(getSandboxResourcesPath(), lastPathComponent(name));
        if (found.isEmpty() && QFileInfo(name).isFile())
            found = name;
    }
    return registered(readPicture(found), name);
}

QString GXWorkspace::pathForImageResource(const QString& name)
{
    if (name.isEmpty())
        return QString();
    QStringList types = ImageRepresentationRegistry::imageFileTypes();
    if (!types.contains(QLatin1String("svg")))
        types.append(QStringLiteral("svg"));
    QStringList candidates;
    if (types.contains(pathExtension(name).toLower()))
        candidates.append(name);
    for (const QString& type : types)
        candidates.append(name + QLatin1Char('.') + type);

    const QString root = bundleResourcesRoot();
    for (const QString& folder : {root, appendingPathComponent(root, QStringLiteral("Images"))}) {
        for (const QString& candidate : candidates) {
            const QString path = regularFileInside(folder, candidate);
            if (!path.isEmpty())
                return path;
        }
    }
    return QString();
}

QString GXWorkspace::templateImageCacheKey(const QString& name, bool colored, const QString& suffix)
{
    QString key = name;
    if (colored)
        key += QStringLiteral("_colored");
    if (!suffix.isEmpty())
        key = QStringLiteral("%1_%2").arg(key, suffix);
    return key;
}

Image GXWorkspace::templateImageNamed(const QString& name, const QColor& accentColor, const QSizeF& size,
                                      const QString& suffix)
{
    return templateImageNamed(name, accentColor, size, suffix, Image::screenScale());
}

Image GXWorkspace::templateImageNamed(const QString& name, const QColor& accentColor, const QSizeF& size,
                                      const QString& suffix, double ratio)
{
    if (!(std::isfinite(ratio) && ratio > 0))
        ratio = Image::screenScale();
    const QString key = templateImageCacheKey(name, accentColor.isValid(), suffix);
    if (Image cached = ImageAdditions::templateImageNamed(key, ratio); !cached.isNull())
        return cached;

    const QString path = pathForImageResource(name);
    if (path.isEmpty())
        return Image();
    const bool isSVG = pathExtension(path).compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
    // Vectors are drawn at the size asked for, so they stay sharp; a raster
    // picture takes its double-density file where the device has the pixels.
    Image loaded;
    if (isSVG) {
        loaded = svgPicture(path, size, ratio);
    } else {
        const QString doubled = ratio > 1 ? pathForImageResource(name + QStringLiteral("@2x")) : QString();
        loaded = doubled.isEmpty() ? Image() : readPicture(doubled);
        if (!loaded.isNull()) {
            const Image single = readPicture(path);
            loaded.setSize(single.isNull() ? loaded.size() / 2.0 : single.size());
        } else {
            loaded = readPicture(path);
        }
    }
    if (loaded.isNull())
        return Image();

    Image result = loaded;
    if (accentColor.isValid())
        result = ImageAdditions::imageWithTintColor(loaded, accentColor, size, ratio);
    else if (!size.isEmpty() && loaded.size() != size)
        result = centredInSize(loaded, size, ratio);
    ImageAdditions::setTemplateName(result, key, ratio);
    return result;
}

Image GXWorkspace::templateImageNamed(const QString& name, const QColor& accentColor)
{
    return templateImageNamed(name, accentColor, QSizeF(), QString());
}

Image GXWorkspace::thumbForStrokeStyle(qint64 style)
{
    static const std::array<QString, 4> names{
        QStringLiteral("stroke_style_solid"),
        QStringLiteral("stroke_style_dash"),
        QStringLiteral("stroke_style_dot"),
        QStringLiteral("stroke_style_dashdot"),
    };
    if (style < 0 || style >= qint64(names.size()))
        return Image();
    return bundleImageNamed(names[std::size_t(style)]);
}

// ---- Collecting picture files -------------------------------------------------------

void GXWorkspace::addImagesWithPath(const QString& path, bool recursive, TextureMaterialItems& items,
                                    const QStringList& pathExtensions, const QString& excludePrefix)
{
    QSet<QString> visitedFolders;
    collectImages(path, recursive, items, pathExtensions, excludePrefix, visitedFolders);
}

void GXWorkspace::addImagesWithPath(const QString& path, bool recursive, TextureMaterialItems& items)
{
    static const QStringList lowerCaseTypes = [] {
        QStringList types;
        for (const QString& type : ImageAdditions::imageFileTypesEx()) {
            if (!types.contains(type.toLower()))
                types.append(type.toLower());
        }
        return types;
    }();
    addImagesWithPath(path, recursive, items, lowerCaseTypes);
}

void GXWorkspace::addImagesWithPathList(const QStringList& paths, TextureMaterialItems& items)
{
    for (const QString& path : paths)
        addAnImageWithPath(path, items);
}

std::shared_ptr<TextureMaterialItem> GXWorkspace::addAnImageWithPath(const QString& path, TextureMaterialItems& items)
{
    if (lastPathComponent(path).startsWith(QLatin1Char('.')))
        return nullptr;
    auto item = std::make_shared<TextureMaterialItem>();
    item->setPath(path);
    items.push_back(item);
    return item;
}

// ---- Notifications ------------------------------------------------------------------

QObject* GXWorkspace::notificationSender()
{
    // Never released: notifications may be posted while the process winds down.
    static QObject* sender = [] {
        auto* object = new QObject;
        object->setObjectName(QStringLiteral("GXWorkspace"));
        return object;
    }();
    return sender;
}
