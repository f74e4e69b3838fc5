#pragma once

#include <QString>
#include <QStringList>

// Identifiers of the design catalogue. A set identifier is
// "com.morvanelabs.Glyphex4.set." + the set's folder name; a design
// identifier names a design document of its set without extension.
namespace GXTemplateIdentifiers {

inline const QString kSetIdentifierPrefix = QStringLiteral("com.morvanelabs.Glyphex4.set.");

QString folder2setID(const QString& folder);
// The part after the last "."; empty (logged) when there is none or it is
// not a plain folder name.
QString setID2Folder(const QString& setIdentifier);
// Sets of the AI bucket end with "_AI".
bool hasAISuffix(const QString& identifier);
// "Design.Neon.zip" -> "Neon": after the first ".", without the last extension.
QString file2DesignID(const QString& fileName);

// A name from the storage (listing prefix, design identifier, archive name)
// that may become one path component: not empty, no "/" or "\", not "." or
// "..", no control character, not hidden. Set folders carry no "." at all.
bool isPlainRemoteName(const QString& name);
bool isPlainSetFolder(const QString& folder);

// "<folder>/<file>" with both names percent-escaped: an object's path below
// a bucket's base address.
QString storageObjectPath(const QString& folder, const QString& fileName);

// Splits at white space, line breaks and punctuation; no empty pieces.
QStringList splitToWords(const QString& text);
// Every word of the lower-cased search text is a (case-sensitive) substring
// of at least one tag; no words: true; no tags with words: false.
bool areTagsContainThisString(const QString& searchText, const QStringList* tags);
// The same with the search text already lower-cased and split.
bool tagsContainWords(const QStringList& words, const QStringList* tags);

} // namespace GXTemplateIdentifiers
