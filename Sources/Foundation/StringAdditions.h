#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The application's additions to strings used as names, paths and
// localisation keys: unique names for new layers and copies, free numbered
// file names, titles of content-library files, localisation lookups, file
// and image-type tests, the Trash, folder chains, colon-separated volume
// paths and a SHA-256 digest.
//
// Stateless; any thread, except that the localisation lookups read the
// application's installed translators.
namespace StringAdditions {

// ---- Names -------------------------------------------------------------------

// The name itself when it is not taken (exact comparison); otherwise the name
// with its last word counted up ("Layer 4" -> "Layer 5") or a number added
// before the extension ("Icon.png" -> "Icon 1.png"), counted on until the
// name is free. A last word counts as a number only in its plain decimal
// form ("7", "-3"; not "007" or "7a").
QString generateUniqueNameWithExistsNames(const QString& name, const QStringList& existingNames);
// The name itself when it is not taken; otherwise a name for a copy:
// "Star" -> "Star copy", "Star copy 1", "Star copy 2" …, the word "copy"
// translated. Extensions are not split off.
QString generateUniqueNameForCopyWithExistsNames(const QString& name, const QStringList& existingNames);

// A display title for a content-library file name: the catalogue title of
// the first catalogue prefix it begins with, plus the rest; otherwise the
// name with every word capitalised, its first word translated through the
// content-library table, and underscores turned into spaces
// ("metal_plate_dark" -> "Metal plate dark").
QString humanReadableTitle(const QString& name);

// The catalogue titles by prefix, and the prefixes in the order they are
// tried. The workspace owns the table and installs its lookup when its code
// is linked in (GXWorkspaceTables.cpp); without one no prefix has a title.
struct CatalogTitles
{
    QVariantMap table;
    QStringList keys;
};
using CatalogTitlesLookup = CatalogTitles (*)();
void setCatalogTitlesLookup(CatalogTitlesLookup lookup);

// ---- Localisation ------------------------------------------------------------
//
// Texts are looked up through the application's translators under these
// contexts; a key without a translation comes back as it is.

inline constexpr const char* mainTable = "Localizable";
inline constexpr const char* iconsTable = "LocalizableIcons";

QString localizedString(const QString& key);
// Through the translators first; a key they leave as it is is looked up in
// the bundle's table of content-library names (the language the library's
// folders are named in has one too: "Light_effects" reads "Light Effects").
QString localizedIconTableString(const QString& key);
// The bundle's table of content-library names; the workspace installs it
// (GXWorkspaceTables.cpp). Without one a key comes back as it is.
using IconsTableLookup = QVariantMap (*)();
void setIconsTableLookup(IconsTableLookup lookup);
// The order of the two keys' content-library translations, ignoring case:
// negative, 0 or positive (a sort comparator for category and material lists).
int localizedIconsCaseInsensitiveCompare(const QString& a, const QString& b);

// ---- Conversions ---------------------------------------------------------------

// The point of a point string "{x, y}".
QPointF pointValue(const QString& string);
// The string's UTF-8 bytes; constData() is NUL-terminated.
QByteArray toChar(const QString& string);
// SHA-256 of the UTF-8 bytes, as 64 lower-case hexadecimal digits.
QString hash256(const QString& string);
// Two lower-case hexadecimal digits per byte, in order; empty for no bytes.
QString hexadecimalString(const QByteArray& data);

// ---- Paths -----------------------------------------------------------------------

// "<path without extension> 001.<extension>", 002, … (at least three digits):
// the first at which nothing exists; empty when all up to 65534 are taken.
// Never the path itself.
QString generateUniqueFileName(const QString& path);
// "<path without extension> 00005.<extension>" (at least five digits), counted
// up from the index while taken (up to 65535). Reports the number used
// through actualIndex; when every number up to 65535 is taken, answers
// generateUniqueFileName with the reported index 1.
QString nextMatchingFilenameForIndex(const QString& path, quint64 index, quint64* actualIndex = nullptr);
// folder/<base>_<UUID>.<extension>, the base shortened so that the name is no
// longer than before when it was longer than a UUID.
QString generateUniqueFileNameWithGUID(const QString& path);

// Moves the file or folder to the user's Trash and answers where it went.
// Fails (logged "Move operation did not succeed!") when there is no Trash or
// the move fails.
Result<QString> moveFileToUserTrash(const QString& path);
// Creates every missing folder of the path, one level at a time, with the
// permissions when given. False at the first folder that cannot be created;
// true when every folder of the path exists afterwards (and for an empty path).
bool createDirectoriesWithAttributes(const QString& path,
                                     std::optional<QFileDevice::Permissions> permissions = std::nullopt);

bool isFolder(const QString& path);
// Anything at the path, a dangling link included.
bool existFile(const QString& path);

// The lower-cased extension is among ImageAdditions::imageFileTypesEx().
bool hasImageExtention(const QString& path);
bool hasPDFExtention(const QString& path);
bool hasEPSExtention(const QString& path);
// The path's extension equals the given one, ignoring case.
bool hasExtension(const QString& path, const QString& extension);
// The extension names an image type: any image type (SVG included), one the
// image reader reads, or PDF or EPS.
bool isImageFileType(const QString& path);
// The file at the path is of a type the image reader reads, or PDF or EPS;
// judged by its extension, or by its contents when it has none. False when
// nothing is there.
bool isImageFile(const QString& path);
// folder/<first entry, in name order, with an importable image extension>;
// empty when the folder holds none.
QString firstImagePathInFolder(const QString& folder);

// prefix + string.
QString stringAddPrefix(const QString& string, const QString& prefix);
// folder/string.
QString stringAddPrefixAsPathComponent(const QString& string, const QString& folder);

// Colon-separated volume paths ("Volume:folder:file", ":" at the end for a
// folder, a leading ":" for a relative path) and POSIX paths; "/" in a
// component of one form is ":" in the other. Reading, the volume is the
// mounted file system of that name, the root file system otherwise; writing,
// every absolute path is on the root file system, named by its label
// ("Root" without one).
QString pathFromFileSystemPathHFSStyle(const QString& hfsPath);
QString fileSystemPathHFSStyle(const QString& posixPath);

// ---- A path shown as an item of an image browser -----------------------------------

namespace ImageBrowserItem {
// What representation() gives: a QImage.
inline constexpr const char* representationTypeImage = "QImage";
QString representationType(const QString& path);
// The image read from the file; null when it cannot be read.
QImage representation(const QString& path);
// The path itself.
QString uid(const QString& path);
// The file name without its extension.
QString title(const QString& path);
// "subtitle".
QString subtitle(const QString& path);
} // namespace ImageBrowserItem

} // namespace StringAdditions
