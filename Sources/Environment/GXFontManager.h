#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Text/FontCollection.h"
#include "Platform/Text/FontManager.h"

#include <QFont>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ZNLock;

// The application's font manager. Beside the platform manager's behaviour it
// keeps two registries of fonts loaded from files the system has not
// installed — document fonts (the container's "Fonts" folder) and web fonts
// (the "Google Fonts" folder) — finds the file of a font by name, tells the
// system's own font files from the others (which saved documents embed),
// and links the font panel with the web-font accessory: the selection's font
// is highlighted there, and a web font picked there is applied to the
// selected text.
//
// The entry point makes this the class of the shared font manager; use
// GXFontManager::sharedFontManager().
class GXFontManager : public FontManager
{
    Q_OBJECT
public:
    // What the manager needs of the web-font accessory, whose controller
    // lives in the user interface: highlight a font's family and typeface
    // in its lists, without changing any text.
    class AccessoryController
    {
    public:
        virtual ~AccessoryController() = default;
        virtual void selectFont(const QFont& font) = 0;
    };
    using AccessoryControllerFactory = std::function<AccessoryController*()>;

    explicit GXFontManager(QObject* parent = nullptr);
    ~GXFontManager() override;

    // ---- Class operations ----------------------------------------------------------
    // The process's font manager when it is one of ours (the entry point
    // installs the class); nullptr otherwise, for instance in a tool that
    // never installed it.
    static GXFontManager* sharedFontManager();

    // The application's font collection: made on the first call from one
    // placeholder query ("some name", 12 points), the same object after.
    static std::shared_ptr<FontCollection> glyphexFontCollection();
    // Shows that collection in the font panel as "Glyphex Document", for
    // this process only. A failure is ignored.
    static void showGlyphexFontCollection();

    // The installed file the font's face comes from; empty when the face is
    // not an installed font (web and document fonts included).
    static QString pathToFont(const QFont& font);
    // The file of a font by PostScript name: an installed font first, then
    // a web font, then a document font; empty when none has the name.
    static QString pathToFontName(const QString& postScriptName);
    // A font made from a font file at a size (0: the default 12 points); an
    // error for an empty path or a file that cannot be read or holds no font.
    static Result<QFont> fontFromPath(const QString& path, double pointSize);

    // Whether a font file is one of the system's own (not embedded into
    // saved documents). A path is tested by the folder it lies in (the system
    // font folders fontconfig reports, not the user's own); a bare file name
    // against the names of the files in those folders, extensions ignored,
    // letter case significant.
    static bool isSystemFont(const QString& fileNameOrPath);
    // The file names of the fonts in the system font folders, sorted.
    static QStringList systemFonts();

    // The lock "googleLock": held while the web-font registry is read or
    // written and while the selection's font is passed to the accessory.
    static ZNLock& googleLock();

    // ---- Instance operations --------------------------------------------------------
    // The start-up step that loads the accessory controller once, through
    // the factory the user interface sets; nothing without a factory or when
    // a controller is already set.
    void awakeFromNib();
    static void setAccessoryControllerFactory(AccessoryControllerFactory factory);

    // Registers every new file of the "Fonts" folder as a document font.
    // Files that hold no font are reported in the log, skipped, and tried
    // again at the next scan. Main thread.
    void updateGlyphexFontCollection();

    // Registered fonts by PostScript name (exact); nullopt when none.
    std::optional<QFont> documentFont(const QString& postScriptName) const;
    std::optional<QFont> googleFont(const QString& postScriptName) const;
    // The file name (registry key) of a registered font; empty when none.
    QString pathToDocumentFont(const QString& postScriptName) const;
    QString pathToGoogleFont(const QString& postScriptName) const;

    // Registers a web-font file of the "Google Fonts" folder when it is new
    // and, unless the selection's font is being passed to the accessory,
    // applies it to the selected text (on the main thread, after returning).
    // Any thread.
    void setGoogleFontPath(const QString& path);

    void setSelectedFont(const std::optional<QFont>& font, bool isMultiple) override;
    QFont convertFont(const QFont& font) override;

    // The web font picked last.
    std::optional<QFont> googleFont() const;
    void setGoogleFont(const std::optional<QFont>& font);
    // The accessory's controller. The manager does not own it: whoever makes
    // it keeps it for as long as it is set (the process's life at start-up).
    AccessoryController* accessoryViewController() const { return m_accessoryViewController; }
    void setAccessoryViewController(AccessoryController* controller) { m_accessoryViewController = controller; }

    // The registries, file name -> font (for the embedding of saved
    // documents and for tests).
    QMap<QString, QFont> documentFonts() const { return m_documentFonts; }
    QMap<QString, QFont> googleFonts() const;

    // Where the two registries' files live; the workspace's folders unless
    // set (tests set their own).
    QString documentFontsFolder() const;
    QString googleFontsFolder() const;
    void setFontFolders(const QString& documentFontsFolder, const QString& googleFontsFolder);

private:
    static std::optional<QFont> fontNamed(const QMap<QString, QFont>& registry, const QString& postScriptName,
                                          QString* fileName);

    QMap<QString, QFont> m_documentFonts;
    QMap<QString, QFont> m_googleFonts;
    bool m_bGoogleAction = false;
    bool m_bNoAction = false;
    std::optional<QFont> m_googleFont;
    AccessoryController* m_accessoryViewController = nullptr;
    QString m_documentFontsFolder;
    QString m_googleFontsFolder;
};
