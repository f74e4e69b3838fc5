#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A PDF file opened for reading its pages' content streams, the way the
// vector-outline import reads them. Opening fails with a message for a file
// that cannot be read or parsed and for one that is locked (encrypted with a
// password that is not empty); a file encrypted with an empty user password
// opens, as it does in any viewer.
class PDFDocument
{
public:
    ~PDFDocument();
    PDFDocument(const PDFDocument&) = delete;
    PDFDocument& operator=(const PDFDocument&) = delete;

    static Result<std::shared_ptr<PDFDocument>> open(const QString& filePath);

    int pageCount() const;

    // The decoded content of a page (1-based), its content streams joined
    // with line breaks. Fails for a page that does not exist, for content
    // that cannot be decoded and for content larger than maxContentSize
    // (a compressed stream can expand a thousandfold).
    Result<QByteArray> pageContents(int pageNumber) const;

    static constexpr qsizetype maxContentSize = 64 * 1024 * 1024;

private:
    struct Private;
    explicit PDFDocument(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
