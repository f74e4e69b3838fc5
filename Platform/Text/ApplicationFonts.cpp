/*
 * Turns font files into usable QFonts and keeps a table, shared by the whole process, of the faces
 * they brought. A file's bytes are read once, parsed with FreeType for names and style flags, then
 * handed to Qt; Qt's family and style names are matched to FreeType's before the faces enter the
 * table. The lookups by font or PostScript name search that table alone, so they find nothing from
 * a file until fontFromFile has succeeded for it. readFaces parses a file without touching the
 * table.
 */
#include "Platform/Text/ApplicationFonts.h"

#include "Platform/Foundation/DeviceReading.h"
#include "Platform/Text/FontDescriptor.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLoggingCategory>
#include <QMutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>

// Loading reports are debug output, off unless asked for.
Q_LOGGING_CATEGORY(lcApplicationFonts, "glyphex.text.fonts", QtInfoMsg)

namespace {

// A font collection file may hold many faces; none we meet holds more.
constexpr FT_Long maximumFaceCount = 256;

// Size and modification time tell whether the file on disk is still the one that was loaded. A
// stored entry has at least one face, because parseFaces fails rather than return none;
// fontFromFile relies on this when it takes the front one.
struct LoadedFile
{
    qint64 size = -1;
    QDateTime modified;
    std::vector<ApplicationFonts::Face> faces;
};

// The mutex must be held for every access to the map. Lookups hand out copies of faces, so nothing
// points into the map once the lock is gone.
struct Registry
{
    QMutex mutex;
    // The map is sorted by path, so when two files hold a face of the same name, the lookups
    // return the one whose path sorts first.
    std::map<QString, LoadedFile> files; // canonical path -> what it holds
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// On success the bytes are never empty and never exceed maximumFileSize.
Result<QByteArray> readFontFile(const QString& filePath)
{
    if (filePath.isEmpty())
        return Result<QByteArray>::failure(QStringLiteral("No font file was given."));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(
            QStringLiteral("Cannot read the font file %1: %2").arg(filePath, file.errorString()));
    if (file.size() > ApplicationFonts::maximumFileSize)
        return Result<QByteArray>::failure(QStringLiteral("The font file %1 is too large.").arg(filePath));
    QByteArray data = DeviceReading::readAtMost(file, ApplicationFonts::maximumFileSize);
    // The size reported before reading can be wrong, as for /proc files, which report 0, so the
    // bytes actually read are measured too.
    if (data.size() > ApplicationFonts::maximumFileSize)
        return Result<QByteArray>::failure(QStringLiteral("The font file %1 is too large.").arg(filePath));
    if (data.isEmpty())
        return Result<QByteArray>::failure(QStringLiteral("The font file %1 is empty.").arg(filePath));
    return data;
}

struct FreeTypeFace
{
    QString postScriptName;
    QString family;
    QString style;
    bool bold = false;
    bool italic = false;
};

Result<std::vector<FreeTypeFace>> parseFaces(const QByteArray& data, const QString& filePath)
{
    using Faces = std::vector<FreeTypeFace>;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return Result<Faces>::failure(QStringLiteral("The font engine could not start."));
    Faces faces;
    FT_Long count = 1;
    // The number of faces is known only after the first one is opened, so count starts at 1. For a
    // collection of 4 faces, index 0 raises it to 4 and indexes 1 to 3 follow; for a single font
    // the loop ends after index 0.
    for (FT_Long index = 0; index < count && index < maximumFaceCount; ++index) {
        FT_Face face = nullptr;
        // FreeType reads from these bytes without copying them, so data must outlive the face;
        // each face is closed within its own pass of the loop.
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.constData()), FT_Long(data.size()),
                               index, &face) != 0) {
            // Without the first face the count is unknown and the file counts as unusable; a later
            // face that fails is skipped alone.
            if (index == 0)
                break;
            continue;
        }
        if (index == 0)
            count = face->num_faces;
        // Bitmap-only faces have no outlines to draw text with.
        if (FT_IS_SCALABLE(face)) {
            FreeTypeFace info;
            if (const char* name = FT_Get_Postscript_Name(face))
                info.postScriptName = QString::fromLatin1(name);
            info.family = face->family_name ? QString::fromUtf8(face->family_name) : QString();
            info.style = face->style_name ? QString::fromUtf8(face->style_name) : QString();
            info.bold = face->style_flags & FT_STYLE_FLAG_BOLD;
            info.italic = face->style_flags & FT_STYLE_FLAG_ITALIC;
            // Family "Open Sans" with style "Bold Italic" becomes "OpenSans-BoldItalic".
            if (info.postScriptName.isEmpty()) {
                // A face without a PostScript name is still named by
                // family and style, as the text system would name it.
                info.postScriptName = QString(info.family + QLatin1Char('-') + info.style).remove(QLatin1Char(' '));
            }
            // Registered faces are looked up by family and style, so a face without a family is
            // left out.
            if (!info.family.isEmpty())
                faces.push_back(std::move(info));
        }
        // The names were copied into QStrings above, because FreeType frees its own with the face.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (faces.empty())
        return Result<Faces>::failure(QStringLiteral("The file %1 holds no usable font.").arg(filePath));
    return faces;
}

