/*
 * Keeps one process-wide list of picture kinds and answers which of them can read a given file
 * type, block of data or pasteboard. The list starts with PDF and bitmaps, and registerKind
 * appends to it or replaces an entry of the same class name. Lookups go through kinds(), which
 * copies the list under the mutex, so tests and readers run on the copy with the lock released.
 * Order in the list decides ties, since the first kind that matches is taken. Asking for the kinds
 * is also what fills in the bitmap file types.
 */
#include "Platform/Graphics/ImageRepresentationRegistry.h"

#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/PDFImageRep.h"

#include <QMimeData>
#include <QMutex>
#include <QMutexLocker>

namespace {

// A Result holding a pointer to the concrete class is rebuilt as one holding the base class, so
// that the readers fit the function types of ImageRepresentationKind. An error message passes
// through unchanged.
template <class Rep>
Result<std::shared_ptr<ImageRepresentation>> upcast(Result<std::shared_ptr<Rep>> made)
{
    if (!made)
        return Result<std::shared_ptr<ImageRepresentation>>::failure(made.error());
    return std::shared_ptr<ImageRepresentation>(std::move(made).value());
}

ImageRepresentationKind bitmapKind()
{
    ImageRepresentationKind kind;
    kind.className = BitmapImageRep::kClassName;
    // The file types are filled in when the kinds are first asked for
    // (Registry::resolveBitmapFileTypes).
    kind.pasteboardTypes = {QStringLiteral("image/png"), QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
                            QStringLiteral("image/gif"), QStringLiteral("image/bmp"), QStringLiteral("image/webp")};
    kind.canInitWithData = &BitmapImageRep::canInitWithData;
    kind.fromData = [](const QByteArray& data) {
        return upcast(BitmapImageRep::imageRepWithData(data));
    };
    // The list of types is captured by value because kind is a local that is gone by the time the
    // function is called.
    kind.canInitWithPasteboard = [types = kind.pasteboardTypes](const QMimeData& pasteboard) {
        for (const QString& type : types) {
            if (pasteboard.hasFormat(type))
                return true;
        }
        return false;
    };
    kind.fromPasteboard = [types = kind.pasteboardTypes](const QMimeData& pasteboard) {
        // The order of the list decides: a pasteboard offering both PNG and JPEG is read as PNG.
        // If decoding that format fails, the failure is returned and the remaining formats are not
        // tried.
        for (const QString& type : types) {
            if (pasteboard.hasFormat(type))
                return upcast(BitmapImageRep::imageRepWithData(pasteboard.data(type)));
        }
        return Result<std::shared_ptr<ImageRepresentation>>::failure(
            QStringLiteral("The pasteboard holds no picture."));
    };
    return kind;
}

ImageRepresentationKind pdfKind()
{
    ImageRepresentationKind kind;
    kind.className = PDFImageRep::kClassName;
    kind.fileTypes = {QStringLiteral("pdf")};
    kind.pasteboardTypes = {QStringLiteral("application/pdf")};
    kind.canInitWithData = &PDFImageRep::canInitWithData;
    kind.fromData = [](const QByteArray& data) { return upcast(PDFImageRep::imageRepWithData(data)); };
    kind.canInitWithPasteboard = [](const QMimeData& pasteboard) {
        return pasteboard.hasFormat(QStringLiteral("application/pdf"));
    };
    kind.fromPasteboard = [](const QMimeData& pasteboard) {
        return upcast(PDFImageRep::imageRepWithData(pasteboard.data(QStringLiteral("application/pdf"))));
    };
    return kind;
}

struct Registry
{
    QMutex mutex;
    std::vector<ImageRepresentationKind> kinds;
    bool bitmapFileTypesResolved = false;

