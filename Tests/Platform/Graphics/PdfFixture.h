#pragma once

// Small PDF files made by the tests themselves, so that every fixture shows
// the content stream it exercises. Written with the PDF library's own writer
// (valid cross-reference table, compressed content streams).

#include <QFile>
#include <QString>

// The PDF library's headers warn unless told that we use only its
// std::shared_ptr interface.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <optional>
#include <string>
#include <vector>

namespace PdfFixture {

struct Options
{
    // Encrypts the file (AES-256) with this user password; an empty one
    // encrypts without locking.
    std::optional<std::string> userPassword;
    // A content stream that claims to be compressed but holds other bytes.
    bool corruptCompression = false;
};

// One 200 × 200 page per entry, each with that content stream.
inline void write(const QString& filePath, const std::vector<std::string>& pageContents,
                  const Options& options = {})
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (const std::string& content : pageContents) {
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] /Resources << >> >>"));
        QPDFObjectHandle stream = pdf.newStream(content);
        if (options.corruptCompression)
            stream.replaceStreamData(content, QPDFObjectHandle::newName("/FlateDecode"),
                                     QPDFObjectHandle::newNull());
        page.replaceKey("/Contents", stream);
        pages.addPage(QPDFPageObjectHelper(page), false);
    }
    const QByteArray encoded = QFile::encodeName(filePath);
    QPDFWriter writer(pdf, encoded.constData());
    writer.setStaticID(true);
    if (options.corruptCompression)
        writer.setStreamDataMode(qpdf_s_preserve);
    if (options.userPassword)
        writer.setR6EncryptionParameters(options.userPassword->c_str(), "owner", true, true, true, true,
                                         true, true, qpdf_r3p_full, true);
    writer.write();
}

inline void writeBytes(const QString& filePath, const QByteArray& bytes)
{
    QFile file(filePath);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace PdfFixture
