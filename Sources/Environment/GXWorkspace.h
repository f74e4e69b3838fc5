#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

#include "Platform/Graphics/Image.h"

class QObject;
class TextureMaterialItem;
class UserDefaults;

// The process-wide workspace: where content lives (the read-only content
// library in the bundle, the user's container), the files brought into the
// container's resources folder, the temporary folder, the operating-system
// version tests, and the small tables and settings that many parts of the
// application consult (blend modes, video formats, export settings, units).
//
// A service class: it is never instantiated; every operation is static.
// Paths are absolute path strings; an empty string stands for "no path".
//
// On Linux the bundle's resources are ApplicationFolders::bundleResourcesPath()
// and the container is the application's XDG data folder
// (ApplicationFolders::containerPath()). The data folder D is
// container/"Resources"; downloaded design sets lie beside it.
//
// The resources folder (getSandboxResourcesPath) is a scratch folder of one
// process: each running instance has its own, D/"Resources"/"Run-XXXXXX",
// guarded by a lock file beside it. Removing it at quit therefore never
// pulls files from under another instance, and folders left behind by an
// instance that crashed are removed by the next instance that asks for its
// own.
class GXWorkspace
{
public:
    GXWorkspace() = delete;

    // ---- Where the workspace looks (tests and tools) ---------------------

    // An empty field keeps the platform's own place; a null `defaults` the
    // standard user defaults; a zero version the platform's own answer. The
    // home folder is where the previous version's support folder is looked
    // for (the user's home by default).
    struct Locations
    {
        QString bundleResources;
        QString container;
        QString homeFolder;
        UserDefaults* defaults = nullptr;
        double appKitVersionNumber = 0.0;
    };
    static void setLocations(const Locations& locations);
    static UserDefaults& userDefaults();
    // Where a file panel starts when no document says where: the user's
    // documents folder when there is one, else the home folder.
    static QString documentsFolder();
    // Where a picture panel starts: the user's pictures folder when there is
    // one, else documentsFolder().
    static QString picturesFolder();

    // ---- Content library in the bundle (read-only) -----------------------

    static QString contentPath();
    // contentPath()/element; empty when the element would leave the library.
    static QString pathForContentElement(const QString& relativePath);
    static QString texturesFolder();
    static QString textureImagesPath();
    static QString textureThumbnailsPath();
    static QString environmentTextureFolder();
    static QString masksFolder();
    static QString normalTexturesFolder();
    static QString particlesFolder();
    static QString pictureSprayPresetFolder();
    static QString shadersPath();
    static QString iconArtPath();
    static QString shapesHanddrawnPath();
    static QString shapesPaintPath();
    static QString clipartPath();
    static QString backgroundsPath();
    static QString styleTemplatePath();
    static QString templatePath();
    static QString designPathInBundle();
    static QString designPath();
    static QString materialsFolder3D();
    static QString pathToQuartzCompositions();

    // ---- The container ----------------------------------------------------

    static QString getSandboxDataPath();
    static QString applicationSupportDirectoryPath();
    // This process's resources folder, created when missing.
    static QString getSandboxResourcesPath();
    static QString getSandboxNormalsResourcesPath();
    static QString getSandboxFontsPath();
    static QString getSandboxMaterials3DPath();
    static QString getSandboxShadersPath();
    static QString getSandboxStylesPath();
    static QString getSandboxStyles3DPath();
    static QString getSandboxCustomStylesPath();
    static QString getSandboxGoogleFontsPath();
    static QString getSandboxParticlesPath();
    static QString folderCustomIcons();
    static QString folderAIStyles();
    // container/"DesignsV4" (true) or container/"Designs" (false).
    static QString getSandboxDesignsPath(bool version4);
    // The cache folder of a design set; empty for an identifier that names
    // no folder inside the cache.
    static QString getSandboxPathToSet(const QString& setIdentifier);
    // The folder name of a dotted design-set identifier: the part after its
    // last "."; empty (logged) when there is no dot or the part is not one
    // plain folder name (identifiers come from the online catalogue).
    static QString setID2Folder(const QString& setIdentifier);

    // Deletes this process's resources folder with everything in it (the
    // application does so when it terminates). The next request makes it
    // again. Other instances' folders are never touched.
    static void removeSandboxResourcesFolder();

    static QString sandboxResourceFolderName();   // "Resources"
    static QString sandboxMaterials3DFolderName(); // "Materials3D"
    static QString sandboxShadersName();           // "Shaders"
    static QString styles3DTitle();                // "3D"

