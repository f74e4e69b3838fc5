#pragma once

#include "Platform/Foundation/Result.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class GXDot;
class QThreadPool;
class UserDefaults;

// Process-wide answers: which version and build is running, which language is
// in force, the fonts and text attributes of the custom-drawn interface,
// whether the interface is drawn dark or light, the hidden in-house authoring
// mode, one shared work queue, and the support page and feedback mail.
//
// A service class: it is never instantiated; every operation is static. All
// operations but sharedQueue() belong to the main thread.
//
// Settings are read from GXWorkspace::userDefaults() (the standard user
// defaults unless a tool or test chose another store):
//   "GXAppearance"                    integer, 0 when missing (read once a run)
//   "GXStartupDesignGallery"          bool, NO when missing
//   "GXShowUpgradeAnnouncementDialog" bool, YES when missing
//   "GXTrevikEdition"                 bool, NO when missing
//   "DWTechSupportURL"                the support page's address: an http or
//                                     https URL in which one "%@" receives the
//                                     short version; no page while missing
//   "DWTechSupportEmail"              the support e-mail address; no mail
//                                     while missing
class GXEnvironment
{
public:
    GXEnvironment() = delete;

    // ---- Versions ------------------------------------------------------------

    // The marketing version ("4.0.0"): the application's version when one is
    // set, else the version the program was built as.
    static QString shortVersionString();
    // The build: the build number the build defines (GLYPHEX_BUILD_NUMBER),
    // else the short version. Never empty.
    static QString bundleVersion();
    // The version of the archive writer, written into every document, layer
    // and style archive and compared by the readers.
    static double buildVersion();

    // ---- Shared work queue ---------------------------------------------------

    // The one shared queue, made on the first request from whichever thread
    // asks first, and kept for the life of the process.
    static QThreadPool* sharedQueue();
    // The queue's limit: four operations per logical processor, or 4 when the
    // number of processors is unknown (0 or less).
    static int maxConcurrentOperationCount(int logicalProcessors);

    // ---- Support page and feedback mail -------------------------------------

    // The settings that hold the support page's address format and the
    // support e-mail address; none is built in.
    static inline const QString techSupportURLKey = QStringLiteral("DWTechSupportURL");
    static inline const QString techSupportEmailKey = QStringLiteral("DWTechSupportEmail");

    // Opens the support page in the desktop browser. Fails (logged) while the
    // address is not set or is not an http(s) address.
    static Status gotoHomePage();
    // Opens a new message to the support address in the user's mail program;
    // nothing is sent by the application itself.
    static Status sendFeedBack();
    // What the two would open, or why there is nothing to open (the menu
    // disables its items then).
    static Result<QUrl> homePageAddress();
    static Result<QUrl> feedbackMailAddress();

    // The support page for an address format with at most one "%@", which
    // receives the version (percent-encoded). Only http and https addresses
    // with a host are accepted.
    static Result<QUrl> supportPageUrl(const QString& addressFormat, const QString& shortVersion);
    // "Glyphex feedback (<short>, build version <build>)".
    static QString feedbackSubject(const QString& shortVersion, const QString& buildVersion);
    // A mailto: link to one plain address with the subject; an address that
    // is not exactly one plain address (a list, header fields) is refused.
    static Result<QUrl> feedbackMailUrl(const QString& address, const QString& subject);

    // ---- Flags -----------------------------------------------------------------

    // YES while a document window shows the version browser.
    static void setVersioningMode(bool versioning);
    static bool isVersioningMode();

    // Whether the design gallery opens at start-up.
    static bool isNeedShowWelcomeWindow();
    static void setNeedShowWelcomeWindow(bool show);

    static bool showUpgradeAnnouncementDialog();
    static void setShowUpgradeAnnouncementDialog(bool show);

    // The hidden in-house authoring mode.
    static bool useTrevikEdition();

    // Seconds; the duration of the interface's view animations.
    static double defaultAnimationDuration();

    // ---- Language --------------------------------------------------------------

    // The language part of the current locale ("en" by default), fixed at the
    // first request for the life of the process.
    static QString languageCode();
    // The language part of a locale name: the text before the first "_" when
    // it is not empty, else "en".
    static QString languageCodeForLocaleName(const QString& localeName);

    // The application's first preferred localisation, "jp" for Japanese. The
    // application is localised per language, so the user's interface
    // languages are taken by their language part. Not cached.
    static QString preferredLocalization();
    // The first entry of the list, "en" for an empty list or entry; exactly
    // "ja" gives "jp", every other value is returned as it is.
    static QString preferredLocalizationFrom(const QStringList& localizations);

    // ---- Fonts and text attributes ---------------------------------------------

