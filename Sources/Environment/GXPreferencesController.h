#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The user's preferences: every settings key of the preferences, its type
// and its default, behind class methods, together with a few process-wide
// values kept in memory, the user's folders for custom shaders, styles and
// text icons, the document sizes with the recently used ones, and the
// remembered folders and files of the content browsers.
//
// A service class: it is never instantiated and derives from nothing. The
// preferences window, which needs widgets, lives in the user-interface
// library and reaches the settings through these methods.
//
// Settings are read from and written to GXWorkspace::userDefaults(), the one
// store of the application (tests redirect it with GXWorkspace::Locations).
//
// Reading rules:
// - A getter whose key is missing answers the default; most of them also
//   write it (so the store shows every preference after the first read),
//   some do not (showBorders, shaderDialogDraggedMode, onlyCPU, background,
//   backgroundColor, readSubfolders, marginResizeDoc).
// - A stored value that cannot be read as the key's type (a word where a
//   number belongs, a list where a flag belongs) answers the default and is
//   left as it is. Numbers, flags and numeric strings convert among each
//   other; "yes"/"no"/"true"/"false" are flags.
// - Every setter writes at once; nothing is cached unless said so.
//
// All of it is meant for the main thread; the in-memory values are guarded
// all the same, because the workspace asks for the custom shaders folder
// from background work too.
class GXPreferencesController
{
public:
    GXPreferencesController() = delete;

    // ---- Flags and numbers ------------------------------------------------

    static bool rotatePanels();                       // "KPRotatePanels", YES
    static void setRotatePanels(bool rotate);
    static bool useText();                            // "KPUseTextFromStyle", YES
    static void setUseText(bool useText);
    static bool showEffects();                        // "KPShowEffects", YES
    static void setShowEffects(bool show);
    static bool showBorders();                        // "GXShowBorders", YES, not written
    static void setShowBorders(bool show);
    // "KPPasteboardResolution" in dots per inch, 150; below 73 reads as 72.
    static qint64 pasteboardResolution();
    static void setPasteboardResolution(qint64 dotsPerInch);
    static qint64 marginForSavingFrame();             // "KPMarginForSavingFrame", 6
    static void setMarginForSavingFrame(qint64 margin);
    static qint64 pasteboardFormat();                 // "KPPasteboardFormat", 1
    static void setPasteboardFormat(qint64 tag);
    // "KPExportCompressionFactor", 0.7, stored in single precision.
    static float compressionFactor();
    static void setCompressionFactor(float factor);
    static bool gifDitherTransparency();              // "GXGifDitherTransparency", NO
    static void setGifDitherTransparency(bool dither);
    static bool exportTransparentBackground();        // "GXExportTransparentBackground", YES
    static void setExportTransparentBackground(bool transparent);
    static qint64 resentSaveType();                   // "KPRecentSaveType", 0
    static void setResentSaveType(qint64 type);
    static qint64 numberFolderOfStyles();             // "KPNumberFolderOfStyles", 0
    static void setNumberFolderOfStyles(qint64 number);
    static bool shaderDialogDraggedMode();            // "GXShaderDialogDraggedMode", YES, not written
    static void setShaderDialogDraggedMode(bool dragged);
    static bool onlyCPU();                            // "GXOnlyCPU", NO, not written
    static void setOnlyCPU(bool onlyCPU);
    // "GXBackground": "WhiteColor" (plain, in backgroundColor()) or
    // "ChessDesc" (a chequerboard); not written. Any other stored value
    // reads as "WhiteColor".
    static QString background();
    static void setBackground(const QString& background);
    // "GXBackgroundColor": a colour in the platform's old sequential archive
    // form (SequentialArchive), as the preferences window's colour well
    // stores it; keyed-archive colour data is read too. White when missing
    // or unreadable; not written; no setter.
    static QColor backgroundColor();
    static bool readSubfolders();                     // "GXReadSubfolders", NO, not written
    static qint64 marginResizeDoc();                  // "GXMarginResizeDoc", 0, not written
    static void setMarginResizeDoc(qint64 margin);
    static bool needDrawRotateDots();                 // "GXNeedDrawRotateDots", NO
    static qint64 runsCount();                        // "GXRunsCount", 0
    static void setRunsCount(qint64 count);
    static qint64 wasRatedRunsCount();                // "GXWasRatedRunsCount", 0
    static void setWasRatedRunsCount(qint64 count);
    static bool iconEditorGridEnabled();              // "GXIconEditorGridEnabled", YES
    static void setIconEditorGridEnabled(bool enabled);

    static bool useLeopardAdvantages() { return true; }
    static bool useCIBlendModes() { return true; }

    // ---- Values kept in memory for the life of the process ---------------

    // Only while it is 2 does the document window's zoom skip re-zooms of
    // less than 0.5 %. Starts at 0.
    static qint64 drawMode();
    static void setDrawMode(qint64 mode);
    static bool isDrawGood();                         // starts NO
    static void setIsDrawGood(bool good);

    // ---- Folders ------------------------------------------------------------
    //
    // Paths without a trailing "/", like every path of the workspace.

