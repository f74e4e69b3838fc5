/*
 * Reads and writes the user's stored preferences and holds a few values for the current run only.
 * A stored setting goes through a small read helper that checks or converts its type and answers a
 * built-in default when the value is missing or unusable, while setters write straight to the
 * store. Folder paths are worked out from the workspace, and the default style is read from
 * property-list files. The custom shaders folder, the default style and a screen frame for tests
 * share one mutex-guarded state; two drawing values are atomics. The mutex is not recursive, so a
 * function must let go of it before calling another one that locks.
 */
#include "Sources/Environment/GXPreferencesController.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Platform/Foundation/StoredValues.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/URLAdditions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QMutex>
#include <QScreen>
#include <QUrl>

#include <atomic>
#include <cmath>

Q_LOGGING_CATEGORY(lcPreferences, "glyphex.preferences")

namespace {

// ---- Keys ------------------------------------------------------------------------
//
// Functions rather than global strings: the workspace may ask for a folder
// while other files' globals are still being built.

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// ---- Reading stored values -----------------------------------------------------------
//
// A stored value converts as the platform converts it (numbers, flags and
// numeric strings among each other); anything else is no value at all, so
// that the getter answers its default.

UserDefaults& store()
{
    // Asked for on each access and not kept in a static, so a store that the workspace swaps is
    // picked up by the next read or write.
    return GXWorkspace::userDefaults();
}

using StoredValues::integerFrom;
using StoredValues::numberFrom;

// Write makes the first read persist the default, so a default changed later in the code no longer
// reaches a user whose store already has the old one. Keep leaves the store untouched, and the
// built-in default applies until a setter is called.
enum class Missing { Write, Keep };

// The stored value converted, or the default; a missing key gets the default
// written when asked to.
template <class T, class Convert>
T readValue(const QString& name, const T& fallback, Missing missing, Convert convert, const QVariant& stored)
{
    // The fallback and the variant to write are separate arguments because their types may differ:
    // the compression factor is answered as a float but stored as a double.
    const QVariant value = store().objectForKey(name);
    if (!value.isValid()) {
        if (missing == Missing::Write)
            store().setObject(stored, name);
        return fallback;
    }
    // A value that is present but does not convert yields the fallback and stays in the store as
    // it is; only a missing key is ever filled in here.
    if (std::optional<T> converted = convert(value))
        return *converted;
    return fallback;
}

bool readBool(const char* name, bool fallback, Missing missing)
{
    return readValue<bool>(
        key(name), fallback, missing, [](const QVariant& value) { return StoredValues::boolFrom(value); },
        QVariant(fallback));
}

qint64 readInteger(const char* name, qint64 fallback, Missing missing)
{
    return readValue<qint64>(key(name), fallback, missing, integerFrom, QVariant(qlonglong(fallback)));
}

void writeBool(const char* name, bool value)
{
    store().setBool(value, key(name));
}

void writeInteger(const char* name, qint64 value)
{
    store().setInteger(value, key(name));
}

// All or nothing: one entry that is not a string rejects the whole list. The flag tells a rejected
// list from a valid empty one, since both return no strings: an empty list sets it to true, while
// a list of "a" and the number 5 leaves it false. Callers must test the flag before using the
// result.
QStringList stringListFrom(const QVariant& value, bool* ok)
{
    *ok = false;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {};
    QStringList strings;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() != QMetaType::QString)
            return {};
        strings.append(entry.toString());
    }
    *ok = true;
    return strings;
}

// Accepts both list types a variant may hold, a string list being converted entry by entry.
// Entries are not checked, so callers test the type of each one they use; a value of another type
// gives an empty list.
QVariantList variantListFrom(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {};
    return value.toList();
}

// A missing value and one of the wrong type both come back as an empty map, so callers cannot tell
// them from a stored empty dictionary.
QVariantMap variantMapFrom(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantList toVariantList(const QStringList& strings)
{
    QVariantList list;
    list.reserve(strings.size());
    for (const QString& string : strings)
        list.append(string);
    return list;
}

// A leading "~" stands for the home folder ("~user" forms are left alone).
QString expandingTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // Dropping just the "~" keeps the slash as separator: "~/Art" becomes the home path followed
    // by "/Art".
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Cleaning the path removes doubled separators, so a folder ending in "/" joins correctly:
// "/data/" and "Styles" give "/data/Styles". An empty folder would give a path at the root,
// "/Styles".
QString joined(const QString& folder, const QString& component)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + component);
}

