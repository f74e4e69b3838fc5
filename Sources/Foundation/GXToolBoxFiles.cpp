// GXToolBox: stretching outlines, flipping and cutting images, identifiers in
// file names, and the file-wrapper tree of a document package.

#include "Sources/Foundation/GXToolBox.h"

#include "Platform/Foundation/PathNames.h"
#include "Sources/Foundation/ToolBoxLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>
#include <QTransform>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

using PathNames::appendingPathComponent;
using PathNames::deletingPathExtension;
using PathNames::lastPathComponent;
using PathNames::pathExtension;

// ---- Images

// A transparent image of the same pixel size as `image`, ready for drawing
// in pixels; the pixel ratio is given back by the caller.
QImage blankLike(const QImage& image)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    return result;
}

QImage withPixelRatio(QImage image, qreal ratio)
{
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage mirrored(const QImage& image, bool horizontally)
{
    if (image.isNull())
        return QImage();
    QImage source = image;
    source.setDevicePixelRatio(1.0);
    QImage result = blankLike(image);
    {
        QPainter painter(&result);
        if (horizontally)
            painter.setTransform(QTransform(-1.0, 0.0, 0.0, 1.0, image.width(), 0.0));
        else
            painter.setTransform(QTransform(1.0, 0.0, 0.0, -1.0, 0.0, image.height()));
        painter.drawImage(QPointF(0.0, 0.0), source);
    }
    return withPixelRatio(std::move(result), image.devicePixelRatio());
}

// The sprite sheet's row for an icon index: the sheet's rows are not in
// index order past the first sixteen.
qint64 spriteRowForIndex(qint64 index)
{
    if (index <= 15)
        return index;
    if (index <= 22)
        return index + 2;
    if (index == 23)
        return 16;
    if (index == 24)
        return 17;
    if (index == 25)
        return 27;
    return index - 80;
}

// ---- Identifiers

const QRegularExpression& uuidSuffixExpression()
{
    // Whole name: anything, the suffix, and optionally an extension. The
    // greedy first group makes the suffix the last one in the name.
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(
        QStringLiteral("(.+)_GX[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}(\\..+)?")));
    return expression;
}

// ---- File wrappers

// The components of a relative name inside a package; names that are
// absolute or step out with ".." are refused, so nothing leaves the tree.
Result<QStringList> packageComponents(const QString& name)
{
    if (name.contains(QChar(0)) || name.startsWith(QLatin1Char('/')))
        return Result<QStringList>::failure(
            QStringLiteral("The name \"%1\" is outside the package it belongs to.").arg(name));
    QStringList components;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return Result<QStringList>::failure(
                QStringLiteral("The name \"%1\" is outside the package it belongs to.").arg(name));
        components.append(part);
    }
    if (components.isEmpty())
        return Result<QStringList>::failure(QStringLiteral("The name \"%1\" names no file.").arg(name));
    return components;
}

// Walks the package along the name, creating the missing folders, and
// adds the wrapper that `makeLast` gives under the last component when
// nothing is there yet. An entry that exists under the full name is kept.
template <class MakeLast>
Status insertIntoPackage(FileWrapper* wrapper, const QString& name, MakeLast makeLast)
{
    if (!wrapper)
        return Status::failure(QStringLiteral("There is no package to copy into."));
    const Result<QStringList> components = packageComponents(name);
    if (!components)
        return Status::failure(components.error());

    FileWrapper* current = wrapper;
    for (qsizetype i = 0; i < components->size(); ++i) {
        const QString& component = components->at(i);
        const bool last = i + 1 == components->size();
        if (!current->isDirectory())
            return Status::failure(
                QStringLiteral("The name \"%1\" leads through a file of the package.").arg(name));
        if (FileWrapper* child = current->fileWrapperNamed(component)) {
            current = child;
            continue;
        }
        if (!last) {
            FileWrapper folder = FileWrapper::directory();
            folder.setPreferredFilename(component);
            current = current->addFileWrapper(std::move(folder));
            if (!current)
                return Status::failure(QStringLiteral("The folder \"%1\" cannot be added to the package.").arg(component));
            continue;
        }
        Result<FileWrapper> made = makeLast(component);
        if (!made)
            return Status::failure(made.error());
        const QString preferred = made->preferredFilename();
        if (!current->addFileWrapper(std::move(made).value()))
            return Status::failure(
                QStringLiteral("\"%1\" cannot be added to the package under the name \"%2\".").arg(name, preferred));
        return success();
    }
    return success(); // the entry was there already: never replaced
}

} // namespace