    // Creates the folder (with intermediate folders) when nothing is there;
    // logs a failure. Returns the path in every case.
    static QString validatedSandboxPath(const QString& path);

    // "3DEnvironment": environmentTextureFolder(); "Custom": the user's
    // custom-shader folder (GXPreferencesController::folderCustomShaders);
    // otherwise shadersPath()/category.
    static QString pathToShadersForCategory(const QString& category);

    // ---- Design sets ------------------------------------------------------

    // Set identifiers are dotted strings whose last part names the set's
    // folder; an identifier without a usable last part gives an empty path.
    static QString pathToSetInBundle(const QString& setIdentifier);
    static QString pathToSetInCache(const QString& setIdentifier);
    // The bundle copy when it exists, else the cache copy when it exists, else empty.
    static QString pathToSet(const QString& setIdentifier);
    // True when nothing was cached or the cached copy was deleted.
    static bool removeSetFromCache(const QString& setIdentifier);
    // setPath/itemId.gyx4 when that is a folder; else empty.
    static QString bundlePathBySetPath(const QString& setPath, const QString& itemId);

    // ---- Naming conventions of content files ------------------------------

    // The first of Quicklook/<name>.png, Quicklook/<name>.jpg,
    // Preview/<name>.png, Preview/<name>.jpg inside the package that is a file.
    static QString previewNamed(const QString& name, const QString& documentPackagePath);
    static QString previewForDocumentBundlePath(const QString& documentPackagePath);
    // folder/<name>.png when it is a file; else empty.
    static QString previewForDocumentName(const QString& name, const QString& setPath);
    // A built-in composition (name without extension) or, for a name ending
    // in ".qtz", one unpacked into the resources folder.
    static QString pathForQuartzCompositionName(const QString& name, const QString& category);
    static QStringList quartzCompositionNamesForCategory(const QString& category);
    static QString normalMapNameForTexture(const QString& texturePath);
    static QString environmentMapNameForTexture(const QString& texturePath);
    // "@TEXTURES@/x" -> contentPath()/Textures/x; other paths unchanged.
    static QString resolveEnclosedTexturesPath(const QString& path);
    // The first relative path under the root, at any depth, whose file name
    // equals `fileName` ignoring case; `fileName` itself when none does.
    static QString mapFilename(const QString& fileName, const QString& rootPath);
    static void createPathFolders(const QString& path, int level);

    // ---- First-launch copy of the previous version's data ----------------

    // True when the copy ran, false when it had completed before. The
    // "done" flag is set only when every copy succeeded (a missing old
    // folder counts as success), so a failed copy is tried again at the
    // next launch.
    static bool copyOldDataToGroupContainer();
    // Copies each entry of the source folder that the destination does not
    // have yet. True when every entry is there afterwards (also when the
    // source is missing).
    static bool copyAllFilesFromDirectory(const QString& sourceFolder, const QString& destinationFolder);

    // ---- Files in the resources folder and the temporary folder ----------

    // Brings a file into the resources folder and answers the name it has
    // there: the name of an existing file of equal contents, else the given
    // name, else the file's own name or a fresh unique one. Empty when the
    // copy failed or the given name is not a plain file name.
    static QString sandboxFile(const QString& sourcePath, const QString& useName = QString());
    // The name of a file of the resources folder with the same contents, or empty.
    static QString findEqualInSandbox(const QString& sourcePath);
    // "<base>_img<random>-<counter>.<ext>", the folder part kept in front.
    static QString tempFileGUIDForName(const QString& name);
    // The first free path in the resources folder for the name's last
    // component: the name itself, else "<base>-1.<ext>", "<base>-2.<ext>", …
    static QString nextTempFilePath(const QString& name);
    static bool isValidateTempFileGUID(const QString& path);
    static QString prefetchFileName(const QString& path);

    // An image to be written into the resources folder. PDF or EPS data,
    // when the image came as such, is written as it is; otherwise the
    // bitmap is written in the format its name's extension says ("sky.jpg"
    // as JPEG), or as LZW-compressed TIFF when the image has no name or its
    // extension names no format that can be written (the written name then
    // ends with ".tiff").
    struct PrefetchedImage
    {
        QString name; // may be empty
        QByteArray pdfData;
        QByteArray epsData;
        QImage bitmap;
    };
    static QString prefetchImage(const PrefetchedImage& image);

    // Copies a file or a whole folder; never overwrites. A destination
    // without extension is a folder that receives the item under its own name.
    static bool copyFilePath(const QString& sourcePath, const QString& destinationPath);
    static QString systemTempPath();
    static QString tempPath();
    static bool copyToTempPath(const QString& path);
    static bool copyFilePathToTempFilePath(const QString& sourcePath, const QString& namePath);
    static bool removeFilePathFromTempPath(const QString& path);

