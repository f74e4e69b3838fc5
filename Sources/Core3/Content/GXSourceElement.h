#pragma once

#include "Platform/Foundation/Result.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class AttributedString;
class GXShape;

// A piece of layer content picked in a browser: a header naming its kind,
// an object (text, shape, file path) and an optional represented object.
//
// Objects by header:
//   "Text"          AttributedString
//   "Combine Shape" std::shared_ptr<GXShape> wrapping the saved outlines
//   "Icons"         QString, an icon file relative to the icon folder (or a
//                   full path into the custom-shapes folder), or a shape name
//   "Basic Shapes"  QString, a shape name
//   "Custom Icons"  QString, the full path of a custom icon file
//   "Finder"        QString, the path of a picture file
// The represented object is kept as read: for "Custom Icons" and saved icons
// the path property list of the outline.
//
// Saved elements come from documents, so reading checks every value: a
// dictionary that is not an element gives an error, never an element with a
// value of the wrong kind.
class GXSourceElement
{
public:
    // Keys of the saved element.
    static inline const QString key_header = QStringLiteral("header");
    static inline const QString key_object = QStringLiteral("object");
    static inline const QString key_representedObject = QStringLiteral("representedObject");
    // Keys of the outer dictionary an old layer archive keeps as its
    // "data source".
    static inline const QString key_sourceElement = QStringLiteral("source element");
    static inline const QString key_image = QStringLiteral("image");

    // Headers.
    static inline const QString headerText = QStringLiteral("Text");
    static inline const QString headerIcons = QStringLiteral("Icons");
    static inline const QString headerBasicShapes = QStringLiteral("Basic Shapes");
    static inline const QString headerCombineShape = QStringLiteral("Combine Shape");
    static inline const QString headerFinder = QStringLiteral("Finder");
    static inline const QString headerCustomIcons = QStringLiteral("Custom Icons");

    // Placeholders that saved paths carry in front of the custom folders.
    static inline const QString customIconsPlaceholder = QStringLiteral("[CUSTOM_ICONS]");
    static inline const QString customTextIconsPlaceholder = QStringLiteral("[CUSTOM_TEXT_ICONS]");

    // No header, no object, no represented object.
    GXSourceElement() = default;
    GXSourceElement(const QString& header, const QVariant& object);

    // "Text" with the string; emptyElement: "Text" with an empty string.
    static GXSourceElement elementWithAttributedString(const AttributedString& text);
    static GXSourceElement emptyElement();
    // "Combine Shape"; with layers info, the represented object is
    // {"layersInfo": layersInfo, "operation": operation}.
    static GXSourceElement elementWithCombineShape(std::shared_ptr<GXShape> shape);
    static GXSourceElement elementWithCombineShape(std::shared_ptr<GXShape> shape, const QVariant& layersInfo,
                                                   qint64 compositeOperation);
    // "Custom Icons" with the path; the represented object is the
    // modification date of the file (links resolved), none when unreadable.
    static GXSourceElement elementWithCustomIconByPath(const QString& path);
    // "Finder" with the path; prefetched: the path is the represented
    // object too.
    static GXSourceElement elementWithImagePath(const QString& path);
    static GXSourceElement elementWithPrefetchedImagePath(const QString& path);

    // An element rebuilt from its saved dictionary: "header" (a string),
    // "object" by header and an optional "representedObject". A "Text"
    // object that is data is unarchived; a "Combine Shape" object is the
    // saved outline array. Paths of "Custom Icons" (and of icons saved with
    // a placeholder) come back as full paths inside their folder. An error
    // for anything else: no header, an object of the wrong kind, data that
    // does not unarchive, a path that leaves its folder.
    static Result<GXSourceElement> initWithDataDict(const QVariantMap& dictionary);
    // The outer dictionary of an old layer archive: the saved element under
    // "source element" and, for pictures, the picture's data under "image".
    // A "Finder" element whose picture file is gone gets the picture from
    // that data, written into the resources folder; its path becomes the
    // object and the represented object.
    static Result<GXSourceElement> initWithBigDataDict(const QVariantMap& dictionary);

    // The saved dictionary: custom-shape paths behind "[CUSTOM_ICONS]" with
    // the file's outline as the represented object; a "Custom Icons" element
    // elsewhere saves as "Icons" with the outline of the icon-art file.
    QVariantMap saveData() const;
    // Same header, equal objects, and a represented object equal to the
    // other's; without a represented object an element equals only itself.
    bool isEqualTo(const GXSourceElement& other) const;
    // A new element: the header, a copy of the object (a new shape for a
    // combined shape) and of the represented object.
    GXSourceElement copy() const;
    QString description() const;

    QString header() const { return m_header; }
    void setHeader(const QString& header) { m_header = header; }
    QVariant object() const { return m_object; }
    void setObject(const QVariant& object) { m_object = object; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

private:
    QString m_header;
    QVariant m_object;
    QVariant m_representedObject;
};