// ---- Values kept in memory --------------------------------------------------------------

struct MemoryState
{
    // Guards the fields below. It is held just long enough to copy values in or out, never while
    // files are read or the workspace is asked for a path.
    QMutex mutex;
    // The custom shaders folder and the data folder it belongs to: a
    // workspace moved to another container drops it.
    QString customShadersFolder;
    QString customShadersDataFolder;
    // Empty stands for "not read yet", so an empty style cannot be cached.
    QVariantMap defaultStyle;
    // When set, it replaces the real screen's frame; without a value the screen is asked.
    std::optional<QRectF> visibleFrameForTesting;
};

// The state is built on the first call, and the language makes that construction thread-safe. It
// is therefore usable even while other files' globals are still being built.
MemoryState& memory()
{
    static MemoryState state;
    return state;
}

// These two are independent of each other and of the mutex-guarded state, so an atomic load or
// store is enough. They are not written to the user defaults and start at 0 and false in each run.
std::atomic<qint64> drawModeValue{0};
std::atomic<bool> drawGoodValue{false};

QRectF mainScreenVisibleFrame()
{
    {
        MemoryState& state = memory();
        QMutexLocker locker(&state.mutex);
        if (state.visibleFrameForTesting)
            return *state.visibleFrameForTesting;
    }
    // Screens exist only under a GUI application. With a console application, or none at all, the
    // cast gives null and the frame is empty, which leads lastDocumentSize to the smallest
    // predefined size.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

// The finite test comes on top of the sign test because an infinite width would pass "greater than
// 0".
bool isUsableSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

// ---- Per-target dictionaries ---------------------------------------------------------------

QVariant valueForTarget(const char* dictionaryKey, const QString& target)
{
    if (target.isEmpty())
        return {};
    return variantMapFrom(store().objectForKey(key(dictionaryKey))).value(target);
}

// All targets share one dictionary under one key, so it is read, changed and written back whole to
// carry the other targets' values along. An invalid value removes the target's entry. A stored
// value that is not a dictionary counts as empty and is replaced by the new one.
void setValueForTarget(const char* dictionaryKey, const QVariant& value, const QString& target)
{
    if (target.isEmpty())
        return;
    QVariantMap dictionary = variantMapFrom(store().objectForKey(key(dictionaryKey)));
    if (value.isValid())
        dictionary.insert(target, value);
    else
        dictionary.remove(target);
    store().setObject(dictionary, key(dictionaryKey));
}

// On this platform a bookmark grants nothing: resolving it is all there is
// to "starting access" to the folder for this run.
void resolveBookmark(const QVariant& bookmark)
{
    if (bookmark.typeId() == QMetaType::QByteArray)
        (void)URLAdditions::fromBookmark(bookmark.toByteArray());
}

// An empty result means "no bookmark"; callers test for it and either skip the path or store it in
// another form.
QByteArray bookmarkOfPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    return URLAdditions::bookmark(QUrl::fromLocalFile(path));
}

} // namespace

// ---- Flags and numbers --------------------------------------------------------------------------

bool GXPreferencesController::rotatePanels() { return readBool("KPRotatePanels", true, Missing::Write); }
void GXPreferencesController::setRotatePanels(bool rotate) { writeBool("KPRotatePanels", rotate); }

bool GXPreferencesController::useText() { return readBool("KPUseTextFromStyle", true, Missing::Write); }
void GXPreferencesController::setUseText(bool useText) { writeBool("KPUseTextFromStyle", useText); }

bool GXPreferencesController::showEffects() { return readBool("KPShowEffects", true, Missing::Write); }
void GXPreferencesController::setShowEffects(bool show) { writeBool("KPShowEffects", show); }

