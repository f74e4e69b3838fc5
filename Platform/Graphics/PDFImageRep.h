#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/ImageRepresentation.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

// The first page of a PDF document as an image representation, drawn by
// rendering the page at the pixel size of the destination. Size: the page's
// size in points.
class PDFImageRep : public ImageRepresentation
{
public:
    static inline const QString kClassName = QStringLiteral("PDFImageRep");

    static Result<std::shared_ptr<PDFImageRep>> imageRepWithData(const QByteArray& data);
    // The bytes start with a PDF header ("%PDF-" within the first 1024 bytes).
    static bool canInitWithData(const QByteArray& data);

    QString className() const override { return kClassName; }
    bool isVector() const override { return true; }
    bool drawInRect(QPainter& painter, const QRectF& rect) const override;
    std::shared_ptr<ImageRepresentation> clone() const override;

    const QByteArray& pdfData() const { return m_data; }
    int pageCount() const;

    // The page rendered into `pixels` pixels, transparent where the page
    // draws nothing. Null when the size is empty or above the render limit.
    QImage renderedPage(const QSize& pixels) const;
    static qint64 maximumRenderPixels();

private:
    PDFImageRep() = default;
    struct Document;
    QByteArray m_data;
    std::shared_ptr<Document> m_document;
};
