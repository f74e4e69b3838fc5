/*
 * Opens a PDF file through the qpdf library and hands out the decoded content of single pages.
 * open() checks the file, parses it and collects the page list once; pageCount() and
 * pageContents() then work from that list. Decoded bytes run through a LimitedBuffer, which aborts
 * the decoding when a page grows past the limit. Exceptions from the library are caught here and
 * turned into failure messages, so callers deal with Result values.
 */
#include "Platform/Graphics/PDFDocument.h"

#include <QFile>
#include <QFileInfo>

// The PDF library's headers warn unless told that we use only its
// std::shared_ptr interface.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/Constants.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <stdexcept>

namespace {

// Collects decoded stream data and stops the decoding as soon as it grows past
// the limit, before the memory is spent.
class LimitedBuffer : public Pipeline
{
public:
    explicit LimitedBuffer(qsizetype limit) : Pipeline("limited buffer", nullptr), m_limit(limit) {}

    void write(unsigned char const* data, size_t length) override
    {
        // Compares with the room left rather than adding the sizes, which could overflow. With a
        // limit of 100 and 90 bytes held, 10 more are accepted and 11 are refused. Once set, the
        // flag refuses further writes too.
        if (m_tooLarge || qsizetype(length) > m_limit - m_data.size()) {
            m_tooLarge = true;
            throw std::length_error("content too large");
        }
        m_data.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    // Called at the end of a stream. The data stays as it is, so that the page's next stream can
    // be appended to the same buffer.
    void finish() override {}

    QByteArray& data() { return m_data; }
    bool isTooLarge() const { return m_tooLarge; }

private:
    QByteArray m_data;
    qsizetype m_limit;
    bool m_tooLarge = false;
};

} // namespace

struct PDFDocument::Private
{
    // Declared before the pages, because members are destroyed in reverse order and the page
    // helpers refer to objects of this document.
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

PDFDocument::PDFDocument(std::unique_ptr<Private> d) : d(std::move(d)) {}

PDFDocument::~PDFDocument() = default;

Result<std::shared_ptr<PDFDocument>> PDFDocument::open(const QString& filePath)
{
    using R = Result<std::shared_ptr<PDFDocument>>;
    const QFileInfo info(filePath);
    if (!info.exists())
        return R::failure(QStringLiteral("The PDF file \"%1\" does not exist.").arg(filePath));
    // Turns away directories as well as files without read permission, before the library sees
    // them.
    if (!info.isFile() || !info.isReadable())
        return R::failure(QStringLiteral("The PDF file \"%1\" cannot be read.").arg(filePath));

    auto d = std::make_unique<Private>();
    try {
        // Keeps the library from printing its warnings about slightly damaged files to the error
        // stream.
        d->pdf.setSuppressWarnings(true);
        const QByteArray encodedPath = QFile::encodeName(filePath);
        d->pdf.processFile(encodedPath.constData());
        d->pages = QPDFPageDocumentHelper(d->pdf).getAllPages();
    } catch (const QPDFExc& error) {
        // QPDFExc derives from std::exception, so its handler has to come first for the password
        // case to be told apart from damage.
        if (error.getErrorCode() == qpdf_e_password)
            return R::failure(QStringLiteral("The PDF file \"%1\" is locked with a password.").arg(filePath));
        return R::failure(QStringLiteral("The PDF file \"%1\" is damaged: %2")
                              .arg(filePath, QString::fromStdString(error.getMessageDetail())));
    } catch (const std::exception& error) {
        return R::failure(QStringLiteral("The PDF file \"%1\" cannot be read: %2")
                              .arg(filePath, QString::fromLocal8Bit(error.what())));
    }
    return std::shared_ptr<PDFDocument>(new PDFDocument(std::move(d)));
}

int PDFDocument::pageCount() const
{
    return int(d->pages.size());
}

Result<QByteArray> PDFDocument::pageContents(int pageNumber) const
{
    // Page numbers start at 1 and the vector at 0, so this check guards the index below: page 1
    // reads element 0.
    if (pageNumber < 1 || pageNumber > pageCount())
        return Result<QByteArray>::failure(QStringLiteral("The PDF file has no page %1.").arg(pageNumber));
    LimitedBuffer buffer(maxContentSize);
    try {
        bool first = true;
        for (QPDFObjectHandle stream : d->pages[size_t(pageNumber - 1)].getPageContents()) {
            if (!stream.isStream())
                continue;
            // Streams of one page are joined as if they were one; a line
            // break keeps a token from running into the next stream.
            if (!first)
                buffer.write(reinterpret_cast<const unsigned char*>("\n"), 1);
            first = false;
            bool filtered = false;
            // The decode level undoes general-purpose filters such as Flate and LZW; the last
            // argument silences warnings.
            if (!stream.pipeStreamData(&buffer, &filtered, 0, qpdf_dl_generalized, true)) {
                // The library may report the buffer's exception as a plain decoding failure. The
                // flag tells the two apart, and the check after the loop gives the message.
                if (buffer.isTooLarge())
                    break;
                return Result<QByteArray>::failure(
                    QStringLiteral("The content of page %1 cannot be decoded.").arg(pageNumber));
            }
        }
    } catch (const std::exception& error) {
        // The same test for an exception that reaches this handler directly, for instance from
        // writing the line break.
        if (buffer.isTooLarge())
            return Result<QByteArray>::failure(
                QStringLiteral("The content of page %1 is too large.").arg(pageNumber));
        return Result<QByteArray>::failure(QStringLiteral("The content of page %1 cannot be read: %2")
                                               .arg(pageNumber)
                                               .arg(QString::fromLocal8Bit(error.what())));
    }
    if (buffer.isTooLarge())
        return Result<QByteArray>::failure(QStringLiteral("The content of page %1 is too large.").arg(pageNumber));
    // Moves the bytes out of the local buffer instead of copying them. A page without content
    // streams gives an empty array, not a failure.
    return std::move(buffer.data());
}