bool GXPreferencesController::showBorders() { return readBool("GXShowBorders", true, Missing::Keep); }
void GXPreferencesController::setShowBorders(bool show) { writeBool("GXShowBorders", show); }

// The lower limit applies on reading only: a stored 50 is answered as 72 but stays 50 in the
// store. A missing key is written as 150.
qint64 GXPreferencesController::pasteboardResolution()
{
    // Below screen resolution the pasteboard picture would lose detail that
    // the canvas shows.
    return std::max<qint64>(72, readInteger("KPPasteboardResolution", 150, Missing::Write));
}
void GXPreferencesController::setPasteboardResolution(qint64 dotsPerInch)
{
    writeInteger("KPPasteboardResolution", dotsPerInch);
}

qint64 GXPreferencesController::marginForSavingFrame() { return readInteger("KPMarginForSavingFrame", 6, Missing::Write); }
void GXPreferencesController::setMarginForSavingFrame(qint64 margin) { writeInteger("KPMarginForSavingFrame", margin); }

qint64 GXPreferencesController::pasteboardFormat() { return readInteger("KPPasteboardFormat", 1, Missing::Write); }
void GXPreferencesController::setPasteboardFormat(qint64 tag) { writeInteger("KPPasteboardFormat", tag); }

float GXPreferencesController::compressionFactor()
{
    // Widened to double the default is about 0.69999999, not 0.7, but narrowing it on the next
    // read gives back exactly the same float.
    constexpr float fallback = 0.7f;
    return readValue<float>(
        key("KPExportCompressionFactor"), fallback, Missing::Write,
        [](const QVariant& value) -> std::optional<float> {
            const std::optional<double> number = numberFrom(value);
            return number ? std::optional<float>(float(*number)) : std::nullopt;
        },
        QVariant(double(fallback)));
}
void GXPreferencesController::setCompressionFactor(float factor)
{
    // Kept in single precision, as the export reads it.
    store().setDouble(double(factor), key("KPExportCompressionFactor"));
}

bool GXPreferencesController::gifDitherTransparency() { return readBool("GXGifDitherTransparency", false, Missing::Write); }
void GXPreferencesController::setGifDitherTransparency(bool dither) { writeBool("GXGifDitherTransparency", dither); }

bool GXPreferencesController::exportTransparentBackground()
{
    return readBool("GXExportTransparentBackground", true, Missing::Write);
}
void GXPreferencesController::setExportTransparentBackground(bool transparent)
{
    writeBool("GXExportTransparentBackground", transparent);
}

qint64 GXPreferencesController::resentSaveType() { return readInteger("KPRecentSaveType", 0, Missing::Write); }
void GXPreferencesController::setResentSaveType(qint64 type) { writeInteger("KPRecentSaveType", type); }

qint64 GXPreferencesController::numberFolderOfStyles() { return readInteger("KPNumberFolderOfStyles", 0, Missing::Write); }
void GXPreferencesController::setNumberFolderOfStyles(qint64 number) { writeInteger("KPNumberFolderOfStyles", number); }

bool GXPreferencesController::shaderDialogDraggedMode() { return readBool("GXShaderDialogDraggedMode", true, Missing::Keep); }
void GXPreferencesController::setShaderDialogDraggedMode(bool dragged) { writeBool("GXShaderDialogDraggedMode", dragged); }

bool GXPreferencesController::onlyCPU() { return readBool("GXOnlyCPU", false, Missing::Keep); }
void GXPreferencesController::setOnlyCPU(bool onlyCPU) { writeBool("GXOnlyCPU", onlyCPU); }

// Only "ChessDesc" is passed through; another stored name, a value that is not a string and a
// missing key all read as "WhiteColor". The setter does not check, so a new background name has to
// be added here before it can be read back.
QString GXPreferencesController::background()
{
    const QString white = QStringLiteral("WhiteColor");
    const QVariant value = store().objectForKey(key("GXBackground"));
    if (value.typeId() != QMetaType::QString)
        return white;
    const QString stored = value.toString();
    return stored == QLatin1String("ChessDesc") ? stored : white;
}
void GXPreferencesController::setBackground(const QString& background)
{
    store().setObject(background, key("GXBackground"));
}

