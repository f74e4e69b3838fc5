#pragma once

#include "Platform/Foundation/NotificationCenter.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class GX3Document;
class GX3Layer;
class GXView;
class GXWindowController;

// What the content browsers of the left panel apply to the window's
// document through "GXReplaceContentDataNotification": a template's layers,
// a background, light-effect or plain picture (or a saved style unit), or a
// shape. Every change goes through the document's undoable operations and
// ends with a named step; each call ends by posting "GXSelectionDidChange"
// with the canvas as object (a paint stain on a 3D layer excepted).
// Everything the notification names is a file from outside: packages are
// read through the document's archive checks and copy resources only inside
// the document's folder, style files through the bounded reader and the
// unit's checked reader, pictures and PDF files within the paste bounds.
class GXContentReplacement : public QObject
{
    Q_OBJECT
public:
    static inline const QString GXReplaceContentDataNotification = QStringLiteral("GXReplaceContentDataNotification");
    static inline const QString key_dataType = QStringLiteral("DataType");
    static inline const QString key_filenames = QStringLiteral("Filenames");
    static inline const QString key_contentDimensions = QStringLiteral("ContentDimensions");
    static inline const QString key_shapeType = QStringLiteral("ShapeType");

    explicit GXContentReplacement(GXWindowController* window);

    void replaceContentDataNotification(const Notification& notification);
    void replaceContent(const QVariantMap& userInfo);

    // The rectangle of the same centre and area with width ÷ height =
    // ratio; nothing (logged) for an empty rectangle or a ratio that is not
    // a positive number.
    static std::optional<QRectF> sameAreaFit(const QRectF& rect, double ratio);

private:
    struct Element
    {
        QString dataType;
        QStringList files;
        QString file;
        QString name;
        QSizeF dimensions;
        qint32 shapeType = 0;
    };

    void replaceWithTemplate(const Element& element);
    void replaceWithPicture(const Element& element, qint64 tag);
    void replaceWithShape(const Element& element);
    // The style-unit branch; false when the file does not read (nothing
    // changed).
    bool replaceWithStyleFile(const Element& element, GX3Layer*& target);
    // Sets origin and size of the layer with undo; a zero dimension leaves
    // it as it is.
    void fitWithUndo(GX3Layer* target, const QSizeF& proportions);
    void setNamedStep(const char* key);
    void postSelectionDidChange();

    GXWindowController* m_window;
};
