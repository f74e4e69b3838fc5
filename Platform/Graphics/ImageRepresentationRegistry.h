#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/ImageRepresentation.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QMimeData;

// One kind of representation that pictures can be read into, chosen by file
// type, by the bytes themselves or by what the pasteboard offers.
struct ImageRepresentationKind
{
    // The representation class's name ("GXSVGImageRep").
    QString className;
    // File extensions in lower case ("svg"); compared ignoring case.
    QStringList fileTypes;
    // Pasteboard (MIME) types the kind can read, in order of preference.
    QStringList pasteboardTypes;

    // Whether the bytes look like this kind; must not parse more than a
    // quick look needs. Required.
    std::function<bool(const QByteArray& data)> canInitWithData;
    // Makes the representation from the bytes, or explains why not. Required.
    std::function<Result<std::shared_ptr<ImageRepresentation>>(const QByteArray& data)> fromData;
    // Whether the pasteboard offers this kind. Optional.
    std::function<bool(const QMimeData& pasteboard)> canInitWithPasteboard;
    // Makes the representation from the pasteboard. Optional.
    std::function<Result<std::shared_ptr<ImageRepresentation>>(const QMimeData& pasteboard)> fromPasteboard;
};

// The kinds of representation the process can read, built-in ones (bitmaps,
// PDF) first, then those registered at load, in order. Registration is
// thread-safe; a kind registered twice under one class name replaces the
// first.
class ImageRepresentationRegistry
{
public:
    static void registerKind(ImageRepresentationKind kind);
    static std::vector<ImageRepresentationKind> kinds();

    // The first kind that lists the extension (any case); null when none.
    static std::unique_ptr<ImageRepresentationKind> kindForFileType(const QString& extension);
    // The first kind whose canInitWithData answers yes. Bitmaps and PDF, with
    // exact signatures, are asked before the registered kinds.
    static std::unique_ptr<ImageRepresentationKind> kindForData(const QByteArray& data);
    static std::unique_ptr<ImageRepresentationKind> kindForPasteboard(const QMimeData& pasteboard);

    // Every readable extension, each kind's in its order, without repeats.
    static QStringList imageFileTypes();
    static QStringList imagePasteboardTypes();

private:
    ImageRepresentationRegistry() = delete;
};