// Tries two archive formats in turn and falls back to white. Nothing is written back, so
// unreadable data stays in the store and is tried again on the next call.
QColor GXPreferencesController::backgroundColor()
{
    const QVariant value = store().objectForKey(key("GXBackgroundColor"));
    if (!value.isValid())
        return Qt::white;
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray data = value.toByteArray();
        Result<QColor> color = SequentialArchive::colorFromArchivedData(data);
        if (color)
            return *color;
        // Keyed-archive colour data, as newer colour wells store it.
        Result<QVariant> keyed = KeyedUnarchiver::unarchive(data, {QStringLiteral("NSColor")});
        // An archive can decode without holding a colour, so both the type and the validity of the
        // result are checked before it is used.
        if (keyed && keyed->typeId() == QMetaType::QColor && keyed->value<QColor>().isValid())
            return keyed->value<QColor>();
        // Reached only when both formats failed; the error logged is the one from the first
        // attempt.
        qCWarning(lcPreferences).noquote() << "Unreadable background colour, white is used:" << color.error();
    }
    return Qt::white;
}

bool GXPreferencesController::readSubfolders() { return readBool("GXReadSubfolders", false, Missing::Keep); }

qint64 GXPreferencesController::marginResizeDoc() { return readInteger("GXMarginResizeDoc", 0, Missing::Keep); }
void GXPreferencesController::setMarginResizeDoc(qint64 margin) { writeInteger("GXMarginResizeDoc", margin); }

bool GXPreferencesController::needDrawRotateDots() { return readBool("GXNeedDrawRotateDots", false, Missing::Write); }

// Reading does not count a run: the caller adds to the number and stores it with setRunsCount.
qint64 GXPreferencesController::runsCount() { return readInteger("GXRunsCount", 0, Missing::Write); }
void GXPreferencesController::setRunsCount(qint64 count) { writeInteger("GXRunsCount", count); }

qint64 GXPreferencesController::wasRatedRunsCount() { return readInteger("GXWasRatedRunsCount", 0, Missing::Write); }
void GXPreferencesController::setWasRatedRunsCount(qint64 count) { writeInteger("GXWasRatedRunsCount", count); }

bool GXPreferencesController::iconEditorGridEnabled() { return readBool("GXIconEditorGridEnabled", true, Missing::Write); }
void GXPreferencesController::setIconEditorGridEnabled(bool enabled) { writeBool("GXIconEditorGridEnabled", enabled); }

// ---- Values kept in memory ------------------------------------------------------------------

qint64 GXPreferencesController::drawMode() { return drawModeValue.load(); }
void GXPreferencesController::setDrawMode(qint64 mode) { drawModeValue.store(mode); }

bool GXPreferencesController::isDrawGood() { return drawGoodValue.load(); }
void GXPreferencesController::setIsDrawGood(bool good) { drawGoodValue.store(good); }

// ---- Folders --------------------------------------------------------------------------------------

QString GXPreferencesController::folderShaders()
{
    return GXWorkspace::shadersPath();
}

QString GXPreferencesController::folderStyles()
{
    return GXWorkspace::styleTemplatePath();
}

// Answers the remembered folder while the data folder is still the one it was remembered for;
// otherwise derives "Shaders/Custom" under the current data folder, creates it if needed and
// remembers it. An empty answer means no usable folder, and since failures are not remembered, the
// next call tries again.
QString GXPreferencesController::folderCustomShaders()
{
    const QString dataFolder = GXWorkspace::getSandboxDataPath();
    MemoryState& state = memory();
    {
        QMutexLocker locker(&state.mutex);
        // A remembered folder is returned without looking at the disk, so one deleted during the
        // run is not created again here.
        if (!state.customShadersFolder.isEmpty() && state.customShadersDataFolder == dataFolder)
            return state.customShadersFolder;
    }
    // Without this check an empty data folder would turn into "/Shaders/Custom" at the root of the
    // file system.
    if (dataFolder.isEmpty())
        return {};
    const QString folder = joined(dataFolder, QStringLiteral("Shaders/Custom"));
    const QFileInfo info(folder);
    // A link whose target is gone reports that it does not exist. Testing for a link as well sends
    // it to the branch below, where it is refused as "not a folder" and no attempt is made to
    // create a folder over it.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkpath(folder)) {
            qCWarning(lcPreferences) << "Cannot create the custom shaders folder" << folder;
            return {};
        }
    } else if (!info.isDir()) {
        // The shading browsers list the folder's files; a file in its place
        // is no folder to offer them.
        qCWarning(lcPreferences) << "Not a folder:" << folder;
        return {};
    }
    // Takes the same mutex, so it may only be called after the locked block above has ended;
    // otherwise this thread would wait for itself.
    setFolderCustomShaders(folder);
    return folder;
}