    // ---- Operating-system version tests -----------------------------------

    // The AppKit version number of the running system. Linux has none: the
    // workspace answers a value above every threshold below, so that every
    // "this system version and later" branch takes its modern path.
    static double appKitVersionNumber();
    static bool isLeopardOrBetter();
    static bool isSnowLeopardOrBetter();
    static bool isLionOrBetter();
    static bool isMountainLionOrBetter();
    static bool isYosemiteOrBetter();
    static bool isCapitanOrBetter();
    static bool isMojaveOrBetter();
    static bool isBigSurOrBetter();
    static bool isMontereyOrBetter();
    static bool isVenturaOrBetter();
    static bool isSonomaOrBetter();
    static bool isFiltersPropertyWorking();
    static bool useNativeInterface();
    static bool isTintedWindowColor();
    static bool isNativeControls();

    // ---- Tables and settings ------------------------------------------------

    static double displayScalingFactor();

    static QVariantMap exportTypesDictionary();
    static void setExportTypesDictionary(const QVariantMap& dictionary);
    static QVariantMap exportOptionsForType(const QString& typeIdentifier);
    static void setOptions(const QVariantMap& options, const QString& typeIdentifier);
    static quint64 exportResolutionForType(const QString& typeIdentifier);
    static void setExportResolution(quint64 dotsPerInch, const QString& typeIdentifier);
    static double qualityFactorForType(const QString& typeIdentifier);
    static void setQualityFactor(double quality, const QString& typeIdentifier);
    static quint64 compressionForType(const QString& typeIdentifier);
    static void setCompression(quint64 compression, const QString& typeIdentifier);
    static bool isTrancparencyForType(const QString& typeIdentifier);
    static void setIsTrancparency(bool transparent, const QString& typeIdentifier);
    static QSizeF exportDocumentSize();
    static void setExportDocumentSize(const QSizeF& size);
    // A unit code (0 mm, 1 in, 2 px, 3 pt, 4 cm).
    static qint64 exportUnits();
    static void setExportUnits(qint64 unit);

    static qint64 unitFormString(const QString& unitName);
    static QString stringFromUnit(qint64 unit);
    static double convertDotToMeasurementUnits(qint64 unit);
    static double convertToDotValue(double value, qint64 unit);

    // Blend modes. A layer stores its blend mode as an index into
    // compositingFilters(), so that table never changes.
    static QStringList allowedCompositingFilters();
    static QStringList compositingFilters();
    static QStringList glowCompositingFilters();
    static QStringList innerShadowCompositingFilters();
    static QStringList gradientCompositingFilters();
    static quint64 compositeOperationToCompositeBlendMode(quint64 oldValue);

    // Dictionaries with "title", "ext", "tag" / "title", "tag".
    static QVariantList exportVideoFormats();
    static QVariantList exportVideoResolutions();
    // Empty when no entry has the tag.
    static QVariantMap exportVideoFormatWithTag(quint64 tag);
    static QVariantMap exportVideoResolutionWithTag(quint64 tag);

    static QColor predefinedColorWithIndex(quint64 index);

    // The bundle's display names of content-library folders
    // ("LocalizableIcons.strings", a property-list dictionary), read once
    // per bundle folder.
    static QVariantMap contentNamesTable();
    // The catalogue titles (file-name prefix -> title); empty when the
    // resource is missing (the next call tries again).
    static QVariantMap humanReadableLookupTable();
    static QStringList humanReadableLookupKeys();

    // XML property-list data of the value; empty on failure (logged).
    static QByteArray XMLData(const QVariant& propertyList);
    // The property list read from data of any format; invalid on failure (logged).
    static QVariant dictionaryFromXMLData(const QByteArray& data);

    // The design-set announcement page for a version; empty while the
    // maker's web-site address (setting "GXMakerWebSiteURL") is not set.
    static QString urlStringToAdVersion(const QString& version);

    // ---- Shader descriptions -------------------------------------------------