    static QString folderShaders();        // the content library's "Shaders"
    static QString folderStyles();         // the content library's "Styles"
    // The container's data folder plus "Shaders/Custom", made on demand and
    // then kept for the life of the process (as long as the workspace keeps
    // its container). Empty when it cannot be made, or when something other
    // than a folder is in the way; the next request tries again.
    static QString folderCustomShaders();
    // Replaces the kept custom shaders folder (a leading "~" stands for the
    // home folder); not stored in the settings. The shading-material browser
    // calls it when it switches folders.
    static void setFolderCustomShaders(const QString& path);
    static QString folderCustomStyles();     // application support + "Styles"
    static QString folderCustomTextIcons();  // application support + "TextIconArt"

    // ---- Style defaults -------------------------------------------------------

    // The default style: the property list "Current.xml" in
    // folderCustomStyles(), else the bundle's "ZeroStyle.xml". A non-empty
    // answer is kept for the life of the process; an empty one (neither is
    // readable) is tried again on the next request.
    static QVariantMap defaultStyle();
    // The value under "source_textOrShape" of the dictionary (of
    // defaultStyle() without an argument), or "text" when there is none.
    static QVariant isSourceOrTextFromDictionary();
    static QVariant isSourceOrTextFromDictionary(const QVariantMap& dictionary);
    // The integer value under "source_textOrShape", or 0.
    static qint64 isStrokeOrShaderFromDictionary();
    static qint64 isStrokeOrShaderFromDictionary(const QVariantMap& dictionary);

    // ---- Document sizes ---------------------------------------------------------

    // "GXDocSizes": size strings ("{600, 400}"); six sizes from 600 x 400 to
    // 1440 x 900 by default.
    static QStringList documentSizes();
    // "GXRecentDocSizes": dictionaries of "unit" (the unit's short name,
    // GXWorkspace::stringFromUnit) and "size" (a size string in that unit),
    // newest first. Entries that are not dictionaries are skipped.
    static QVariantList recentDocumentSizes();
    static qint64 maxCountRecentDocumentSizes(); // "GXMaxCountRecentDocumentSizes", 10
    // Puts the size in front unless an entry of the same unit and size is
    // already listed (which then keeps its place); keeps at most 3 entries.
    static void addRecentDocumentSize(const QSizeF& size, qint64 unit);
    // Keeps only the newest entry (clearing leaves one entry, not none).
    static void clearRecentDocumentSizes();
    // "GXRecentDocumentSize": the size of new untitled documents. When it is
    // missing or holds no usable size (not a size string, or a width or
    // height that is not positive), a size is chosen from the main screen's
    // visible frame (predefinedSizeLessThanSquare of 0.5625 of its area),
    // stored and answered.
    static QSizeF lastDocumentSize();
    static void setLastDocumentSize(const QSizeF& size);
    // 600 x 400 below an area of 307200, 640 x 480 below 480000, else 800 x 600.
    static QSizeF predefinedSizeLessThanSquare(double area);

    // ---- Remembered texture folder ---------------------------------------------

    // "GXRecentFinderTexture", as stored (empty when there is none); a
    // bookmark of the folder is resolved first.
    static QVariantMap recentTextureDictionary();
    // Its "category", or the home folder's "Pictures" when there is none.
    static QString recentTextureCategory();
    // Stores the folder with a bookmark and the file list; without a
    // bookmark of the folder, the files that yield bookmarks as
    // "bookmarkedFileList"; without any bookmark the plain file list.
    static void setRecentTextureCategory(const QString& folder, const QStringList& files);

    // ---- Folder pop-up of the content browsers ------------------------------------

    // "GXFinderSourcePopup"; empty when there is none. Resolves the stored
    // bookmarks first.
    static QStringList finderSourcePanelPopup();
    // Stores the paths and (under "GXFinderSourcePopupBookmarks") the
    // bookmarks of those that yield one, in path order.
    static void setFinderSourcePanelPopup(const QStringList& paths);
    // Each stored path mapped to its file entry of "GXFinderSourcePopupFiles"
    // (an empty list when that key or the entry is missing); empty when no
    // paths are stored.
    static QVariantMap finderSourcePanelPopupDict();
    // Stores the keys as the paths and the values, in the same order, as
    // their file entries.
    static void setFinderSourcePanelPopupFromDict(const QVariantMap& filesByPath);
    static QVariant finderSourcePanelSelected();      // "GXFinderSourceSelected"
    static void setFinderSourcePanelSelected(const QVariant& selected);

    // ---- One remembered value per target --------------------------------------------
    //
    // Getters answer an invalid QVariant when nothing is stored. A setter
    // with an empty target does nothing; an invalid value removes the
    // target's entry.

    static QVariant sourceImagePanelHeaderForTarget(const QString& target);   // "GXSourcePanelHeaderDict"
    static void setSourceImagePanelHeader(const QVariant& value, const QString& target);
    static QVariant sourceImagePanelCategoryForTarget(const QString& target); // "GXSourcePanelCategoryDict"
    static void setSourceImagePanelCategory(const QVariant& value, const QString& target);
    static QVariant sourceImagePanelFileForTarget(const QString& target);     // "GXSourcePanelFileDict"
    static void setSourceImagePanelFile(const QVariant& value, const QString& target);

    // ---- Tests ------------------------------------------------------------------------

    // Forgets the in-memory values (draw mode, flag, custom shaders folder,
    // default style) so that each test starts as a new process would.
    static void resetInMemoryValuesForTesting();
    // Stands in for the main screen's visible frame; nullopt puts the real
    // screen back.
    static void setVisibleScreenFrameForTesting(std::optional<QRectF> frame);
};