// The style under which Qt lists a face: the face's own style name when Qt
// uses it, else the style of the same weight and slant.
QString qtStyleFor(const QString& family, const FreeTypeFace& face)
{
    const QStringList styles = QFontDatabase::styles(family);
    for (const QString& style : styles) {
        if (style.compare(face.style, Qt::CaseInsensitive) == 0)
            return style;
    }
    // Bold here means DemiBold or heavier. A bold, upright face styled "Heavy" that Qt lists as
    // "Black" is found this way; with several candidates the first listed wins.
    for (const QString& style : styles) {
        if (QFontDatabase::italic(family, style) == face.italic
            && (QFontDatabase::weight(family, style) >= QFont::DemiBold) == face.bold)
            return style;
    }
    return face.style;
}

bool matches(const ApplicationFonts::Face& face, const QString& family, const QString& style)
{
    return face.family.compare(family, Qt::CaseInsensitive) == 0
        && face.style.compare(style, Qt::CaseInsensitive) == 0;
}

} // namespace

Result<std::vector<ApplicationFonts::Face>> ApplicationFonts::readFaces(const QString& filePath)
{
    auto data = readFontFile(filePath);
    if (!data)
        return Result<std::vector<Face>>::failure(data.error());
    auto parsed = parseFaces(*data, filePath);
    if (!parsed)
        return Result<std::vector<Face>>::failure(parsed.error());
    std::vector<Face> faces;
    int index = 0;
    for (const FreeTypeFace& face : *parsed)
        faces.push_back({face.postScriptName, face.family, face.style, filePath, index++});
    return faces;
}

