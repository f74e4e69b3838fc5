#pragma once

// Pictures made by the tests themselves: small PNG, JPEG, PDF and GIF files
// whose every pixel the tests know, and hostile variants of them (a PNG
// header declaring a huge size, truncated files).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <cstdint>

namespace ImageFixtures {

// A w × h picture whose top half is red and bottom half blue, so that a test
// sees at once whether it came out upside down.
inline QImage redOverBlue(int w = 4, int h = 4)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 0, 255));
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void appendBigEndian(QByteArray& bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

// A PNG that declares width × height pixels (valid header checksum) but
// carries almost no data: a reader that trusts the header allocates it all.
inline QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    appendBigEndian(ihdr, width);
    appendBigEndian(ihdr, height);
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGBA
    appendBigEndian(png, 13);
    png.append(ihdr);
    appendBigEndian(png, crc32(ihdr));
    QByteArray idat("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12);
    appendBigEndian(png, quint32(idat.size() - 4));
    png.append(idat);
    appendBigEndian(png, crc32(idat));
    QByteArray iend("IEND");
    appendBigEndian(png, 0);
    png.append(iend);
    appendBigEndian(png, crc32(iend));
    return png;
}

// A PDF of one page of `pointSize`, white nowhere: a red square of 20
// points in the page's top-left corner, the rest left empty.
inline QByteArray pdfWithRedTopLeft(const QSizeF& pointSize = QSizeF(200, 100))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(pointSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    {
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 20, 20), QColor(255, 0, 0));
    }
    return bytes;
}

// The same PDF whose page claims 900000 points a side (offsets kept: the
// replacement has the same length).
inline QByteArray pdfWithHugePage()
{
    QByteArray bytes = pdfWithRedTopLeft(QSizeF(200, 100));
    bytes.replace("/MediaBox [0 0 200.000000 100.000000]", "/MediaBox [0 0 900000 900000        ]");
    return bytes;
}

// A GIF of `frames` frames of 1 × 1 pixel each (a minimal animation).
inline QByteArray animatedGif(int frames)
{
    QByteArray gif("GIF89a", 6);
    gif.append("\x01\x00\x01\x00\x80\x00\x00", 7);           // 1 × 1, global table of 2 colours
    gif.append("\xff\x00\x00\x00\x00\xff", 6);               // red, blue
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop forever
    for (int i = 0; i < frames; ++i) {
        gif.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);   // 0.1 s per frame
        gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        gif.append(i % 2 ? "\x02\x02\x4c\x01\x00" : "\x02\x02\x44\x01\x00", 5);
    }
    gif.append(';');
    return gif;
}

inline bool near(QRgb a, QRgb b, int tolerance = 1)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

} // namespace ImageFixtures