// Remembers the path for this run together with the current data folder, and does not check that
// it exists. An empty path makes the next folderCustomShaders call derive the standard folder
// again.
void GXPreferencesController::setFolderCustomShaders(const QString& path)
{
    const QString dataFolder = GXWorkspace::getSandboxDataPath();
    MemoryState& state = memory();
    QMutexLocker locker(&state.mutex);
    state.customShadersFolder = expandingTilde(path);
    state.customShadersDataFolder = dataFolder;
}

QString GXPreferencesController::folderCustomStyles()
{
    return joined(GXWorkspace::applicationSupportDirectoryPath(), QStringLiteral("Styles"));
}

QString GXPreferencesController::folderCustomTextIcons()
{
    return joined(GXWorkspace::applicationSupportDirectoryPath(), QStringLiteral("TextIconArt"));
}

// ---- Style defaults --------------------------------------------------------------------------------

QVariantMap GXPreferencesController::defaultStyle()
{
    MemoryState& state = memory();
    {
        QMutexLocker locker(&state.mutex);
        if (!state.defaultStyle.isEmpty())
            return state.defaultStyle;
    }
    auto readDictionary = [](const QString& path) -> QVariantMap {
        // A missing file is an ordinary case and passes silently; a warning is logged only for a
        // file that is there but cannot be read.
        if (!QFileInfo(path).isFile())
            return {};
        Result<QVariant> read = PropertyList::readFile(path);
        if (!read) {
            qCWarning(lcPreferences).noquote() << "Unreadable style" << path << read.error();
            return {};
        }
        return variantMapFrom(*read);
    };
    // The user's own style comes first. The bundled "ZeroStyle.xml" takes over when this one is
    // missing, unreadable, not a dictionary or empty.
    QVariantMap style = readDictionary(joined(folderCustomStyles(), QStringLiteral("Current.xml")));
    if (style.isEmpty()) {
        // The bundle's resource folder holds the content library; the
        // workspace knows where both are (tests move them).
        const QString bundleResources = QFileInfo(GXWorkspace::contentPath()).path();
        style = readDictionary(joined(bundleResources, QStringLiteral("ZeroStyle.xml")));
    }
    // An empty result is not remembered, so the next call looks for the files again.
    if (!style.isEmpty()) {
        QMutexLocker locker(&state.mutex);
        state.defaultStyle = style;
    }
    return style;
}

QVariant GXPreferencesController::isSourceOrTextFromDictionary()
{
    return isSourceOrTextFromDictionary(defaultStyle());
}

QVariant GXPreferencesController::isSourceOrTextFromDictionary(const QVariantMap& dictionary)
{
    const QVariant value = dictionary.value(QStringLiteral("source_textOrShape"));
    // Returned as stored, whatever its type; only a missing entry becomes "text".
    return value.isValid() ? value : QVariant(QStringLiteral("text"));
}

qint64 GXPreferencesController::isStrokeOrShaderFromDictionary()
{
    return isStrokeOrShaderFromDictionary(defaultStyle());
}

qint64 GXPreferencesController::isStrokeOrShaderFromDictionary(const QVariantMap& dictionary)
{
    return integerFrom(dictionary.value(QStringLiteral("source_textOrShape"))).value_or(0);
}

// ---- Document sizes ----------------------------------------------------------------------------------

