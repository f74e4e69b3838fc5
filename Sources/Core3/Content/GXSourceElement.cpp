/*
 * Builds, saves, compares and copies the pieces of content a layer can hold; the header string
 * decides what the object may be. Reading an old archive goes from initWithBigDataDict through
 * initWithDataDict, which checks the object against its header, turns a saved icon path into a
 * usable one and can rewrite a lost icon file from its outline. saveData goes the other way: it
 * puts the folder placeholder in front of the path and reads the outline from the icon file.
 * Reading and saving can therefore touch the disk and are not plain conversions of values.
 */
#include "Sources/Core3/Content/GXSourceElement.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/BezierPathPropertyList.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXPdfParser.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace {

// Puts the same prefix before each message, so "no header" reaches the caller as "source element:
// no header".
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
        // The slashes go first so that the rest is relative: "[CUSTOM_ICONS]/set/a.pdf" hands
        // "set/a.pdf" to resolveInside, whose error becomes the error of this function.
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return ApplicationFolders::resolveInside(folder, rest);
    };
    if (saved.startsWith(GXSourceElement::customIconsPlaceholder))
        return inside(GXSourceElement::customIconsPlaceholder, GXWorkspace::folderCustomIcons());
    if (saved.startsWith(GXSourceElement::customTextIconsPlaceholder))
        return inside(GXSourceElement::customTextIconsPlaceholder, GXPreferencesController::folderCustomTextIcons());
    // Empty parts are skipped, so "/data/old/set/a.pdf" counts four components and becomes the
    // relative "set/a.pdf", while "/set/a.pdf" has two and is returned unchanged.
    const QStringList components = saved.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.size() > 2)
        return components.mid(components.size() - 2).join(QLatin1Char('/'));
    return saved;
}

// True when the path lies inside one of the two folders custom icons are
// written to (canonical components compared).
bool sourceElementInCustomFolders(const QString& path)
{
    // A relative path, such as the two components customIconPath keeps, is refused before the
    // folders are looked at.
    if (!QDir::isAbsolutePath(path))
        return false;
    return ApplicationFolders::isInside(GXWorkspace::folderCustomIcons(), path)
           || ApplicationFolders::isInside(GXPreferencesController::folderCustomTextIcons(), path);
}

// Writes a custom icon that is gone again from its saved outline. Only
// inside the custom folders: a path elsewhere (one cut from another
// machine's folder, which would land relative to the working folder) is
// never written.
void restoreSourceElementIcon(const QString& path, const QVariant& outline)
{
    // An existing icon is left alone, even if it differs from the saved outline; without an
    // outline there is nothing to draw.
    if (StringAdditions::existFile(path) || !outline.isValid())
        return;
    // A path cut from another machine's folder stays as it is: writing it
    // would land relative to the working folder.
    if (!sourceElementInCustomFolders(path))
        return;
    // A failure is only logged. The caller gets no error, so the element is still read, with a
    // path to a file that was not restored.
    const auto cannot = [&path] { qCWarning(lcLayer).noquote() << QStringLiteral("Sorry. We can't create file %1").arg(path); };
    const Result<BezierPath> read = BezierPathPropertyList::bezierPathWithPropertyList(outline);
    if (!read || read->isEmpty())
        return cannot();
    const QByteArray pdf = BezierPathGlyphexAdditional::pdfData(*read);
    // The icon's folder may be gone too, so it is made before the file is opened.
    if (pdf.isEmpty() || !StringAdditions::createDirectoriesWithAttributes(QFileInfo(path).path()))
        return cannot();
    // QSaveFile writes to a temporary file and renames it in commit(), so a short or failed write
    // leaves no partial icon at the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        return cannot();
}

// The outline of page 1 of a PDF file as a path property list; nothing when
// the file gives none.
QVariant sourceElementOutlineOf(const QString& path)
{
    const Result<BezierPath> outline = GXPdfParser().bezierFromPDFPath(path);
    if (!outline || outline->isEmpty())
        return QVariant();
    return BezierPathPropertyList::propertyListRepresentation(*outline);
}

// "[CUSTOM_ICONS]/rest" for a path inside the custom-shapes folder; empty
// for any other path.
QString sourceElementSavedCustomPath(const QString& path)
{
    const QString folder = QDir::cleanPath(GXWorkspace::folderCustomIcons());
    const QString clean = QDir::cleanPath(path);
    // The added slash keeps a neighbour out: with the folder "/d/Icons", the path
    // "/d/Icons2/a.pdf" fails. The text test is needed for the cut below to be right, and isInside
    // adds the comparison of canonical components.
    if (!clean.startsWith(folder + QLatin1Char('/')) || !ApplicationFolders::isInside(folder, clean))
        return QString();
    // The cut keeps the slash: "/d/Icons/set/a.pdf" becomes "[CUSTOM_ICONS]/set/a.pdf", and
    // customIconPath strips it again on reading.
    return GXSourceElement::customIconsPlaceholder + clean.mid(folder.size());
}

