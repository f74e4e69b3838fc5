/*
 * Builds unique names for items and files, turns internal names into display titles, converts
 * between path styles and judges files by extension or MIME type. The item-name generators test
 * candidates against a list the caller passes in, while the file-name generators ask the file
 * system and create nothing themselves. Titles go through the icon table, where an installed
 * translation wins over the lookup set by setIconsTableLookup. The two lookup pointers are the
 * only state here that changes after start-up; the file-type lists and MIME databases are built on
 * first use and then only read.
 */
#include "Sources/Foundation/StringAdditions.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PathNames.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QSet>
#include <QStorageInfo>

#include <openssl/evp.h>

#include <atomic>
#include <climits>

namespace StringAdditions {

namespace {

// Both pointers are null until a setter stores one. Readers load the pointer once into a local, so
// the null test and the call use the same value even if another thread stores a new one in
// between.
std::atomic<CatalogTitlesLookup> catalogTitlesLookup{nullptr};
std::atomic<IconsTableLookup> iconsTableLookup{nullptr};

using PathNames::appendingPathComponent;
using PathNames::deletingLastPathComponent;
using PathNames::deletingPathExtension;
using PathNames::itemExists;
using PathNames::lastPathComponent;
using PathNames::pathExtension;

// ---- Numbers in names

// The integer value of a word as the platform reads it: leading white space,
// an optional sign, the leading decimal digits; 0 without digits; clamped to
// the 32-bit range.
qint64 intValue(const QString& word)
{
    qsizetype i = 0;
    while (i < word.size() && word.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < word.size() && (word.at(i) == QLatin1Char('+') || word.at(i) == QLatin1Char('-'))) {
        negative = word.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < word.size() && word.at(i) >= QLatin1Char('0') && word.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (word.at(i).unicode() - '0');
        // The limit is one above INT_MAX so that the digits of -2147483648 are read in full before
        // the sign is applied. Stopping here also keeps the multiplication by ten far inside the
        // 64-bit range, however long the word is.
        if (value > qint64(INT_MAX) + 1)
            break; // clamped below; more digits change nothing
    }
    if (negative)
        value = -value;
    return std::clamp<qint64>(value, INT_MIN, INT_MAX);
}

// The word's value when the word is exactly that value in decimal ("7",
// "-3"; not "007", "+7", "7a" or "").
std::optional<qint64> plainNumber(const QString& word)
{
    const qint64 value = intValue(word);
    // Writing the value back and comparing rejects every other spelling at once. It also rejects
    // numbers outside 32 bits: "4294967296" is clamped to 2147483647, no longer matches, and is
    // treated as an ordinary word.
    if (QString::number(value) != word)
        return std::nullopt;
    return value;
}

QString joinedName(const QStringList& words, const QString& extension)
{
    const QString name = words.join(QLatin1Char(' '));
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

// ---- Localisation

QString translated(const char* context, const QString& key)
{
    if (key.isEmpty())
        return key;
    // translate returns the source text when no translator knows it, so an unknown key comes back
    // unchanged. localizedIconTableString relies on that to detect a miss.
    const QByteArray utf8 = key.toUtf8();
    return QCoreApplication::translate(context, utf8.constData());
}

// ---- Capitalisation

// First letter of each word upper case, the rest lower case; words are
// divided by white space only (underscores belong to the word).
QString capitalized(const QString& string)
{
    QString result = string;
    bool wordStart = true;
    // Letters are converted one UTF-16 unit at a time, so the result is exactly as long as the
    // input. humanReadableTitle depends on this when it applies an index found in the name to the
    // capitalised title.
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return result;
}

// ---- File types

const QStringList& pdfFileTypes()
{
    static const QStringList types = {QStringLiteral("pdf")};
    return types;
}

const QStringList& epsFileTypes()
{
    static const QStringList types = {QStringLiteral("eps"), QStringLiteral("epi"), QStringLiteral("epsf"),
                                      QStringLiteral("epsi")};
    return types;
}

QMimeType mimeTypeForExtension(const QString& path)
{
    static const QMimeDatabase database;
    // Only the last path component is passed and only its extension is matched, so the file need
    // not exist. The database answers an unknown extension with its default type, which is turned
    // into an invalid type so that callers can test isValid.
    const QMimeType type = database.mimeTypeForFile(lastPathComponent(path), QMimeDatabase::MatchExtension);
    return type.isDefault() ? QMimeType() : type;
}

bool isImageMimeType(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    for (const QString& ancestor : type.allAncestors()) {
        if (ancestor.startsWith(QLatin1String("image/")))
            return true;
    }
    return false;
}

// Whether the type or one of its ancestors and aliases is in the list.
bool conformsToAny(const QMimeType& type, const QList<QByteArray>& names)
{
    // Aliases are included because a reader may list a format under another name than the
    // database's main one. Ancestors let a specialised type match through the more general format
    // it derives from.
    QStringList own = type.allAncestors();
    own.append(type.aliases());
    own.prepend(type.name());
    for (const QByteArray& name : names) {
        if (own.contains(QString::fromLatin1(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// ---- Volume paths

QString rootVolumeName()
{
    // Both path conversions use this name for "/", so a path written by one is recognised by the
    // other. The fixed word stands in where the root file system has no label.
    const QString name = QStorageInfo::root().name();
    return name.isEmpty() ? QStringLiteral("Root") : name;
}

} // namespace

// ---- Names -------------------------------------------------------------------

QString generateUniqueNameWithExistsNames(const QString& name, const QStringList& existingNames)
{
    // The set also removes duplicates, so its size is the number of distinct names, which is what
    // the limit on tries below is based on.
    const QSet<QString> taken(existingNames.begin(), existingNames.end());
    if (!taken.contains(name))
        return name;
    const QString extension = pathExtension(name);
    // The extension is set aside first so that the number goes before it: a taken "Photo 2.png"
    // becomes "Photo 3.png", not "Photo 2.png 1".
    const QString base = extension.isEmpty() ? name : deletingPathExtension(name);
    // Splitting keeps empty parts and so gives at least one word even for an empty name, which
    // makes words.last() valid below.
    QStringList words = base.split(QLatin1Char(' '));

    // The count is kept as a number rather than read back from the name, so
    // that counting past the largest 32-bit value goes on instead of
    // producing the same name again.
    qint64 count = 1;
    // A trailing plain number is counted on, so "Layer 7" becomes "Layer 8". Anything else gets a
    // new word: "Layer" becomes "Layer 1" and "Layer 007" becomes "Layer 007 1".
    if (const std::optional<qint64> number = plainNumber(words.last())) {
        count = *number + 1;
        words.last() = QString::number(count);
    } else {
        words.append(QStringLiteral("1"));
    }
    QString candidate = joinedName(words, extension);
    // Every candidate is new, so one of the first taken.size() + 1 is free.
    for (qsizetype tries = 0; taken.contains(candidate) && tries <= taken.size(); ++tries) {
        words.last() = QString::number(++count);
        candidate = joinedName(words, extension);
    }
    return candidate;
}

QString generateUniqueNameForCopyWithExistsNames(const QString& name, const QStringList& existingNames)
{
    const QSet<QString> taken(existingNames.begin(), existingNames.end());
    if (!taken.contains(name))
        return name;
    const QString copyWord = localizedString(QStringLiteral("copy"));
    // The extension is not split off here, so a taken "a.png" becomes "a.png copy". The copy word
    // is the localised one, so names made under another language are not recognised as copies.
    QStringList words = name.split(QLatin1Char(' '));
    const QString last = words.last();
    const std::optional<qint64> number = plainNumber(last);

    qint64 count = 0;
    // A number is counted on only directly after the copy word: "A copy 3" becomes "A copy 4" and
    // "A copy" becomes "A copy 1". In "A 3" the number belongs to the name, so the result is "A 3
    // copy".
    if (number && words.size() >= 2 && words.at(words.size() - 2) == copyWord) {
        count = *number + 1;
        words.last() = QString::number(count);
    } else if (!number && last == copyWord) {
        count = 1;
        words.append(QStringLiteral("1"));
    } else {
        words.append(copyWord);
    }
    QString candidate = words.join(QLatin1Char(' '));
    for (qsizetype tries = 0; taken.contains(candidate) && tries <= taken.size(); ++tries) {
        // This holds only on the first pass after the copy word was appended above. The sequence
        // for "A" is therefore "A copy", "A copy 1", "A copy 2", and from the second step on only
        // the last word is replaced.
        if (words.last() == copyWord) {
            count = 1;
            words.append(QStringLiteral("1"));
        } else {
            words.last() = QString::number(++count);
        }
        candidate = words.join(QLatin1Char(' '));
    }
    return candidate;
}

void setCatalogTitlesLookup(CatalogTitlesLookup lookup)
{
    catalogTitlesLookup.store(lookup);
}

QString humanReadableTitle(const QString& name)
{
    const CatalogTitlesLookup lookup = catalogTitlesLookup.load();
    const CatalogTitles titles = lookup ? lookup() : CatalogTitles();
    // Keys are tried in the order of the list and the first prefix with a valid title wins, so
    // where one key is the beginning of another their order decides.
    for (const QString& key : titles.keys) {
        const QVariant title = titles.table.value(key);
        // Passing both texts to one arg call fills the places in a single pass, so a percent sign
        // and digit inside the title are not taken for a place marker.
        if (name.startsWith(key) && title.isValid())
            return QStringLiteral("%1 %2").arg(title.toString(), name.mid(key.size()));
    }

    QString title = capitalized(name);
    qsizetype divider = -1;
    // The first space or underscore ends the part that is looked up in the icon table. With a
    // translation "Blau" for "Blue", "blue_sky" is capitalised to "Blue_sky", becomes "Blau_sky"
    // and ends as "Blau sky".
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == QLatin1Char(' ') || name.at(i) == QLatin1Char('_')) {
            divider = i;
            break;
        }
    }
    if (divider >= 0) {
        const QString firstWord = title.left(divider);
        const QString translation = localizedIconTableString(firstWord);
        if (translation != firstWord)
            title = translation + title.mid(divider);
    }
    // Underscores are replaced last because capitalized treats them as part of a word. Done
    // earlier, "blue_sky" would become "Blue Sky" instead of "Blue sky".
    title.replace(QLatin1Char('_'), QLatin1Char(' '));
    return title;
}

// ---- Localisation ------------------------------------------------------------

QString localizedString(const QString& key)
{
    return translated(mainTable, key);
}

QString localizedIconTableString(const QString& key)
{
    const QString translation = translated(iconsTable, key);
    // A translation identical to its key cannot be told from a missing one, so it also goes on to
    // the lookup.
    if (translation != key)
        return translation;
    const IconsTableLookup lookup = iconsTableLookup.load();
    const QVariant name = lookup ? lookup().value(key) : QVariant();
    // Only a non-empty string is accepted from the table. A missing entry or a value of another
    // type gives the key back, so callers can compare the result with the key to see whether
    // anything was found.
    return name.typeId() == QMetaType::QString && !name.toString().isEmpty() ? name.toString() : key;
}

void setIconsTableLookup(IconsTableLookup lookup)
{
    iconsTableLookup.store(lookup);
}

int localizedIconsCaseInsensitiveCompare(const QString& a, const QString& b)
{
    // The order follows the texts the user sees, not the keys. Two different keys with the same
    // displayed text compare as equal.
    return QString::compare(localizedIconTableString(a), localizedIconTableString(b), Qt::CaseInsensitive);
}

// ---- Conversions ---------------------------------------------------------------

QPointF pointValue(const QString& string)
{
    return GeometryStrings::pointFromString(string);
}

QByteArray toChar(const QString& string)
{
    // The returned array owns the bytes, so a pointer taken from it is valid only as long as the
    // array lives and is not modified.
    return string.toUtf8();
}

QString hash256(const QString& string)
{
    const QByteArray bytes = string.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success and writes 32 bytes for SHA-256, which become 64 lower-case
    // hexadecimal digits. On failure the empty string is the only sign the caller gets.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1) {
        qCWarning(lcFoundation) << "SHA-256 failed";
        return QString();
    }
    // The length is passed explicitly because a digest may contain zero bytes, which would
    // otherwise end the data early.
    return hexadecimalString(QByteArray(reinterpret_cast<const char*>(digest), int(length)));
}

QString hexadecimalString(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex());
}

// ---- Paths -----------------------------------------------------------------------

QString generateUniqueFileName(const QString& path)
{
    const QString extension = pathExtension(path);
    const QString base = extension.isEmpty() ? path : deletingPathExtension(path);
    // A number is added even when the path itself is free: "b.png" gives "b 001.png" first. Three
    // digits is a minimum width, so 1000 is written in full. When all 65534 numbers are taken the
    // result is empty, which callers must check.
    for (qint64 i = 1; i <= 65534; ++i) {
        QString candidate = QStringLiteral("%1 %2").arg(base).arg(i, 3, 10, QLatin1Char('0'));
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        if (!itemExists(candidate))
            return candidate;
    }
    return QString();
}

QString nextMatchingFilenameForIndex(const QString& path, quint64 index, quint64* actualIndex)
{
    const QString extension = pathExtension(path);
    const QString base = extension.isEmpty() ? path : deletingPathExtension(path);
    auto numbered = [&](quint64 k) {
        QString candidate = QStringLiteral("%1 %2").arg(base).arg(k, 5, 10, QLatin1Char('0'));
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        return candidate;
    };
    // The search starts at the requested index and moves upward: for index 7 it tries "b
    // 00007.png", then "b 00008.png". The last number reached by counting is 65535; a start above
    // 65534 gets just one try.
    quint64 k = index;
    QString candidate = numbered(k);
    while (itemExists(candidate) && k <= 65534)
        candidate = numbered(++k);
    if (!itemExists(candidate)) {
        if (actualIndex)
            *actualIndex = k;
        return candidate;
    }
    // When the five-digit names are used up, the search falls back to the three-digit names. The
    // index reported is then 1, which need not be the number in the returned name.
    if (actualIndex)
        *actualIndex = 1;
    return generateUniqueFileName(path);
}

QString generateUniqueFileNameWithGUID(const QString& path)
{
    const QString folder = deletingLastPathComponent(path);
    const QString fileName = lastPathComponent(path);
    const QString extension = pathExtension(fileName);
    QString base = extension.isEmpty() ? fileName : deletingPathExtension(fileName);
    // The cut below leaves room for the identifier and the underscore. With an identifier of 36
    // characters, a base of 50 is cut to 13, and 13 + 1 + 36 is 50 again. A base no longer than
    // the identifier is kept whole, so that name grows.
    const QString uuid = GXToolBox::stringWithUUID();
    // A long name keeps its length: its end gives way to the identifier.
    if (base.size() > uuid.size())
        base = base.left(base.size() - uuid.size() - 1);
    return appendingPathComponent(folder, QStringLiteral("%1_%2.%3").arg(base, uuid, extension));
}

Result<QString> moveFileToUserTrash(const QString& path)
{
    QString pathInTrash;
    // The trash location is filled in by the move itself and is returned as the result, since the
    // item may be renamed there to avoid a clash.
    if (path.isEmpty() || !QFile::moveToTrash(path, &pathInTrash)) {
        qCWarning(lcFoundation) << "Move operation did not succeed!";
        return Result<QString>::failure(QStringLiteral("\"%1\" could not be moved to the Trash.").arg(path));
    }
    return pathInTrash;
}

bool createDirectoriesWithAttributes(const QString& path, std::optional<QFileDevice::Permissions> permissions)
{
    QString prefix = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    // Directories are made one level at a time so that the permissions are given to each new one,
    // while those that already exist keep theirs. After a failure the levels already made stay in
    // place.
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix = appendingPathComponent(prefix, component);
        if (itemExists(prefix))
            continue;
        const bool made = permissions ? QDir().mkdir(prefix, *permissions) : QDir().mkdir(prefix);
        if (!made)
            return false;
    }
    return true;
}

bool isFolder(const QString& path)
{
    // QFileInfo looks through symbolic links, so a link to a folder counts as a folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool existFile(const QString& path)
{
    return !path.isEmpty() && itemExists(path);
}

bool hasImageExtention(const QString& path)
{
    // List lookup is case-sensitive, so the extension is lowered first and "PNG" is found as
    // "png".
    const QString extension = pathExtension(path).toLower();
    return !extension.isEmpty() && ImageAdditions::imageFileTypesEx().contains(extension);
}

bool hasPDFExtention(const QString& path)
{
    return pdfFileTypes().contains(pathExtension(path).toLower());
}

bool hasEPSExtention(const QString& path)
{
    return epsFileTypes().contains(pathExtension(path).toLower());
}

bool hasExtension(const QString& path, const QString& extension)
{
    // The extension is given without its dot. An empty one matches a path that has no extension.
    return pathExtension(path).compare(extension, Qt::CaseInsensitive) == 0;
}

// PDF and EPS are drawn by the application's own readers.
const QList<QByteArray>& documentImageTypes()
{
    // The PDF entry is needed by both image tests, since its type name lacks the image/ prefix.
    // The EPS entry matters for isImageFile, which does not accept that prefix as sufficient.
    static const QList<QByteArray> types = {QByteArrayLiteral("application/pdf"), QByteArrayLiteral("image/x-eps")};
    return types;
}

bool isImageFileType(const QString& path)
{
    const QMimeType type = mimeTypeForExtension(path);
    if (!type.isValid())
        return false;
    // This test goes by name alone and accepts any image type, including ones that no installed
    // reader can decode. Use isImageFile when the file has to be readable.
    return isImageMimeType(type) || conformsToAny(type, QImageReader::supportedMimeTypes())
           || documentImageTypes().contains(type.name().toLatin1());
}

bool isImageFile(const QString& path)
{
    if (path.isEmpty() || !itemExists(path))
        return false;
    // A known extension is taken at its word and the contents are not looked at, so a text file
    // named "a.png" passes.
    QMimeType type = mimeTypeForExtension(path);
    if (!type.isValid()) {
        // Without a known extension the file's own contents tell its type.
        static const QMimeDatabase database;
        type = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
        if (!type.isValid() || type.isDefault())
            return false;
    }
    // The list depends on the image plugins present at run time. If there are none, every file is
    // refused, PDF and EPS included.
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    if (readable.isEmpty())
        return false;
    return conformsToAny(type, readable) || documentImageTypes().contains(type.name().toLatin1());
}

QString firstImagePathInFolder(const QString& folder)
{
    // Sorting by name makes "first" independent of the order in which the file system lists its
    // entries. Hidden entries take part as well.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QStringList& types = ImageAdditions::imageFileTypesEx();
    for (const QString& entry : entries) {
        const QString extension = pathExtension(entry);
        if (!extension.isEmpty() && types.contains(extension))
            return appendingPathComponent(folder, entry);
    }
    return QString();
}

QString stringAddPrefix(const QString& string, const QString& prefix)
{
    return prefix + string;
}

QString stringAddPrefixAsPathComponent(const QString& string, const QString& folder)
{
    return appendingPathComponent(folder, string);
}

QString pathFromFileSystemPathHFSStyle(const QString& hfsPath)
{
    if (hfsPath.isEmpty())
        return QString();
    const bool folder = hfsPath.endsWith(QLatin1Char(':'));
    const bool relative = hfsPath.startsWith(QLatin1Char(':'));
    QStringList components = hfsPath.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The two styles swap their separators inside names: a slash in a colon-separated name is a
    // colon in the other style. This must come after the split, or the new colons would be taken
    // for separators.
    for (QString& component : components)
        component.replace(QLatin1Char('/'), QLatin1Char(':'));

    QString root;
    if (!relative && !components.isEmpty()) {
        const QString volume = components.takeFirst();
        root = QStringLiteral("/");
        // The root volume's name maps to "/", and another mounted volume's name to its mount
        // point: with "Data" mounted at "/mnt/data", "Data:x" becomes "/mnt/data/x". A name that
        // matches no volume leaves the root at "/".
        if (volume != rootVolumeName()) {
            for (const QStorageInfo& mounted : QStorageInfo::mountedVolumes()) {
                if (mounted.isValid() && mounted.name() == volume) {
                    root = mounted.rootPath();
                    break;
                }
            }
        }
    }
    QString path = root;
    for (const QString& component : std::as_const(components))
        path = appendingPathComponent(path, component);
    // A trailing colon marks a folder and becomes a trailing slash. A bare volume name with a
    // colon already yields "/", which must not get a second one.
    if (folder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString fileSystemPathHFSStyle(const QString& posixPath)
{
    if (posixPath.isEmpty())
        return QString();
    const bool folder = posixPath.size() > 1 && posixPath.endsWith(QLatin1Char('/'));
    QStringList components = posixPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& component : components)
        component.replace(QLatin1Char(':'), QLatin1Char('/'));
    // An absolute path is written from the root volume even if it lies on another one: with a root
    // named "Disk", "/mnt/data/x" becomes "Disk:mnt:data:x", which the reverse conversion turns
    // back into the same path. A relative "a/b" becomes ":a:b".
    if (posixPath.startsWith(QLatin1Char('/')))
        components.prepend(rootVolumeName());
    else
        components.prepend(QString()); // a leading ":" marks a relative path
    QString path = components.join(QLatin1Char(':'));
    // The size test covers "/", which is too short to count as a folder above: only the volume
    // name is left, and it needs its colon to read as a volume, as in "Disk:".
    if (folder || components.size() == 1)
        path += QLatin1Char(':');
    return path;
}

// ---- Image-browser items ------------------------------------------------------------

namespace ImageBrowserItem {

QString representationType(const QString&)
{
    return QString::fromLatin1(representationTypeImage);
}

QImage representation(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright. If
    // the file cannot be read, the result is a null image.
    reader.setAutoTransform(true);
    return reader.read();
}

QString uid(const QString& path)
{
    // The path serves as the identity, so an item that is moved or renamed counts as a different
    // one.
    return path;
}

QString title(const QString& path)
{
    const QString name = lastPathComponent(path);
    return pathExtension(name).isEmpty() ? name : deletingPathExtension(name);
}

QString subtitle(const QString&)
{
    return QStringLiteral("subtitle");
}

} // namespace ImageBrowserItem

} // namespace StringAdditions
