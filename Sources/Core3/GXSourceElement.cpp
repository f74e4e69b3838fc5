/*
 * Rebuilds an element from the dictionaries of a saved document. The header chooses how the saved
 * object is read: as archived text, as outlines that become a shape, as a path, or unchanged.
 * initWithBigDataDict unwraps the inner dictionary, leaves the reading to initWithDataDict, and
 * then may put back a picture from the archive's own copy. Reading stops at the first problem, so
 * a caller gets either an element or a message.
 */
#include "Sources/Core3/GXSourceElement.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Core3ArchiveCoders.h"
#include "Sources/Core3/GXShape.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QImage>

namespace {

// Adds the common prefix once. Messages from deeper calls are wrapped here, and an error that
// already came from here is passed on as it is.
Result<GXSourceElement> failure(const QString& message)
{
    return Result<GXSourceElement>::failure(QStringLiteral("source element: ") + message);
}

// The full path a saved custom-icon path stands for. Paths saved with a
// folder placeholder are resolved inside that folder and may not leave it;
// other paths of more than two components keep their last folder and file
// name (they named a folder of another machine).
Result<QString> customIconPath(const QString& saved)
{
    const auto inside = [&saved](const QString& placeholder, const QString& folder) {
        QString rest = saved.mid(placeholder.size());
        // The rest must be relative to the folder: "//Set/a.png" after the placeholder becomes
        // "Set/a.png".
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return ApplicationFolders::resolveInside(folder, rest);
    };
    if (saved.startsWith(GXSourceElement::customIconsPlaceholder))
        return inside(GXSourceElement::customIconsPlaceholder, GXWorkspace::folderCustomIcons());
    if (saved.startsWith(GXSourceElement::customTextIconsPlaceholder))
        return inside(GXSourceElement::customTextIconsPlaceholder, GXPreferencesController::folderCustomTextIcons());
    // Empty parts are skipped, so a leading slash does not count: "/old/Icons/Set/a.png" has four
    // components and becomes the relative "Set/a.png", while "/Set/a.png" has two and is returned
    // unchanged.
    const QStringList components = saved.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.size() > 2)
        return components.mid(components.size() - 2).join(QLatin1Char('/'));
    return saved;
}

// A picture kept in an old archive, as the workspace writes it.
GXWorkspace::PrefetchedImage prefetchedImage(const QByteArray& data)
{
    GXWorkspace::PrefetchedImage image;
    // The leading bytes decide the kind, and one of the three fields is filled. Data that is no
    // readable picture leaves a null bitmap.
    if (data.startsWith("%PDF"))
        image.pdfData = data;
    else if (data.startsWith("%!PS"))
        image.epsData = data;
    else
        image.bitmap = QImage::fromData(data);
    return image;
}

} // namespace

GXSourceElement::GXSourceElement(const QString& header, const QVariant& object) : m_header(header), m_object(object)
{
}

Result<GXSourceElement> GXSourceElement::initWithDataDict(const QVariantMap& dictionary)
{
    // A missing key gives an invalid variant, so an absent header and one of the wrong type fail
    // alike.
    const QVariant header = dictionary.value(key_header);
    if (header.typeId() != QMetaType::QString)
        return failure(QStringLiteral("no header"));

    GXSourceElement element;
    element.m_header = header.toString();
    element.m_representedObject = dictionary.value(key_representedObject);
    const QVariant object = dictionary.value(key_object);

    if (element.m_header == headerText) {
        // Saved as keyed-archive data; anything else leaves the element
        // without a text.
        if (object.typeId() == QMetaType::QByteArray) {
            const Result<AttributedString> text = Core3ArchiveCoders::unarchiveAttributedString(object.toByteArray());
            if (!text)
                return failure(QStringLiteral("unreadable text: ") + text.error());
            element.m_object = QVariant::fromValue(*text);
        } else if (object.metaType() == QMetaType::fromType<AttributedString>()) {
            // The text is already decoded here, so it needs no unarchiving.
            element.m_object = object;
        }
        return element;
    }

    if (element.m_header == headerCombineShape) {
        if (object.typeId() != QMetaType::QVariantList)
            return failure(QStringLiteral("no outlines for \"%1\"").arg(element.m_header));
        auto outlines = std::make_shared<GXBezierPathArray>();
        const Status loaded = outlines->loadData(object.toList());
        if (!loaded)
            return failure(QStringLiteral("unreadable outlines: ") + loaded.error());
        element.m_object = QVariant::fromValue(GXShape::shapeWithBezierPathArray(std::move(outlines)));
        return element;
    }

    const bool pathKind = element.m_header == headerIcons || element.m_header == headerCustomIcons
                          || element.m_header == headerBasicShapes || element.m_header == headerFinder;
    // An unknown header is not an error: its object is kept untouched. A path kind saved without
    // an object also succeeds and stays without one.
    if (!pathKind || !object.isValid()) {
        element.m_object = object;
        return element;
    }
    if (object.typeId() != QMetaType::QString)
        return failure(QStringLiteral("the object of \"%1\" is no text").arg(element.m_header));
    QString path = object.toString();
    // Under headerIcons only a path with the placeholder is resolved, so the shortening to two
    // components happens for headerCustomIcons alone. Paths of the other kinds stay as saved.
    if (element.m_header == headerCustomIcons
        || (element.m_header == headerIcons && path.startsWith(customIconsPlaceholder))) {
        const Result<QString> full = customIconPath(path);
        if (!full)
            return failure(full.error());
        path = *full;
    }
    element.m_object = path;
    return element;
}

Result<GXSourceElement> GXSourceElement::initWithBigDataDict(const QVariantMap& dictionary)
{
    const QVariant saved = dictionary.value(key_sourceElement);
    if (saved.typeId() != QMetaType::QVariantMap)
        return failure(QStringLiteral("no \"%1\"").arg(key_sourceElement));
    Result<GXSourceElement> read = initWithDataDict(saved.toMap());
    if (!read)
        return read;
    GXSourceElement element = *read;

    // A picture whose prefetched file is gone comes back from the archive's
    // copy of it.
    const QVariant image = dictionary.value(key_image);
    const QVariant prefetched = element.m_representedObject;
    // The archive's copy is used only when the saved path no longer names an image file; a picture
    // still on disk is left alone.
    if (image.typeId() == QMetaType::QByteArray && element.m_header == headerFinder
        && prefetched.typeId() == QMetaType::QString && !StringAdditions::isImageFile(prefetched.toString())) {
        const QString path = GXWorkspace::prefetchImage(prefetchedImage(image.toByteArray()));
        // An empty path means no file was made, and the element keeps its saved values. Otherwise
        // both fields take the new path, so that neither still points to the lost file.
        if (!path.isEmpty()) {
            element.m_object = path;
            element.m_representedObject = path;
        }
    }
    return element;
}