// A picture kept in an old archive, as the workspace writes it.
GXWorkspace::PrefetchedImage prefetchedImage(const QByteArray& data)
{
    // The first bytes choose the one field that is filled. Data with neither mark goes to QImage,
    // which gives a null bitmap when it cannot read it.
    GXWorkspace::PrefetchedImage image;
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
    const QVariant header = dictionary.value(key_header);
    // A missing key gives an invalid QVariant, so this one test refuses both an absent header and
    // one of another type.
    if (header.typeId() != QMetaType::QString)
        return failure(QStringLiteral("no header"));

    GXSourceElement element;
    element.m_header = header.toString();
    // Taken without a type check, so code that uses it has to test the type first, as
    // initWithBigDataDict does.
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
            // saveData puts the AttributedString itself into the dictionary, so a dictionary that
            // was never archived is read here.
            element.m_object = object;
        }
        return element;
    }

    if (element.m_header == headerCombineShape) {
        if (object.typeId() != QMetaType::QVariantList)
            return failure(QStringLiteral("no outlines for \"%1\"").arg(element.m_header));
        auto outlines = std::make_shared<GXBezierPathArray>();
        // Loaded before the shape is made, because a custom shape takes its cached bounds from the
        // outlines at that moment.
        const Status loaded = outlines->loadData(object.toList());
        if (!loaded)
            return failure(QStringLiteral("unreadable outlines: ") + loaded.error());
        element.m_object = QVariant::fromValue(GXShape::shapeWithBezierPathArray(std::move(outlines)));
        return element;
    }

    const bool pathKind = element.m_header == headerIcons || element.m_header == headerCustomIcons
                          || element.m_header == headerBasicShapes || element.m_header == headerFinder;
    // Other headers keep an object of any type, and a path kind without an object still gives an
    // element, so object() can be invalid after a successful read.
    if (!pathKind || !object.isValid()) {
        element.m_object = object;
        return element;
    }
    if (object.typeId() != QMetaType::QString)
        return failure(QStringLiteral("the object of \"%1\" is no text").arg(element.m_header));
    QString path = object.toString();
    // A "Custom Icons" path goes through customIconPath with or without a placeholder. An "Icons"
    // object does so only with one, since it may otherwise be a shape name or a path relative to
    // the icon folder, which must stay as saved.
    if (element.m_header == headerCustomIcons
        || (element.m_header == headerIcons && path.startsWith(customIconsPlaceholder))) {
        const Result<QString> full = customIconPath(path);
        if (!full)
            return failure(full.error());
        path = *full;
        element.m_object = path;
        // Needs the resolved path and the represented object set above, which is where the saved
        // outline of an icon is found.
        restoreSourceElementIcon(path, element.m_representedObject);
        return element;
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
    // The picture is used only if the represented object is a path that no longer leads to an
    // image file. An element made by elementWithImagePath has no represented object and keeps its
    // path.
    if (image.typeId() == QMetaType::QByteArray && element.m_header == headerFinder
        && prefetched.typeId() == QMetaType::QString && !StringAdditions::isImageFile(prefetched.toString())) {
        const QString path = GXWorkspace::prefetchImage(prefetchedImage(image.toByteArray()));
        // With an empty path the element keeps its old object and represented object, and the read
        // still succeeds.
        if (!path.isEmpty()) {
            element.m_object = path;
            element.m_representedObject = path;
        }
    }
    return element;
}

GXSourceElement GXSourceElement::elementWithAttributedString(const AttributedString& text)
{
    return GXSourceElement(headerText, QVariant::fromValue(text));
}

GXSourceElement GXSourceElement::emptyElement()
{
    return elementWithAttributedString(AttributedString());
}

GXSourceElement GXSourceElement::elementWithCombineShape(std::shared_ptr<GXShape> shape)
{
    return GXSourceElement(headerCombineShape, QVariant::fromValue(std::move(shape)));
}

GXSourceElement GXSourceElement::elementWithCombineShape(std::shared_ptr<GXShape> shape, const QVariant& layersInfo,
                                                         qint64 compositeOperation)
{
    GXSourceElement element = elementWithCombineShape(std::move(shape));
    element.m_representedObject = QVariantMap{{QStringLiteral("layersInfo"), layersInfo},
                                              {QStringLiteral("operation"), compositeOperation}};
    return element;
}

