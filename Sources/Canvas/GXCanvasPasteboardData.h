#pragma once

#include <QByteArray>
#include <QHash>
#include <QMimeData>
#include <QSizeF>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class GX3Document;

// What a canvas copy puts on the clipboard. Copying only serialises: the
// object keeps the serialised layers (or document) of the copy and makes
// pictures, PDF and live-link data from them when a reader asks for one of
// those types, on every request. Qt deletes it when the clipboard changes
// hands, and the cache goes with it.
//
// Types are the pasteboard types of GXPasteboardTypes. A declared type is
// offered only when it can be provided: a type whose data failed to
// serialise at copy time is left out. A declared TIFF brings PNG beside it.
class GXCanvasPasteboardData : public QMimeData
{
    Q_OBJECT
public:
    // `liveLink`: the copied document is a live-link document, whose
    // pictures are made from the layer data only. `documentSize` sizes the
    // pictures of layers whose 3D effect draws beyond their own extent.
    GXCanvasPasteboardData(const QStringList& declaredTypes, const QSizeF& documentSize, bool liveLink);

    const QStringList& declaredTypes() const { return m_declaredTypes; }
    // The serialised data kept for a type; empty data stores nothing.
    void setCacheObject(const QByteArray& object, const QString& type);
    QByteArray cachedObjectOfType(const QString& type) const { return m_cache.value(type); }
    void clearCachedObjects() { m_cache.clear(); }
    bool hasCachedObjects() const { return !m_cache.isEmpty(); }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

    // How many pictures, PDF and live-link documents were made since the
    // process started: a copy no one reads makes none.
    static qint64 renderCount();
    // The version PDF reads document data at: its "version", or 527 for
    // data that carries none.
    static double documentDataVersion(const QVariantMap& dictionary);

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    // The data of a type, made now.
    QByteArray provideDataForType(const QString& type) const;
    QByteArray provideImage(const QString& type, double resolution) const;
    QByteArray providePDF(double resolution) const;
    QByteArray provideLiveLinkData() const;
    // A document of the cached layers alone, moved to start at the origin
    // (or kept at their places in a document of the copied size when one of
    // them has a 3D effect that draws beyond it).
    std::unique_ptr<GX3Document> documentFromLayerData() const;
    // A document loaded from the cached document data.
    std::unique_ptr<GX3Document> documentFromDocumentData(bool readVersion) const;

    QStringList m_declaredTypes;
    QHash<QString, QByteArray> m_cache;
    QSizeF m_documentSize;
    bool m_liveLink = false;
};