Result<QFont> ApplicationFonts::fontFromFile(const QString& filePath, double pointSize)
{
    const QFileInfo info(filePath);
    // Resolving symbolic links gives one key per real file, however it was reached. The result is
    // empty when the file does not exist.
    const QString canonical = info.canonicalFilePath();
    if (filePath.isEmpty() || canonical.isEmpty() || !info.isFile())
        return Result<QFont>::failure(QStringLiteral("There is no font file at %1.").arg(filePath));

    auto makeFont = [pointSize](const Face& face) {
        QFont font(face.family);
        font.setStyleName(face.style);
        // Qt answers with a negative weight for a style it does not know; the font then keeps its
        // default weight.
        if (const int weight = QFontDatabase::weight(face.family, face.style); weight > 0)
            font.setWeight(QFont::Weight(weight));
        font.setItalic(QFontDatabase::italic(face.family, face.style));
        font.setPointSizeF(pointSize > 0 ? pointSize : defaultPointSize);
        return font;
    };

    Registry& state = registry();
    // Held until the function returns, through reading and registering, so two threads asking for
    // the same new file register it with Qt only once.
    QMutexLocker locker(&state.mutex);
    const auto known = state.files.find(canonical);
    if (known != state.files.end() && known->second.size == info.size()
        && known->second.modified == info.lastModified())
        return makeFont(known->second.faces.front());

    // Reached for a new path, or for a known one whose size or modification time has changed.
    auto data = readFontFile(canonical);
    if (!data)
        return Result<QFont>::failure(data.error());
    auto parsed = parseFaces(*data, filePath);
    if (!parsed)
        return Result<QFont>::failure(parsed.error());
    // Qt gets the file only after FreeType has found a usable face in it.
    const int id = QFontDatabase::addApplicationFontFromData(*data);
    if (id < 0)
        return Result<QFont>::failure(QStringLiteral("The font in %1 cannot be used.").arg(filePath));
    const QStringList qtFamilies = QFontDatabase::applicationFontFamilies(id);
    if (qtFamilies.isEmpty())
        return Result<QFont>::failure(QStringLiteral("The font in %1 cannot be used.").arg(filePath));

    LoadedFile loaded;
    loaded.size = info.size();
    loaded.modified = info.lastModified();
    int index = 0;
    for (const FreeTypeFace& face : *parsed) {
        // Qt names families as fontconfig does, which may differ from the
        // name FreeType reports first; one family per file is the rule.
        QString family = qtFamilies.front();
        // If Qt lists "Foo" and "Foo Bold", a face FreeType calls "foo bold" is stored as "Foo
        // Bold", while one with an unlisted name falls back to "Foo".
        for (const QString& candidate : qtFamilies) {
            if (candidate.compare(face.family, Qt::CaseInsensitive) == 0)
                family = candidate;
        }
        loaded.faces.push_back({face.postScriptName, family, qtStyleFor(family, face), canonical, index++});
    }
    // Copied out first, since loaded is moved into the map on the next line and the face is still
    // needed after that.
    const Face first = loaded.faces.front();
    // Assigning through the key replaces the outdated entry of a file that has changed.
    state.files[canonical] = std::move(loaded);
    qCDebug(lcApplicationFonts) << "Loaded font" << first.postScriptName << "from" << canonical;
    return makeFont(first);
}

std::optional<ApplicationFonts::Face> ApplicationFonts::registeredFace(const QFont& font)
{
    // The font's own names first: fonts made here carry family and style.
    QString family = font.family();
    QString style = font.styleName();
    // The first pass tries the names the font asks for, the second the names Qt resolved it to.
    // The lock covers each search only, not the QFontInfo query between them.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            Registry& state = registry();
            QMutexLocker locker(&state.mutex);
            for (const auto& [path, file] : state.files) {
                for (const Face& face : file.faces) {
                    if (matches(face, family, style))
                        return face;
                }
            }
        }
        if (attempt == 0) {
            // Then the face Qt actually chose for the font.
            const QFontInfo info(font);
            // The same names would give the same result, so the second search is skipped.
            if (info.family() == family && info.styleName() == style)
                break;
            family = info.family();
            style = info.styleName();
        }
    }
    return std::nullopt;
}

// The name must match exactly, including case, unlike the family and style comparison in matches.
std::optional<ApplicationFonts::Face> ApplicationFonts::registeredFaceWithName(const QString& postScriptName)
{
    Registry& state = registry();
    QMutexLocker locker(&state.mutex);
    for (const auto& [path, file] : state.files) {
        for (const Face& face : file.faces) {
            if (face.postScriptName == postScriptName)
                return face;
        }
    }
    return std::nullopt;
}

std::vector<ApplicationFonts::Face> ApplicationFonts::registeredFaces()
{
    std::vector<Face> faces;
    Registry& state = registry();
    QMutexLocker locker(&state.mutex);
    for (const auto& [path, file] : state.files)
        faces.insert(faces.end(), file.faces.begin(), file.faces.end());
    return faces;
}

// Must not be called with the registry mutex held: forFont calls registeredFace, which locks it,
// and the mutex is not recursive.
QString ApplicationFonts::postScriptName(const QFont& font)
{
    return FontDescriptor::forFont(font).postScriptName();
}