QStringList GXPreferencesController::documentSizes()
{
    static const QSizeF defaults[] = {{600, 400}, {640, 480}, {800, 600}, {1024, 768}, {1280, 800}, {1440, 900}};
    QStringList fallback;
    for (const QSizeF& size : defaults)
        fallback.append(GeometryStrings::stringFromSize(size));
    const QVariant value = store().objectForKey(key("GXDocSizes"));
    // The first read stores the built-in sizes, which makes the list editable in the user
    // defaults; from then on the stored list counts, even when it is empty.
    if (!value.isValid()) {
        store().setObject(toVariantList(fallback), key("GXDocSizes"));
        return fallback;
    }
    bool ok = false;
    const QStringList stored = stringListFrom(value, &ok);
    // One entry that is not a string makes the whole stored list unusable for this call. The
    // built-in sizes are answered and the stored value is left alone.
    return ok ? stored : fallback;
}

QVariantList GXPreferencesController::recentDocumentSizes()
{
    const QVariant value = store().objectForKey(key("GXRecentDocSizes"));
    if (!value.isValid()) {
        store().setObject(QVariantList(), key("GXRecentDocSizes"));
        return {};
    }
    // Entries that are not dictionaries are left out of the answer. They vanish from the store at
    // the next addRecentDocumentSize, which writes this filtered list back.
    QVariantList entries;
    for (const QVariant& entry : variantListFrom(value)) {
        if (entry.typeId() == QMetaType::QVariantMap)
            entries.append(entry);
    }
    return entries;
}

qint64 GXPreferencesController::maxCountRecentDocumentSizes()
{
    return readInteger("GXMaxCountRecentDocumentSizes", 10, Missing::Write);
}

// Puts a new size at the front and drops the oldest beyond three: with A, B, C stored, adding D
// gives D, A, B, while adding B again leaves A, B, C.
void GXPreferencesController::addRecentDocumentSize(const QSizeF& size, qint64 unit)
{
    // The list the size sheet offers holds three sizes (whatever
    // maxCountRecentDocumentSizes says).
    constexpr qsizetype kRecentSizes = 3;
    const QString unitName = GXWorkspace::stringFromUnit(unit);
    QVariantList entries = recentDocumentSizes();
    bool listed = false;
    for (const QVariant& entry : std::as_const(entries)) {
        const QVariantMap map = entry.toMap();
        // The stored text is parsed and compared as a size, so a different spelling of the same
        // numbers still matches. The unit has to match too: the same numbers in another unit make
        // an entry of their own.
        if (map.value(QStringLiteral("unit")).toString() == unitName
            && GeometryStrings::sizeFromString(map.value(QStringLiteral("size")).toString()) == size) {
            listed = true; // an entry keeps its place
            break;
        }
    }
    if (!listed) {
        QVariantMap entry;
        entry.insert(QStringLiteral("unit"), unitName);
        entry.insert(QStringLiteral("size"), GeometryStrings::stringFromSize(size));
        entries.prepend(entry);
    }
    // Runs for a size already listed as well, so a longer list found in the store is cut to three.
    while (entries.size() > kRecentSizes)
        entries.removeLast();
    store().setObject(entries, key("GXRecentDocSizes"));
}

// Keeps the first entry and removes the rest. A list of one entry or none is not written again.
void GXPreferencesController::clearRecentDocumentSizes()
{
    const QVariant value = store().objectForKey(key("GXRecentDocSizes"));
    const QVariantList entries = variantListFrom(value);
    if (entries.size() > 1)
        store().setObject(QVariantList{entries.first()}, key("GXRecentDocSizes"));
}

// Answers the stored size if it is usable. Otherwise it picks one from the screen area and stores
// it, so later calls get the same size even on another screen. A 1440 x 900 frame gives 1296000 *
// 0.5625 = 729000, which selects 800 x 600.
QSizeF GXPreferencesController::lastDocumentSize()
{
    const QVariant value = store().objectForKey(key("GXRecentDocumentSize"));
    if (value.typeId() == QMetaType::QString) {
        const QSizeF size = GeometryStrings::sizeFromString(value.toString());
        if (isUsableSize(size))
            return size;
    }
    if (value.isValid())
        qCInfo(lcPreferences) << "Unusable last document size replaced:" << value;
    // A new document fills a little over half of the screen.
    const QRectF frame = mainScreenVisibleFrame();
    const QSizeF size = predefinedSizeLessThanSquare(frame.width() * frame.height() * 0.5625);
    setLastDocumentSize(size);
    return size;
}