// ---- Outlines ---------------------------------------------------------------------

void GXToolBox::stretchPath(BezierPath* path, const QSizeF& size)
{
    if (!path)
        return;
    const QRectF bounds = path->bounds();
    // A flat path cannot be stretched to a height (nor a thin one to a width).
    if (!(bounds.width() > 0.0 && bounds.height() > 0.0))
        return;
    path->transformUsingAffineTransform(
        QTransform::fromScale(size.width() / bounds.width(), size.height() / bounds.height()));
}

void GXToolBox::stretchPathArray(GXBezierPathArray* array, const QSizeF& size)
{
    if (!array || array->isEmpty())
        return;
    const QRectF bounds = array->bounds();
    if (!(bounds.width() > 0.0 && bounds.height() > 0.0))
        return;
    const QTransform scale = QTransform::fromScale(size.width() / bounds.width(), size.height() / bounds.height());
    for (BezierPath& path : array->mainArray())
        path.transformUsingAffineTransform(scale);
}

// ---- Images -----------------------------------------------------------------------

QImage GXToolBox::flipImageHorizontally(const QImage& image)
{
    return mirrored(image, true);
}

QImage GXToolBox::flipImageVertically(const QImage& image)
{
    return mirrored(image, false);
}

QImage GXToolBox::highlightControlImageWithImage(const QImage& image)
{
    if (image.isNull())
        return QImage();
    // Drawn once with source-over on a clear image: the image itself.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(1.0);
    const QImage source = result; // writing to `result` detaches it from `source`
    // Then again with plus-darker at half opacity, on premultiplied values:
    // alpha = min(1, as + ad), colour = max(0, alpha - (ad - cd) - (as - cs)).
    for (int y = 0; y < result.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb s = src[x];
            const QRgb d = dst[x];
            const int as = (qAlpha(s) + 1) / 2;
            const int ad = qAlpha(d);
            const int alpha = std::min(255, as + ad);
            auto channel = [&](int cs, int cd) {
                cs = (cs + 1) / 2;
                return std::clamp(alpha - (ad - cd) - (as - cs), 0, alpha);
            };
            dst[x] = qRgba(channel(qRed(s), qRed(d)), channel(qGreen(s), qGreen(d)),
                           channel(qBlue(s), qBlue(d)), alpha);
        }
    }
    return withPixelRatio(std::move(result), image.devicePixelRatio());
}