    // The bitmap kind's file types are the toolkit's readable formats, and
    // asking for those loads every image format plug-in with the libraries
    // it needs. Kinds register from static initialisers, at every start:
    // the list is made when a kind is first asked for, which a process that
    // never reads a picture file (an export from the command line) never
    // does. Called with the mutex held.
    void resolveBitmapFileTypes()
    {
        if (bitmapFileTypesResolved)
            return;
        // Set before the loop, so the formats are looked up at most once, even if the answer is an
        // empty list.
        bitmapFileTypesResolved = true;
        for (ImageRepresentationKind& kind : kinds) {
            // A kind that took over the bitmap class name and brought its own file types keeps
            // them.
            if (kind.className == BitmapImageRep::kClassName && kind.fileTypes.isEmpty())
                kind.fileTypes = BitmapImageRep::imageFileTypes();
        }
    }
};

Registry& registry()
{
    // Never released: kinds register from static initialisers and may be
    // asked for while the process winds down.
    static Registry* shared = [] {
        // The static local is initialised once even when several threads arrive together, so the
        // built-in kinds are in place before any caller sees the list.
        auto* made = new Registry;
        // PDF before bitmaps, so that the pasteboard's vector form wins over
        // a bitmap of the same picture.
        made->kinds.push_back(pdfKind());
        made->kinds.push_back(bitmapKind());
        return made;
    }();
    return *shared;
}

// Returns a copy owned by the caller, so a later registerKind cannot change or invalidate it. The
// test runs without the registry's mutex; QMutex is not recursive by default, so a test that asked
// the registry something under the lock would deadlock.
std::unique_ptr<ImageRepresentationKind> firstMatching(const std::function<bool(const ImageRepresentationKind&)>& test)
{
    for (const ImageRepresentationKind& kind : ImageRepresentationRegistry::kinds()) {
        if (test(kind))
            return std::make_unique<ImageRepresentationKind>(kind);
    }
    return nullptr;
}

} // namespace

void ImageRepresentationRegistry::registerKind(ImageRepresentationKind kind)
{
    // An incomplete kind is dropped silently. kindForData calls canInitWithData without checking
    // it, so an empty function must not get into the list.
    if (kind.className.isEmpty() || !kind.canInitWithData || !kind.fromData)
        return;
    // kindForFileType lowers the extension it is asked for and then compares exactly, so "SVG" has
    // to be stored as "svg" to be found.
    for (QString& type : kind.fileTypes)
        type = type.toLower();
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (ImageRepresentationKind& existing : r.kinds) {
        if (existing.className == kind.className) {
            // Replacing in place keeps the kind's position, and with it its priority in the
            // lookups.
            existing = std::move(kind);
            return;
        }
    }
    r.kinds.push_back(std::move(kind));
}

std::vector<ImageRepresentationKind> ImageRepresentationRegistry::kinds()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Writes to the shared kinds, so it has to stay after the lock and before the copy.
    r.resolveBitmapFileTypes();
    return r.kinds;
}

std::unique_ptr<ImageRepresentationKind> ImageRepresentationRegistry::kindForFileType(const QString& extension)
{
    const QString lower = extension.toLower();
    // A file without an extension matches no kind, even one that lists an empty type.
    if (lower.isEmpty())
        return nullptr;
    return firstMatching([&](const ImageRepresentationKind& kind) { return kind.fileTypes.contains(lower); });
}

std::unique_ptr<ImageRepresentationKind> ImageRepresentationRegistry::kindForData(const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    return firstMatching([&](const ImageRepresentationKind& kind) { return kind.canInitWithData(data); });
}

std::unique_ptr<ImageRepresentationKind> ImageRepresentationRegistry::kindForPasteboard(const QMimeData& pasteboard)
{
    return firstMatching([&](const ImageRepresentationKind& kind) {
        // The pasteboard functions are optional, and calling an empty std::function throws.
        // Requiring fromPasteboard as well means that a kind returned from here can be read from
        // straight away.
        return kind.canInitWithPasteboard && kind.fromPasteboard && kind.canInitWithPasteboard(pasteboard);
    });
}

QStringList ImageRepresentationRegistry::imageFileTypes()
{
    QStringList types;
    for (const ImageRepresentationKind& kind : kinds()) {
        for (const QString& type : kind.fileTypes) {
            // A type listed by two kinds keeps the place it got from the earlier one, which is
            // also the kind that kindForFileType would choose.
            if (!types.contains(type))
                types.append(type);
        }
    }
    return types;
}

QStringList ImageRepresentationRegistry::imagePasteboardTypes()
{
    QStringList types;
    for (const ImageRepresentationKind& kind : kinds()) {
        for (const QString& type : kind.pasteboardTypes) {
            if (!types.contains(type))
                types.append(type);
        }
    }
    return types;
}