void GXPreferencesController::setLastDocumentSize(const QSizeF& size)
{
    store().setObject(GeometryStrings::stringFromSize(size), key("GXRecentDocumentSize"));
}

QSizeF GXPreferencesController::predefinedSizeLessThanSquare(double area)
{
    static const QSizeF sizes[] = {{600, 400}, {640, 480}, {800, 600}, {1024, 768}};
    // Picks the first size whose larger neighbour exceeds the area. For 403200 the neighbour 640 x
    // 480 (307200) does not, but 800 x 600 (480000) does, so 640 x 480 is chosen. An area below
    // 307200, zero included, gives 600 x 400, so the result can be larger than the area asked for.
    for (int i = 0; i < 3; ++i) {
        if (sizes[i + 1].width() * sizes[i + 1].height() > area)
            return sizes[i];
    }
    return sizes[2];
}

// ---- Remembered texture folder -------------------------------------------------------------------------

QVariantMap GXPreferencesController::recentTextureDictionary()
{
    const QVariantMap dictionary = variantMapFrom(store().objectForKey(key("GXRecentFinderTexture")));
    if (dictionary.contains(QStringLiteral("categoryBookmark")))
        resolveBookmark(dictionary.value(QStringLiteral("categoryBookmark")));
    return dictionary;
}

QString GXPreferencesController::recentTextureCategory()
{
    const QVariantMap dictionary = recentTextureDictionary();
    // The Pictures folder stands in only when nothing is remembered; a dictionary without a
    // "category" gives an empty string.
    if (dictionary.isEmpty())
        return joined(QDir::homePath(), QStringLiteral("Pictures"));
    return dictionary.value(QStringLiteral("category")).toString();
}

// Stores one of three forms: a folder bookmark with plain file names; bookmarks for the single
// files when the folder has none; or plain names alone when no bookmark could be made. The
// dictionary is built from scratch, so keys of an earlier form do not linger.
void GXPreferencesController::setRecentTextureCategory(const QString& folder, const QStringList& files)
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("category"), folder);
    const QByteArray folderBookmark = bookmarkOfPath(folder);
    if (!folderBookmark.isEmpty()) {
        dictionary.insert(QStringLiteral("fileList"), toVariantList(files));
        dictionary.insert(QStringLiteral("categoryBookmark"), folderBookmark);
    } else {
        QVariantList bookmarked;
        for (const QString& file : files) {
            const QByteArray fileBookmark = bookmarkOfPath(file);
            // A file without a bookmark is left out of this form as long as at least one other
            // file has one.
            if (fileBookmark.isEmpty())
                continue;
            QVariantMap entry;
            entry.insert(QStringLiteral("fileName"), file);
            entry.insert(QStringLiteral("bookmark"), fileBookmark);
            bookmarked.append(entry);
        }
        if (!bookmarked.isEmpty())
            dictionary.insert(QStringLiteral("bookmarkedFileList"), bookmarked);
        else
            dictionary.insert(QStringLiteral("fileList"), toVariantList(files));
    }
    store().setObject(dictionary, key("GXRecentFinderTexture"));
}

// ---- Folder pop-up -----------------------------------------------------------------------------------------

QStringList GXPreferencesController::finderSourcePanelPopup()
{
    // The bookmarks are resolved before the paths are handed out, so the caller can open the
    // folders straight away.
    for (const QVariant& bookmark : variantListFrom(store().objectForKey(key("GXFinderSourcePopupBookmarks"))))
        resolveBookmark(bookmark);
    bool ok = false;
    const QStringList paths = stringListFrom(store().objectForKey(key("GXFinderSourcePopup")), &ok);
    return ok ? paths : QStringList();
}