QImage GXToolBox::imageAtIndex(qint64 index, const QImage& imageMap, const QSizeF& itemSize)
{
    if (index < 0 || imageMap.isNull() || !(itemSize.width() > 0.0 && itemSize.height() > 0.0))
        return QImage();
    const qint64 row = spriteRowForIndex(index);
    const qreal ratio = imageMap.devicePixelRatio();
    const double sheetHeight = imageMap.height() / ratio;
    if (row < 0 || double(row) >= std::trunc(sheetHeight / itemSize.height()))
        return QImage();

    // Rows count from the top of the sheet.
    const QRectF sourcePixels(0.0, double(row) * itemSize.height() * ratio, itemSize.width() * ratio,
                              itemSize.height() * ratio);
    const QSize cellPixels(int(std::ceil(itemSize.width() * ratio)), int(std::ceil(itemSize.height() * ratio)));
    QImage cell(cellPixels, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    {
        QImage sheet = imageMap;
        sheet.setDevicePixelRatio(1.0);
        QPainter painter(&cell);
        painter.drawImage(QRectF(QPointF(0.0, 0.0), sourcePixels.size()), sheet, sourcePixels);
    }
    return withPixelRatio(std::move(cell), ratio);
}

// ---- Identifiers --------------------------------------------------------------------

QString GXToolBox::stringWithUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString GXToolBox::addUUIDSuffix(const QString& name)
{
    if (hasUUIDSuffix(name))
        return name;
    const QString uuid = stringWithUUID();
    const QString extension = pathExtension(name);
    if (extension.isEmpty())
        return name + QStringLiteral("_GX") + uuid;
    return deletingPathExtension(name) + QStringLiteral("_GX") + uuid + QLatin1Char('.') + extension;
}

QString GXToolBox::removeUUIDSuffix(const QString& name)
{
    // The suffix itself is cut out, wherever the name's last "." lies: a name
    // such as "a_GX<UUID>.tar.gz" gives "a.tar.gz".
    const QRegularExpressionMatch match = uuidSuffixExpression().match(name);
    if (!match.hasMatch())
        return name;
    return match.captured(1) + match.captured(2);
}

bool GXToolBox::hasUUIDSuffix(const QString& name)
{
    return uuidSuffixExpression().match(name).hasMatch();
}

// ---- File-wrapper packages ----------------------------------------------------------------

Status GXToolBox::copyFile(const QString& filePath, FileWrapper* wrapper, const QString& name)
{
    if (filePath.isEmpty())
        return Status::failure(QStringLiteral("There is no file to copy."));
    if (!wrapper)
        return Status::failure(QStringLiteral("There is no package to copy into."));
    if (!QFileInfo::exists(filePath))
        return Status::failure(QStringLiteral("There is no file at \"%1\".").arg(filePath));
    const QString entryName = name.isEmpty() ? lastPathComponent(filePath) : name;
    const Status status = insertIntoPackage(wrapper, entryName, [&](const QString& component) {
        Result<FileWrapper> file = FileWrapper::fromPath(filePath);
        if (!file) {
            qCWarning(lcToolBox).noquote()
                << QStringLiteral("filewrapper creation error for file path: %1").arg(filePath);
            return file;
        }
        file.value().setPreferredFilename(component);
        return file;
    });
    if (!status)
        qCWarning(lcToolBox).noquote() << status.error();
    return status;
}

Status GXToolBox::copyFile(const FileWrapper& file, FileWrapper* wrapper, const QString& path)
{
    const Status status = insertIntoPackage(wrapper, path, [&](const QString&) { return Result<FileWrapper>(file); });
    if (!status)
        qCWarning(lcToolBox).noquote() << status.error();
    return status;
}

FileWrapper* GXToolBox::subDirectoryAtWrapper(FileWrapper& wrapper, const QString& name)
{
    if (!wrapper.isDirectory() || !FileWrapper::isValidName(name))
        return nullptr;
    if (FileWrapper* child = wrapper.fileWrapperNamed(name))
        return child->isDirectory() ? child : nullptr;
    FileWrapper folder = FileWrapper::directory();
    folder.setPreferredFilename(name);
    return wrapper.addFileWrapper(std::move(folder));
}

void GXToolBox::expandWrapper(const FileWrapper& wrapper, const QString& folderPath,
                              QMap<QString, FileWrapper>& files)
{
    const QString name = wrapper.filename().isEmpty() ? wrapper.preferredFilename() : wrapper.filename();
    const QString path = appendingPathComponent(folderPath, name);
    if (wrapper.isRegularFile()) {
        files.insert(path, wrapper);
        return;
    }
    for (const FileWrapper& child : wrapper.fileWrappers())
        expandWrapper(child, path, files);
}