    // The system font of size 11, made once.
    static QFont defaultFont();
    // The system font at a point size; a size of 0 or less (or not a number)
    // keeps the system font's own size.
    static QFont defaultFontWithSize(double pointSize);
    static QFont defaultBoldFontWithSize(double pointSize);

    // Text attributes: a dictionary that holds only the entries its method
    // lists, under these names. The font is a QFont, the foreground colour a
    // QColor, the paragraph style the paragraph's Qt::Alignment. The font's
    // name is the one AttributedString uses.
    static inline const QString fontAttributeName = QStringLiteral("NSFont");
    static inline const QString foregroundColorAttributeName = QStringLiteral("NSColor");
    static inline const QString paragraphStyleAttributeName = QStringLiteral("NSParagraphStyle");

    // Font of size 11, white 0.76.
    static QVariantMap defaultTitleAttributes();
    static QVariantMap defaultTitleAttributesWithFontSize(double size);
    // defaultFont(), white 1.0.
    static QVariantMap defaultHighlightedTitleAttributes();
    // White 1.0 in the dark appearance, white 0.0 in the light one.
    static QVariantMap defaultHighlightedTitleAttributesWithSize(double size);
    // Size 13, centred, the theme's primary text colour.
    static QVariantMap defaultCaptionAttributes();
    static QVariantMap defaultCaptionAttributesWithSize(double size);
    static QVariantMap defaultCaptionAttributesWithSize(double size, Qt::Alignment alignment);
    static QVariantMap defaultCaptionAttributesWithSize(double size, Qt::Alignment alignment, const QColor& textColor);
    // The given font, the theme's secondary text colour, left aligned.
    static QVariantMap defaultCaptionAttributesWithFont(const QFont& font);

    // ---- Bundle and appearance ---------------------------------------------------

    // The folder of the application's resources.
    static QString appBundle();

    static inline const QString aquaAppearanceName = QStringLiteral("NSAppearanceNameAqua");
    static inline const QString darkAquaAppearanceName = QStringLiteral("NSAppearanceNameDarkAqua");
    static inline const QString vibrantDarkAppearanceName = QStringLiteral("NSAppearanceNameVibrantDark");

    // The application's appearance, chosen at launch from the preferences: a
    // name above, or an empty name to follow the desktop's appearance.
    static void setApplicationAppearance(const QString& appearanceName);
    // The appearance the application draws in: the chosen one, else the
    // desktop's. The desktop offers no colour-scheme query to this toolkit
    // version, so the desktop's appearance is read from the application
    // palette: a window colour of lightness below one half is dark.
    static QString currentAppearance();
    // Asked anew at every call; nothing is cached, so a change of appearance
    // shows at the next redraw.
    static bool isDarkAppearance();

    // 0 the system's appearance, 1 dark, 2 light: "GXAppearance" as read at
    // the first request of the run; it keeps that value for the run.
    static qint64 runningAppearanceTag();
    // Whether the preferences chose dark or light for this run.
    static bool isAppearanceOverride();
    // For tests: the next request reads "GXAppearance" again.
    static void resetRunningAppearanceTagForTesting();

    // ---- Content folder pop-up lists --------------------------------------------
    //
    // The pickers of pictures (masks, the texture kinds) offer one structure
    // of items: the fixed content folders, a separator, the category folders
    // of the texture library (or a submenu "Images" of chosen ones), a
    // separator, the user's remembered folder or files, and "Custom
    // Folder...". The user's choice is kept under the caller's prefix:
    // prefix + "FolderURL" holds one folder, prefix + "FileURLList" an array
    // of files (RVSecurityScopedBookmark::bookmarkDataForPath, a plain
    // absolute path each). A stored folder wins over stored files. A stored
    // folder or file that no longer exists is left out with a log line.
    enum ContentFolderTag : int {
        ContentFolderNoTag = 0,
        ContentFolderSubmenuTag = 100,
        ContentFolderCustomFolderTag = 110,
        ContentFolderChooseCustomTag = 111,
        ContentFolderCustomFilesTag = 112,
    };
    struct ContentFolderItem
    {
        enum class Kind { Item, Separator, Submenu };
        Kind kind = Kind::Item;
        QString title;
        // A fixed path as given, a category's folder name, the custom
        // folder's path (QString) or the custom files' paths (QStringList).
        QVariant representedObject;
        int tag = ContentFolderNoTag;
        // The submenu's items (Kind::Submenu only).
        QList<ContentFolderItem> submenu;
        bool operator==(const ContentFolderItem& other) const;
    };
    struct ContentFolderRequest
    {
        // Fixed folders, listed first as given.
        QStringList paths;
        // nullopt: every category folder of the texture library, sorted by
        // title; names: these, in a submenu; empty: none.
        std::optional<QStringList> categories;
        QStringList ignoreList;
        QString recentsIdentifierPrefix;
        // The texture library's folder; the workspace's when empty.
        QString texturesFolder;
        // The settings read; the workspace's when null.
        UserDefaults* defaults = nullptr;
    };
    // The items of a content folder pop-up, top to bottom; "Custom
    // Folder..." always ends the list.
    static QList<ContentFolderItem> importPaths(const ContentFolderRequest& request);
    // The category folders that are no mask sources.
    static QStringList maskCategoryIgnoreList();
    static QString recentsFolderKey(const QString& prefix) { return prefix + QStringLiteral("FolderURL"); }
    static QString recentsFilesKey(const QString& prefix) { return prefix + QStringLiteral("FileURLList"); }

