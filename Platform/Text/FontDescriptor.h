#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QFont;

// The attributes that name one font face: PostScript name, family, style,
// size and, once matched against the installed fonts, the file the face
// comes from.
//
// A descriptor made from attributes is a query; filePath() matches it
// against the fonts installed on the system (fontconfig's configured
// folders), never against fonts this process loaded from files, so that "is
// this font installed?" has one answer however many documents are open.
class FontDescriptor
{
public:
    FontDescriptor() = default;
    // A query for the face with this PostScript name at a point size (0
    // means the text system's default size).
    FontDescriptor(const QString& postScriptName, double pointSize);

    // The face of an installed font with exactly this PostScript name;
    // nullopt when no installed font has that name.
    static std::optional<FontDescriptor> installedFontWithName(const QString& postScriptName);
    // The face of an installed font of a family and style (the style as the
    // font names it, "Bold Italic"); nullopt when none. The family may carry
    // the foundry as Qt names a family that several foundries make
    // ("Nimbus Sans [urw]"): a face of that foundry then comes first.
    static std::optional<FontDescriptor> installedFontWithFamily(const QString& family, const QString& style);
    // Every installed face, in fontconfig's order.
    static std::vector<FontDescriptor> installedFonts();

    // The descriptor of the face that Qt uses for a font: PostScript name,
    // family, style and size; the file when the face is installed or was
    // loaded from a file by this process (ApplicationFonts).
    static FontDescriptor forFont(const QFont& font);

    QString postScriptName() const { return m_postScriptName; }
    QString family() const { return m_family; }
    QString style() const { return m_style; }
    double pointSize() const { return m_pointSize; }
    void setPointSize(double pointSize) { m_pointSize = pointSize; }

    // The file attribute: for a descriptor that came from a match, the file
    // of the matched face; for a query, the installed font file that holds
    // the face with its PostScript name (empty when none does).
    QString filePath() const;

    // The folders fontconfig searches for fonts, split into those of the
    // system (the distribution's and the administrator's) and those of the
    // user (under the home folder or the user's data folder). Canonical
    // paths of existing folders.
    static QStringList systemFontFolders();
    static QStringList userFontFolders();
    // Whether a font file lies inside one of the system font folders.
    static bool isInSystemFontFolder(const QString& filePath);

private:
    QString m_postScriptName;
    QString m_family;
    QString m_style;
    double m_pointSize = 0;
    QString m_filePath; // set when the descriptor came from a match
};
