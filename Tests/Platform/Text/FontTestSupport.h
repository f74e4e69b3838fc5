#pragma once

// Font files the font tests work with: the test fonts of Tests/Data/Fonts
// and a few broken files made on the spot.

#include "Tests/Support/TestPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace FontTestSupport {

// A font no system has installed (family "Glyphex Test Mono").
inline QString testMonoPath()
{
    return TestPaths::testData(QStringLiteral("Fonts/GlyphexTestMono.ttf"));
}
inline QString testMonoPostScriptName()
{
    return QStringLiteral("GlyphexTestMono");
}
inline QString testMonoFamily()
{
    return QStringLiteral("Glyphex Test Mono");
}
// DejaVu Sans, which most Linux systems also have installed.
inline QString dejaVuSansPath()
{
    return TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf"));
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Files that hold no usable font, each with what makes it so.
struct BrokenFont
{
    const char* name;
    QByteArray contents;
};

inline std::vector<BrokenFont> brokenFonts()
{
    const QByteArray font = readFile(testMonoPath());
    QByteArray scrambled = font;
    // Keep the table directory but destroy every table behind it.
    for (qsizetype i = 200; i < scrambled.size(); ++i)
        scrambled[i] = char(i * 31);
    return {
        {"empty.ttf", QByteArray()},
        {"text.ttf", QByteArray("This is a text file, not a font.\n")},
        {"header-only.ttf", font.left(12)},
        {"truncated.ttf", font.left(font.size() / 3)},
        {"scrambled.ttf", scrambled},
        {"huge-table-count.ttf", QByteArray::fromHex("00010000ffff0000000000000000")},
    };
}

} // namespace FontTestSupport
