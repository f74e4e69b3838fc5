/*
 * Converts between the names the design catalogue uses, decides which remote names may become path
 * components, and matches search words against tags. The functions keep no state and report no
 * errors: a name that does not fit yields false or an unchanged text. The conversions do not check
 * their input, so a name from the storage has to pass isPlainSetFolder() or isPlainRemoteName()
 * before it is used as a path.
 */
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"

#include "Sources/Environment/GXWorkspace.h"

#include <QUrl>

namespace GXTemplateIdentifiers {

QString folder2setID(const QString& folder)
{
    return kSetIdentifierPrefix + folder;
}

QString setID2Folder(const QString& setIdentifier)
{
    return GXWorkspace::setID2Folder(setIdentifier);
}

bool hasAISuffix(const QString& identifier)
{
    return identifier.endsWith(QLatin1String("_AI"));
}

QString file2DesignID(const QString& fileName)
{
    const qsizetype firstDot = fileName.indexOf(QLatin1Char('.'));
    // "Design.Neon.v2.zip" becomes "Neon.v2" and "Neon" stays as it is, but "Neon.gyx4" becomes
    // "gyx4": the part before the first dot is always dropped.
    QString rest = firstDot < 0 ? fileName : fileName.mid(firstDot + 1);
    const qsizetype lastDot = rest.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 is left alone, as cutting there would empty the name. "Design..zip"
    // gives ".zip", which isPlainRemoteName() refuses.
    if (lastDot > 0)
        rest.truncate(lastDot);
    return rest;
}

bool isPlainRemoteName(const QString& name)
{
    // The test for a leading dot covers ".", ".." and hidden names at once. The length counts
    // UTF-16 units, not bytes.
    if (name.isEmpty() || name.size() > 255 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

bool isPlainSetFolder(const QString& folder)
{
    // The folder is read back from a set identifier as the part after the last dot, so a folder
    // "A.B" would come back as "B".
    return isPlainRemoteName(folder) && !folder.contains(QLatin1Char('.'));
}

QString storageObjectPath(const QString& folder, const QString& fileName)
{
    // The escaping covers slashes within the names as well, so the one added here is the sole
    // separator. "Neon Set" and "a b.zip" give "Neon%20Set/a%20b.zip".
    return QString::fromLatin1(QUrl::toPercentEncoding(folder)) + QLatin1Char('/')
           + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

QStringList splitToWords(const QString& text)
{
    QStringList words;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace() || c.isPunct()) {
            if (!current.isEmpty())
                words.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The loop stores a word when it meets a separator; a word that ends the text is stored here.
    if (!current.isEmpty())
        words.append(current);
    return words;
}

bool areTagsContainThisString(const QString& searchText, const QStringList* tags)
{
    return tagsContainWords(splitToWords(searchText.toLower()), tags);
}

bool tagsContainWords(const QStringList& words, const QStringList* tags)
{
    // Tested before the tags, so a search text made of punctuation alone matches even where there
    // are no tags.
    if (words.isEmpty())
        return true;
    if (!tags)
        return false;
    // The words may be found in different tags: "neon" and "blue" match the tags "neon sign" and
    // "dark blue". The tags are not lower-cased here, so a tag "Neon" does not contain "neon".
    for (const QString& word : words) {
        bool found = false;
        for (const QString& tag : *tags)
            if (tag.contains(word)) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

} // namespace GXTemplateIdentifiers