GXSourceElement GXSourceElement::elementWithCustomIconByPath(const QString& path)
{
    GXSourceElement element(headerCustomIcons, path);
    // canonicalFilePath() is empty for a missing file, and the represented object then stays
    // invalid. The date lets isEqualTo notice an edited file: the same path with a newer date is a
    // different element.
    const QFileInfo file(QFileInfo(path).canonicalFilePath());
    if (file.exists())
        element.m_representedObject = file.lastModified();
    return element;
}

GXSourceElement GXSourceElement::elementWithImagePath(const QString& path)
{
    return GXSourceElement(headerFinder, path);
}

GXSourceElement GXSourceElement::elementWithPrefetchedImagePath(const QString& path)
{
    GXSourceElement element(headerFinder, path);
    element.m_representedObject = path;
    return element;
}

QVariantMap GXSourceElement::saveData() const
{
    // Starts from the raw header and object; the branches below replace an entry by inserting
    // under the same key.
    QVariantMap saved{{key_header, m_header}, {key_object, m_object}};
    // An invalid represented object gets no key, and the absent key reads back as an invalid
    // value.
    const auto addRepresented = [this, &saved] {
        if (m_representedObject.isValid())
            saved.insert(key_representedObject, m_representedObject);
    };
    if (m_header == headerText) {
        addRepresented();
        return saved;
    }
    if (m_header == headerCombineShape) {
        const auto shape = m_object.value<std::shared_ptr<GXShape>>();
        // The outlines are saved scaled to a 100 by 100 square, so the original size of the shape
        // is not in the dictionary. A null shape leaves the object as it is.
        if (shape)
            if (const auto outlines = shape->bezierPathArrayWithRect(QRectF(0, 0, 100, 100)))
                saved.insert(key_object, outlines->saveData());
        addRepresented();
        return saved;
    }
    const QString path = m_object.typeId() == QMetaType::QString ? m_object.toString() : QString();
    const QString custom = path.isEmpty() ? QString() : sourceElementSavedCustomPath(path);
    if ((m_header == headerIcons || m_header == headerCustomIcons) && !custom.isEmpty()) {
        saved.insert(key_object, custom);
        // The represented object held in memory is not saved here: for an icon from
        // elementWithCustomIconByPath it is a file date, not an outline. If the file gives no
        // outline, the key is left out.
        if (const QVariant outline = sourceElementOutlineOf(path); outline.isValid())
            saved.insert(key_representedObject, outline);
        return saved;
    }
    // The header changes but the object does not, so on reading, a path without the placeholder
    // comes back as saved instead of going through customIconPath.
    if (m_header == headerCustomIcons) {
        saved.insert(key_header, headerIcons);
        if (!path.isEmpty()) {
            // If the path does not resolve inside the icon-art folder, or the file there gives no
            // outline, the element is saved without a represented object.
            const Result<QString> art = ApplicationFolders::resolveInside(iconartPath(), path);
            if (art)
                if (const QVariant outline = sourceElementOutlineOf(*art); outline.isValid())
                    saved.insert(key_representedObject, outline);
        }
        return saved;
    }
    addRepresented();
    return saved;
}

bool GXSourceElement::isEqualTo(const GXSourceElement& other) const
{
    if (this == &other)
        return true;
    // Shapes compare as shared pointers, so a combined shape and its copy() differ even with the
    // same outlines.
    return m_header == other.m_header && m_object == other.m_object && m_representedObject.isValid()
           && m_representedObject == other.m_representedObject;
}

GXSourceElement GXSourceElement::copy() const
{
    GXSourceElement element(m_header, m_object);
    // The value is a null pointer for an object of another type, so texts and paths keep the
    // object taken over by the constructor.
    if (const auto shape = m_object.value<std::shared_ptr<GXShape>>())
        element.m_object = QVariant::fromValue(shape->copy());
    element.m_representedObject = m_representedObject;
    return element;
}

QString GXSourceElement::description() const
{
    QString object;
    // A text is shown by its characters; other objects go through QDebug, whose trailing space is
    // trimmed below.
    if (m_object.metaType() == QMetaType::fromType<AttributedString>())
        object = m_object.value<AttributedString>().string();
    else
        QDebug(&object).noquote() << m_object;
    QString represented = QStringLiteral("(nil)");
    if (m_representedObject.isValid()) {
        represented.clear();
        QDebug(&represented).noquote() << m_representedObject;
    }
    // All values go into one arg() call, which replaces the markers in a single pass; with chained
    // calls, a "%3" inside the header would be taken for a marker.
    return QStringLiteral("GXSourceElement(%1)\nheader = %2\nobject = %3\nrepresentedObject = %4")
        .arg(QString::asprintf("%p", static_cast<const void*>(this)), m_header, object.trimmed(), represented.trimmed());
}