void GXPreferencesController::setFinderSourcePanelPopup(const QStringList& paths)
{
    QVariantList bookmarks;
    // Paths without a bookmark are skipped, so this list can be shorter than the paths and the two
    // must not be matched by index. The getter resolves the bookmarks on their own.
    for (const QString& path : paths) {
        const QByteArray bookmark = bookmarkOfPath(path);
        if (!bookmark.isEmpty())
            bookmarks.append(bookmark);
    }
    store().setObject(bookmarks, key("GXFinderSourcePopupBookmarks"));
    store().setObject(toVariantList(paths), key("GXFinderSourcePopup"));
}

QVariantMap GXPreferencesController::finderSourcePanelPopupDict()
{
    const QStringList paths = finderSourcePanelPopup();
    if (paths.isEmpty())
        return {};
    // Written together with the paths, one entry each; a list that falls
    // short (edited by hand) gives the missing paths no files.
    const QVariantList files = variantListFrom(store().objectForKey(key("GXFinderSourcePopupFiles")));
    QVariantMap dictionary;
    // Path and file list belong together by position. If a path occurs twice, the later one's
    // files win.
    for (qsizetype i = 0; i < paths.size(); ++i)
        dictionary.insert(paths.at(i), i < files.size() ? files.at(i) : QVariant(QVariantList()));
    return dictionary;
}

void GXPreferencesController::setFinderSourcePanelPopupFromDict(const QVariantMap& filesByPath)
{
    // The map gives its keys and values in the same sorted order, so entry i of the files belongs
    // to path i, as finderSourcePanelPopupDict expects. The order in which the caller added the
    // folders is not kept.
    setFinderSourcePanelPopup(filesByPath.keys());
    store().setObject(filesByPath.values(), key("GXFinderSourcePopupFiles"));
}

QVariant GXPreferencesController::finderSourcePanelSelected()
{
    return store().objectForKey(key("GXFinderSourceSelected"));
}

void GXPreferencesController::setFinderSourcePanelSelected(const QVariant& selected)
{
    store().setObject(selected, key("GXFinderSourceSelected"));
}

// ---- One remembered value per target ----------------------------------------------------------------------

QVariant GXPreferencesController::sourceImagePanelHeaderForTarget(const QString& target)
{
    return valueForTarget("GXSourcePanelHeaderDict", target);
}

void GXPreferencesController::setSourceImagePanelHeader(const QVariant& value, const QString& target)
{
    setValueForTarget("GXSourcePanelHeaderDict", value, target);
}

QVariant GXPreferencesController::sourceImagePanelCategoryForTarget(const QString& target)
{
    return valueForTarget("GXSourcePanelCategoryDict", target);
}

void GXPreferencesController::setSourceImagePanelCategory(const QVariant& value, const QString& target)
{
    setValueForTarget("GXSourcePanelCategoryDict", value, target);
}

QVariant GXPreferencesController::sourceImagePanelFileForTarget(const QString& target)
{
    return valueForTarget("GXSourcePanelFileDict", target);
}

void GXPreferencesController::setSourceImagePanelFile(const QVariant& value, const QString& target)
{
    setValueForTarget("GXSourcePanelFileDict", value, target);
}

// ---- Tests --------------------------------------------------------------------------------------------------

void GXPreferencesController::resetInMemoryValuesForTesting()
{
    // Returns the in-memory values to their state at program start, as if for a new run. The
    // stored preferences and the screen frame set for tests stay as they are.
    drawModeValue.store(0);
    drawGoodValue.store(false);
    MemoryState& state = memory();
    QMutexLocker locker(&state.mutex);
    state.customShadersFolder.clear();
    state.customShadersDataFolder.clear();
    state.defaultStyle.clear();
}

// Passing no value hands the choice back to the real screen. The frame matters only when
// lastDocumentSize finds no usable stored size.
void GXPreferencesController::setVisibleScreenFrameForTesting(std::optional<QRectF> frame)
{
    MemoryState& state = memory();
    QMutexLocker locker(&state.mutex);
    state.visibleFrameForTesting = frame;
}