    // The most further highlights a ball keeps; more are not read.
    static constexpr qsizetype kMaximumShaderHighlights = 256;
    // A shading ball's description file as a dictionary; descriptions of
    // the older format (no "version" or version 0 or 1, not a picture) come
    // back converted to the current scale: angles in radians, highlight
    // sizes and intensities through fixed response curves. Empty (invalid)
    // when the file cannot be read as a dictionary. Its values are those of
    // checkedShaderDescription, checked again after the conversion; what was
    // dropped or replaced is logged and added to `notes`.
    static QVariantMap readCustomShaderDictionaryFromFile(const QString& path, QStringList* notes = nullptr);
    // A description's values as every reader of balls takes them: a number
    // that is not a finite number (text, a yes or no, NaN, an infinity)
    // becomes 0, a colour that is no archived data is dropped (the default
    // colour), a highlight that is no dictionary is left out, at most the
    // first kMaximumShaderHighlights highlights are kept, an "enabled" that
    // is no number becomes 1, a "version" or "isImage" of another kind is
    // dropped. Each of these adds a note naming the value.
    static QVariantMap checkedShaderDescription(const QVariantMap& stored, QStringList* notes = nullptr);

    // ---- Pictures ------------------------------------------------------------

    // A picture a layer or a control names: the bundle's named pictures,
    // then the resources folder, the textures (a ".pdf" texture also as its
    // ".png"), the content library, and for an absolute path its copy in the
    // resources folder or the file itself. Relative names never leave those
    // folders; only regular files are read. A picture found in a folder is
    // registered under the name (Image::imageNamed finds it afterwards).
    // Null when nothing is found.
    static Image loadImageByName(const QString& name);

    // The path of a picture resource of the bundle: the name (with one of
    // the readable extensions or "svg" when it has none) in the resources'
    // top folder or in "Images"; empty when there is none.
    static QString pathForImageResource(const QString& name);

    // A monochrome icon of the interface, tinted with the accent colour
    // (an invalid colour: none) and drawn at `size` (empty: its own size).
    // Kept in the template-image cache under
    // name["_colored"]["_" + suffix]: a second request with the same name,
    // colour presence and suffix answers the first picture whatever colour
    // or size it asks for. Null when the bundle has no picture of the name.
    static Image templateImageNamed(const QString& name, const QColor& accentColor, const QSizeF& size,
                                    const QString& suffix);
    static Image templateImageNamed(const QString& name, const QColor& accentColor = QColor());
    // The same drawn for a device of that pixel ratio (the painter's device,
    // not the screen): one rendition per ratio is kept under the same key.
    // A raster picture then prefers its "@2x" file above ratio 1.
    static Image templateImageNamed(const QString& name, const QColor& accentColor, const QSizeF& size,
                                    const QString& suffix, double ratio);
    // The cache key of such a request.
    static QString templateImageCacheKey(const QString& name, bool colored, const QString& suffix);

    // The thumbnail of stroke style 0 solid, 1 dash, 2 dot, 3 dash-dot;
    // null for any other style.
    static Image thumbForStrokeStyle(qint64 style);

    // ---- Collecting picture files as browser items ---------------------------

    using TextureMaterialItems = std::vector<std::shared_ptr<TextureMaterialItem>>;

    // Appends an item for each picture file of the folder (its entries in
    // case-insensitive name order; with `recursive`, nested folders too, each
    // folder once) or for the file itself, when its lower-cased extension is
    // one of `pathExtensions` (lower case) and its name does not begin with
    // `excludePrefix` (empty: no prefix). Without `recursive` the folder's
    // entries are taken by name alone.
    static void addImagesWithPath(const QString& path, bool recursive, TextureMaterialItems& items,
                                  const QStringList& pathExtensions, const QString& excludePrefix = QString());
    // The extensions of ImageAdditions::imageFileTypesEx().
    static void addImagesWithPath(const QString& path, bool recursive, TextureMaterialItems& items);
    // An item for each path, in order, without looking at extensions.
    static void addImagesWithPathList(const QStringList& paths, TextureMaterialItems& items);
    // Appends and answers an item for the file; null (nothing appended) for
    // a file whose name begins with ".".
    static std::shared_ptr<TextureMaterialItem> addAnImageWithPath(const QString& path, TextureMaterialItems& items);

    // ---- Notifications ----------------------------------------------------------

    // Posted when a cross-fade between two views has finished; the sender is
    // notificationSender().
    static inline const QString animationDidFinishNotification = QStringLiteral("GXAnimationDidFinish");
    // The object that stands for the workspace as the sender of its
    // notifications (made on first request, kept for the process).
    static QObject* notificationSender();
};

// Bundle paths for code that is not object-oriented.
QString sharedContentLibraryPath();
QString basicShapePath();
QString iconartPath();
// Computed on the first call and kept for the life of the process.
QString texturePath();
QString textureFolder();
QString smartTextureFolder();
// The 30 basic shape names the shape browser lists, in order.
QStringList shapes();