    // ---- Cursors -----------------------------------------------------------------
    //
    // Every custom mouse cursor is named by a cursor type: 0 (and any negative
    // type) the arrow, 1 to 4 resize (horizontal, vertical, diagonal top-left
    // to bottom-right, diagonal top-right to bottom-left), 5 to 12 rotate
    // (north, north-east, ... clockwise to north-west), 13 the spline handle
    // (the arrow in inverted colours), 15 to 20 the pen tools (pen, pen plus,
    // pen minus, move tool, anchor point, pen close-path). Types nobody asks
    // for (14, above 20) answer the arrow.
    //
    // Each cursor is made once, on first request, from the picture
    // "Cursors/<name>.png" of the bundle's resources, and the same cursor is
    // answered afterwards: the is...() questions below compare with it.
    // Main thread only.
    enum CursorType : int {
        CursorArrow = 0,
        CursorResizeH = 1,
        CursorResizeV = 2,
        CursorResizeD1 = 3,
        CursorResizeD2 = 4,
        CursorRotateN = 5,
        CursorRotateNE = 6,
        CursorRotateE = 7,
        CursorRotateSE = 8,
        CursorRotateS = 9,
        CursorRotateSW = 10,
        CursorRotateW = 11,
        CursorRotateNW = 12,
        CursorSpline = 13,
        CursorPen = 15,
        CursorPenPlus = 16,
        CursorPenMinus = 17,
        CursorMoveTool = 18,
        CursorAnchorPoint = 19,
        CursorPenClosePath = 20,
    };

    static QCursor cursorWithType(int cursorType);
    // The picture name and hot spot (points from the picture's top-left
    // corner) of a type drawn from a picture; an empty name for the arrow,
    // the spline cursor (made at run time) and types without a cursor.
    static QString cursorImageNameForType(int cursorType);
    static QPoint cursorHotSpotForType(int cursorType);

    // Whether the cursor is the one cursorWithType() answers for 1-4, 5-12, 13.
    static bool isCursorResizing(const QCursor& cursor);
    static bool isCursorRotating(const QCursor& cursor);
    static bool isCursorSplining(const QCursor& cursor);

    // What the cursor choice needs of a layer: its size in points, its
    // rotation in degrees and its mirror flags.
    struct CursorLayerGeometry
    {
        QSizeF size;
        double angle = 0.0;
        bool flipX = false;
        bool flipY = false;
    };
    // Of any layer that answers size(), angle(), isFlipX() and isFlipY()
    // (GX3Layer); a null layer counts as an empty, unturned one.
    template <class Layer>
    static CursorLayerGeometry cursorLayerGeometry(const Layer* layer)
    {
        if (!layer)
            return {};
        return {QSizeF(layer->size()), double(layer->angle()), bool(layer->isFlipX()), bool(layer->isFlipY())};
    }

    // The cursor type of a handle of a layer turned by `angle` degrees. Group
    // 0 asks for resize cursors, group 1 for rotate cursors; any other group
    // answers 0. A spline handle answers 13 in group 0; in group 1 it takes
    // the direction of its quadrant of the layer.
    static int cursorTypeForDot(const GXDot& dot, const CursorLayerGeometry& layer, int groupIndex, double angle);
    // The same at the layer's own angle.
    static int cursorTypeForDot(const GXDot& dot, const CursorLayerGeometry& layer, int groupIndex);
    template <class Layer>
    static int cursorTypeForDot(const GXDot& dot, const Layer* layer, int groupIndex, double angle)
    {
        return cursorTypeForDot(dot, cursorLayerGeometry(layer), groupIndex, angle);
    }
    template <class Layer>
    static int cursorTypeForDot(const GXDot& dot, const Layer* layer, int groupIndex)
    {
        return cursorTypeForDot(dot, cursorLayerGeometry(layer), groupIndex);
    }
    // From the handle's orientation alone: no rotation, no flips. The centre
    // is not used; callers pass the layer's.
    static int cursorTypeForDot(const GXDot& dot, const QPointF& center, int groupIndex);
};
