#include "Sources/Environment/GXPreferencesController.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Foundation/URLAdditions.h"

#include <QDir>
#include <QUrl>

#include <functional>
#include <vector>

namespace {

using Prefs = GXPreferencesController;

// Each test in a workspace of its own (GXWorkspaceFixture) and with the
// in-memory values of a new process.
class GXPreferencesControllerTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        Prefs::resetInMemoryValuesForTesting();
    }

    void TearDown() override
    {
        Prefs::resetInMemoryValuesForTesting();
        Prefs::setVisibleScreenFrameForTesting(std::nullopt);
        GXWorkspaceFixture::TearDown();
    }

    QVariant stored(const char* key) { return defaults().objectForKey(QString::fromLatin1(key)); }
    void store(const char* key, const QVariant& value) { defaults().setObject(value, QString::fromLatin1(key)); }

    static QVariantMap sizeEntry(const char* unit, const char* size)
    {
        return {{QStringLiteral("unit"), QString::fromLatin1(unit)}, {QStringLiteral("size"), QString::fromLatin1(size)}};
    }
};

enum class Kind { Bool, Integer, Float, String };

struct KeyCase
{
    const char* key;
    Kind kind;
    QVariant fallback;
    bool written;
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> set; // null for keys without a setter
    QVariant other;                            // a value other than the default
};

QVariant b(bool value) { return QVariant(value); }
QVariant i(qint64 value) { return QVariant(qlonglong(value)); }

#define BOOL_KEY(key, fallback, written, name, setter)                                                        \
    KeyCase { key, Kind::Bool, b(fallback), written, [] { return QVariant(Prefs::name()); },                   \
              [](const QVariant& v) { Prefs::setter(v.toBool()); }, b(!(fallback)) }
#define BOOL_KEY_NO_SETTER(key, fallback, written, name)                                                      \
    KeyCase { key, Kind::Bool, b(fallback), written, [] { return QVariant(Prefs::name()); }, nullptr, b(!(fallback)) }
#define INT_KEY(key, fallback, written, name, setter)                                                         \
    KeyCase { key, Kind::Integer, i(fallback), written, [] { return QVariant(qlonglong(Prefs::name())); },     \
              [](const QVariant& v) { Prefs::setter(v.toLongLong()); }, i(fallback + 77) }
#define INT_KEY_NO_SETTER(key, fallback, written, name)                                                       \
    KeyCase { key, Kind::Integer, i(fallback), written, [] { return QVariant(qlonglong(Prefs::name())); },     \
              nullptr, i(fallback + 77) }

// Every preference key with its type, default and whether reading a
// missing key writes the default.
std::vector<KeyCase> keyTable()
{
    return {
        BOOL_KEY("KPRotatePanels", true, true, rotatePanels, setRotatePanels),
        BOOL_KEY("KPUseTextFromStyle", true, true, useText, setUseText),
        BOOL_KEY("KPShowEffects", true, true, showEffects, setShowEffects),
        BOOL_KEY("GXShowBorders", true, false, showBorders, setShowBorders),
        INT_KEY("KPPasteboardResolution", 150, true, pasteboardResolution, setPasteboardResolution),
        INT_KEY("KPMarginForSavingFrame", 6, true, marginForSavingFrame, setMarginForSavingFrame),
        INT_KEY("KPPasteboardFormat", 1, true, pasteboardFormat, setPasteboardFormat),
        KeyCase{"KPExportCompressionFactor", Kind::Float, QVariant(double(0.7f)), true,
                [] { return QVariant(double(Prefs::compressionFactor())); },
                [](const QVariant& v) { Prefs::setCompressionFactor(float(v.toDouble())); }, QVariant(double(0.3f))},
        BOOL_KEY("GXGifDitherTransparency", false, true, gifDitherTransparency, setGifDitherTransparency),
        BOOL_KEY("GXExportTransparentBackground", true, true, exportTransparentBackground,
                 setExportTransparentBackground),
        INT_KEY("KPRecentSaveType", 0, true, resentSaveType, setResentSaveType),
        INT_KEY("KPNumberFolderOfStyles", 0, true, numberFolderOfStyles, setNumberFolderOfStyles),
        BOOL_KEY("GXShaderDialogDraggedMode", true, false, shaderDialogDraggedMode, setShaderDialogDraggedMode),
        BOOL_KEY("GXOnlyCPU", false, false, onlyCPU, setOnlyCPU),
        KeyCase{"GXBackground", Kind::String, QVariant(QStringLiteral("WhiteColor")), false,
                [] { return QVariant(Prefs::background()); },
                [](const QVariant& v) { Prefs::setBackground(v.toString()); }, QVariant(QStringLiteral("ChessDesc"))},
        BOOL_KEY_NO_SETTER("GXReadSubfolders", false, false, readSubfolders),
        INT_KEY("GXMarginResizeDoc", 0, false, marginResizeDoc, setMarginResizeDoc),
        BOOL_KEY_NO_SETTER("GXNeedDrawRotateDots", false, true, needDrawRotateDots),
        INT_KEY_NO_SETTER("GXMaxCountRecentDocumentSizes", 10, true, maxCountRecentDocumentSizes),
        INT_KEY("GXRunsCount", 0, true, runsCount, setRunsCount),
        INT_KEY("GXWasRatedRunsCount", 0, true, wasRatedRunsCount, setWasRatedRunsCount),
        BOOL_KEY("GXIconEditorGridEnabled", true, true, iconEditorGridEnabled, setIconEditorGridEnabled),
    };
}

QMetaType storedTypeOf(Kind kind)
{
    switch (kind) {
    case Kind::Bool:
        return QMetaType::fromType<bool>();
    case Kind::Integer:
        return QMetaType::fromType<qlonglong>();
    case Kind::Float:
        return QMetaType::fromType<double>();
    case Kind::String:
        return QMetaType::fromType<QString>();
    }
    return {};
}

} // namespace

TEST_F(GXPreferencesControllerTest, EveryKeyHasItsTypeAndDefault)
{
    for (const KeyCase& c : keyTable()) {
        SCOPED_TRACE(c.key);
        ASSERT_FALSE(stored(c.key).isValid());
        EXPECT_EQ(c.get(), c.fallback);
        // Some getters write the default when the key is missing, some do not.
        const QVariant after = stored(c.key);
        if (c.written) {
            ASSERT_TRUE(after.isValid());
            EXPECT_EQ(after.metaType(), storedTypeOf(c.kind));
            EXPECT_EQ(after, c.fallback);
        } else {
            EXPECT_FALSE(after.isValid());
        }
        // Reading again answers the same.
        EXPECT_EQ(c.get(), c.fallback);

        if (c.set) {
            c.set(c.other);
            EXPECT_EQ(c.get(), c.other);
            EXPECT_EQ(stored(c.key).metaType(), storedTypeOf(c.kind));
            EXPECT_EQ(stored(c.key), c.other);
        }
    }
}

TEST_F(GXPreferencesControllerTest, BadStoredValuesFallBackToTheDefault)
{
    for (const KeyCase& c : keyTable()) {
        SCOPED_TRACE(c.key);
        // A word where a number or flag belongs, a list where a word belongs.
        const QVariant bad = c.kind == Kind::String ? QVariant(QVariantList{1, 2}) : QVariant(QStringLiteral("soon"));
        store(c.key, bad);
        EXPECT_EQ(c.get(), c.fallback);
        EXPECT_EQ(stored(c.key), bad); // the user's value is left alone
        store(c.key, QVariant(QVariantMap{{QStringLiteral("a"), 1}}));
        EXPECT_EQ(c.get(), c.fallback);
    }
}

TEST_F(GXPreferencesControllerTest, StoredValuesConvertAsThePlatformDoes)
{
    store("KPShowEffects", QStringLiteral("NO"));
    EXPECT_FALSE(Prefs::showEffects());
    store("KPShowEffects", QStringLiteral("true"));
    EXPECT_TRUE(Prefs::showEffects());
    store("GXOnlyCPU", qlonglong(1));
    EXPECT_TRUE(Prefs::onlyCPU());
    store("KPMarginForSavingFrame", QStringLiteral("12"));
    EXPECT_EQ(Prefs::marginForSavingFrame(), 12);
    store("KPMarginForSavingFrame", 8.9);
    EXPECT_EQ(Prefs::marginForSavingFrame(), 8);
    store("KPExportCompressionFactor", QStringLiteral("0.25"));
    EXPECT_EQ(Prefs::compressionFactor(), 0.25f);
}

TEST_F(GXPreferencesControllerTest, PasteboardResolutionIsAtLeastScreenResolution)
{
    const std::vector<std::pair<QVariant, qint64>> cases = {
        {qlonglong(50), 72}, {qlonglong(72), 72}, {qlonglong(73), 73}, {qlonglong(300), 300},
        {qlonglong(-5), 72}, {QStringLiteral("lots"), 150},
    };
    for (const auto& [value, expected] : cases) {
        store("KPPasteboardResolution", value);
        EXPECT_EQ(Prefs::pasteboardResolution(), expected) << value.toString().toStdString();
    }
}

TEST_F(GXPreferencesControllerTest, CompressionFactorIsKeptInSinglePrecision)
{
    Prefs::setCompressionFactor(0.3f);
    EXPECT_EQ(stored("KPExportCompressionFactor").toDouble(), double(0.3f));
    EXPECT_EQ(Prefs::compressionFactor(), 0.3f);
}

TEST_F(GXPreferencesControllerTest, BackgroundKnowsTwoKinds)
{
    store("GXBackground", QStringLiteral("ChessDesc"));
    EXPECT_EQ(Prefs::background(), QStringLiteral("ChessDesc"));
    store("GXBackground", QStringLiteral("Tartan"));
    EXPECT_EQ(Prefs::background(), QStringLiteral("WhiteColor"));
}

TEST_F(GXPreferencesControllerTest, BackgroundColorFromItsArchive)
{
    EXPECT_EQ(Prefs::backgroundColor(), QColor(Qt::white));
    EXPECT_FALSE(stored("GXBackgroundColor").isValid()); // not written

    struct Case
    {
        const char* what;
        QVariant value;
        QColor expected;
    };
    const std::vector<Case> cases = {
        {"sequential archive", SequentialArchive::archivedDataWithColor(QColor(Qt::red)), QColor(Qt::red)},
        {"keyed archive", KeyedArchiver::archivedData(QVariant(QColor(Qt::blue))).valueOr(QByteArray()), QColor(Qt::blue)},
        {"damaged data", QByteArray("\x04\x0bstreamtyped", 13), QColor(Qt::white)},
        {"a keyed archive of something else", KeyedArchiver::archivedData(QVariant(QStringLiteral("red"))).valueOr(QByteArray()),
         QColor(Qt::white)},
        {"not data", QVariant(QStringLiteral("red")), QColor(Qt::white)},
    };
    for (const Case& c : cases) {
        store("GXBackgroundColor", c.value);
        EXPECT_EQ(Prefs::backgroundColor().rgba(), c.expected.rgba()) << c.what;
    }
}

TEST_F(GXPreferencesControllerTest, InMemoryValues)
{
    EXPECT_EQ(Prefs::drawMode(), 0);
    EXPECT_FALSE(Prefs::isDrawGood());
    Prefs::setDrawMode(2);
    Prefs::setIsDrawGood(true);
    EXPECT_EQ(Prefs::drawMode(), 2);
    EXPECT_TRUE(Prefs::isDrawGood());
    EXPECT_TRUE(Prefs::useLeopardAdvantages());
    EXPECT_TRUE(Prefs::useCIBlendModes());
}

// ---- Document sizes -----------------------------------------------------------------------

TEST_F(GXPreferencesControllerTest, DocumentSizesDefault)
{
    const QStringList expected = {QStringLiteral("{600, 400}"),  QStringLiteral("{640, 480}"),
                                  QStringLiteral("{800, 600}"),  QStringLiteral("{1024, 768}"),
                                  QStringLiteral("{1280, 800}"), QStringLiteral("{1440, 900}")};
    EXPECT_EQ(Prefs::documentSizes(), expected);
    EXPECT_EQ(stored("GXDocSizes").toStringList(), expected);

    store("GXDocSizes", QVariantList{QStringLiteral("{10, 20}")});
    EXPECT_EQ(Prefs::documentSizes(), QStringList{QStringLiteral("{10, 20}")});
    store("GXDocSizes", QStringLiteral("{10, 20}"));
    EXPECT_EQ(Prefs::documentSizes(), expected);
}

TEST_F(GXPreferencesControllerTest, RecentDocumentSizesNewestFirstAtMostThree)
{
    const qint64 px = 2;
    const qint64 mm = 0;
    EXPECT_TRUE(Prefs::recentDocumentSizes().isEmpty());
    EXPECT_EQ(stored("GXRecentDocSizes"), QVariant(QVariantList())); // written

    Prefs::addRecentDocumentSize(QSizeF(100, 100), px); // A
    Prefs::addRecentDocumentSize(QSizeF(200, 100), px); // B
    Prefs::addRecentDocumentSize(QSizeF(300, 100), px); // C
    Prefs::addRecentDocumentSize(QSizeF(400, 100), px); // D
    const QVariantList dcb = {sizeEntry("px", "{400, 100}"), sizeEntry("px", "{300, 100}"), sizeEntry("px", "{200, 100}")};
    EXPECT_EQ(Prefs::recentDocumentSizes(), dcb);

    // Adding B again leaves the list as it is (B is not moved to the front).
    Prefs::addRecentDocumentSize(QSizeF(200, 100), px);
    EXPECT_EQ(Prefs::recentDocumentSizes(), dcb);

    // The same size in another unit is another entry.
    Prefs::addRecentDocumentSize(QSizeF(200, 100), mm);
    EXPECT_EQ(Prefs::recentDocumentSizes(),
              (QVariantList{sizeEntry("mm", "{200, 100}"), sizeEntry("px", "{400, 100}"), sizeEntry("px", "{300, 100}")}));
}

TEST_F(GXPreferencesControllerTest, ClearingRecentSizesKeepsTheNewest)
{
    Prefs::clearRecentDocumentSizes();
    EXPECT_FALSE(stored("GXRecentDocSizes").isValid()); // a missing list stays missing

    for (int width : {200, 300, 400})
        Prefs::addRecentDocumentSize(QSizeF(width, 100), 2);
    Prefs::clearRecentDocumentSizes();
    EXPECT_EQ(Prefs::recentDocumentSizes(), QVariantList{sizeEntry("px", "{400, 100}")});
    Prefs::clearRecentDocumentSizes();
    EXPECT_EQ(Prefs::recentDocumentSizes(), QVariantList{sizeEntry("px", "{400, 100}")});
}

TEST_F(GXPreferencesControllerTest, RecentSizesSurviveAnEditedList)
{
    // A list edited by hand: too long, with an entry that is no dictionary.
    QVariantList edited = {QStringLiteral("junk")};
    for (int width = 1; width <= 6; ++width)
        edited.append(sizeEntry("px", QStringLiteral("{%1, 1}").arg(width).toLatin1().constData()));
    store("GXRecentDocSizes", edited);
    EXPECT_EQ(Prefs::recentDocumentSizes().size(), 6);
    Prefs::addRecentDocumentSize(QSizeF(9, 9), 2);
    EXPECT_EQ(Prefs::recentDocumentSizes(),
              (QVariantList{sizeEntry("px", "{9, 9}"), sizeEntry("px", "{1, 1}"), sizeEntry("px", "{2, 1}")}));

    store("GXRecentDocSizes", QStringLiteral("not a list"));
    EXPECT_TRUE(Prefs::recentDocumentSizes().isEmpty());
    Prefs::clearRecentDocumentSizes();
    EXPECT_EQ(stored("GXRecentDocSizes"), QVariant(QStringLiteral("not a list")));
}

TEST_F(GXPreferencesControllerTest, PredefinedSizeForAnArea)
{
    const std::vector<std::pair<double, QSizeF>> cases = {
        {0, {600, 400}},          {307199.9, {600, 400}}, {307200, {640, 480}},
        {479999, {640, 480}},     {480000, {800, 600}},   {786432, {800, 600}},
        {1e12, {800, 600}},       {-5, {600, 400}},
    };
    for (const auto& [area, expected] : cases)
        EXPECT_EQ(Prefs::predefinedSizeLessThanSquare(area), expected) << area;
}

TEST_F(GXPreferencesControllerTest, LastDocumentSizeComesFromTheScreenOnce)
{
    // 1440 x 877 x 0.5625 = 710370: the new document is 800 x 600 ...
    Prefs::setVisibleScreenFrameForTesting(QRectF(0, 23, 1440, 877));
    EXPECT_EQ(Prefs::lastDocumentSize(), QSizeF(800, 600));
    // ... and that size is stored.
    EXPECT_EQ(stored("GXRecentDocumentSize"), QVariant(QStringLiteral("{800, 600}")));

    Prefs::setVisibleScreenFrameForTesting(QRectF(0, 0, 640, 480));
    EXPECT_EQ(Prefs::lastDocumentSize(), QSizeF(800, 600));

    Prefs::setLastDocumentSize(QSizeF(1000, 700.5));
    EXPECT_EQ(stored("GXRecentDocumentSize"), QVariant(QStringLiteral("{1000, 700.5}")));
    EXPECT_EQ(Prefs::lastDocumentSize(), QSizeF(1000, 700.5));

    // An unusable stored size is replaced like a missing one.
    for (const QVariant& bad : {QVariant(QStringLiteral("large")), QVariant(QStringLiteral("{0, 0}")),
                                QVariant(QStringLiteral("{-10, 50}")), QVariant(qlonglong(5))}) {
        store("GXRecentDocumentSize", bad);
        EXPECT_EQ(Prefs::lastDocumentSize(), QSizeF(600, 400)) << bad.toString().toStdString();
        EXPECT_EQ(stored("GXRecentDocumentSize"), QVariant(QStringLiteral("{600, 400}")));
    }

    // No screen: an empty frame, the smallest size.
    Prefs::setVisibleScreenFrameForTesting(QRectF());
    defaults().removeObjectForKey(QStringLiteral("GXRecentDocumentSize"));
    EXPECT_EQ(Prefs::lastDocumentSize(), QSizeF(600, 400));
}

// ---- Folders --------------------------------------------------------------------------------

TEST_F(GXPreferencesControllerTest, Folders)
{
    EXPECT_EQ(Prefs::folderShaders(), bundle("Content/Shaders"));
    EXPECT_EQ(Prefs::folderStyles(), bundle("Content/Styles"));
    EXPECT_EQ(Prefs::folderCustomStyles(), container("Resources/Styles"));
    EXPECT_EQ(Prefs::folderCustomTextIcons(), container("Resources/TextIconArt"));

    EXPECT_EQ(Prefs::folderCustomShaders(), container("Resources/Shaders/Custom"));
    EXPECT_TRUE(isDir(container("Resources/Shaders/Custom")));
    EXPECT_EQ(GXWorkspace::pathToShadersForCategory(QStringLiteral("Custom")), container("Resources/Shaders/Custom"));
}

TEST_F(GXPreferencesControllerTest, CustomShadersFolderIsKeptAndCanBeRepointed)
{
    EXPECT_EQ(Prefs::folderCustomShaders(), container("Resources/Shaders/Custom"));
    // Kept: removing the folder does not change the answer.
    QDir(container("Resources/Shaders/Custom")).removeRecursively();
    EXPECT_EQ(Prefs::folderCustomShaders(), container("Resources/Shaders/Custom"));

    // The shading browser points it elsewhere; "~" is the home folder.
    Prefs::setFolderCustomShaders(QStringLiteral("~/My Balls"));
    EXPECT_EQ(Prefs::folderCustomShaders(), QDir::homePath() + QStringLiteral("/My Balls"));
    EXPECT_EQ(GXWorkspace::pathToShadersForCategory(QStringLiteral("Custom")), QDir::homePath() + QStringLiteral("/My Balls"));
    Prefs::setFolderCustomShaders(path(QStringLiteral("elsewhere")));
    EXPECT_EQ(Prefs::folderCustomShaders(), path(QStringLiteral("elsewhere")));

    // A workspace in another container has its own folder.
    GXWorkspace::Locations moved = m_locations;
    moved.container = path(QStringLiteral("container2"));
    relocate(moved);
    EXPECT_EQ(Prefs::folderCustomShaders(), container("Resources/Shaders/Custom"));
    EXPECT_TRUE(isDir(container("Resources/Shaders/Custom")));
}

TEST_F(GXPreferencesControllerTest, CustomShadersFolderThatCannotBeMadeIsTriedAgain)
{
    // A file where the "Shaders" folder belongs.
    writeFile(container("Resources/Shaders"), "x");
    EXPECT_TRUE(Prefs::folderCustomShaders().isEmpty());
    QFile::remove(container("Resources/Shaders"));
    // A file where the folder itself belongs is no folder either.
    writeFile(container("Resources/Shaders/Custom"), "x");
    EXPECT_TRUE(Prefs::folderCustomShaders().isEmpty());
    QFile::remove(container("Resources/Shaders/Custom"));
    EXPECT_EQ(Prefs::folderCustomShaders(), container("Resources/Shaders/Custom"));
}

// ---- Style defaults ---------------------------------------------------------------------------

TEST_F(GXPreferencesControllerTest, DefaultStyleFromTheUserOrTheBundle)
{
    EXPECT_TRUE(Prefs::defaultStyle().isEmpty());
    EXPECT_EQ(Prefs::isSourceOrTextFromDictionary(), QVariant(QStringLiteral("text")));
    EXPECT_EQ(Prefs::isStrokeOrShaderFromDictionary(), 0);

    const QVariantMap zero = {{QStringLiteral("source_textOrShape"), qlonglong(2)}};
    writeFile(bundle("ZeroStyle.xml"), PropertyList::writeXml(zero).valueOr(QByteArray()));
    EXPECT_EQ(Prefs::defaultStyle(), zero); // an empty answer was not kept

    // A found style is kept for the process.
    const QVariantMap current = {{QStringLiteral("source_textOrShape"), QStringLiteral("shape")}};
    writeFile(container("Resources/Styles/Current.xml"), PropertyList::writeXml(current).valueOr(QByteArray()));
    EXPECT_EQ(Prefs::defaultStyle(), zero);
    EXPECT_EQ(Prefs::isStrokeOrShaderFromDictionary(), 2);

    // The user's current style comes first.
    Prefs::resetInMemoryValuesForTesting();
    EXPECT_EQ(Prefs::defaultStyle(), current);
    EXPECT_EQ(Prefs::isSourceOrTextFromDictionary(), QVariant(QStringLiteral("shape")));
    EXPECT_EQ(Prefs::isStrokeOrShaderFromDictionary(), 0); // "shape" is no number

    // A damaged file is passed over.
    Prefs::resetInMemoryValuesForTesting();
    writeFile(container("Resources/Styles/Current.xml"), "<plist><dict><key>");
    EXPECT_EQ(Prefs::defaultStyle(), zero);
}

TEST_F(GXPreferencesControllerTest, StyleDictionaryLookUps)
{
    EXPECT_EQ(Prefs::isSourceOrTextFromDictionary(QVariantMap()), QVariant(QStringLiteral("text")));
    EXPECT_EQ(Prefs::isSourceOrTextFromDictionary({{QStringLiteral("source_textOrShape"), QStringLiteral("image")}}),
              QVariant(QStringLiteral("image")));
    EXPECT_EQ(Prefs::isStrokeOrShaderFromDictionary({{QStringLiteral("source_textOrShape"), qlonglong(1)}}), 1);
    EXPECT_EQ(Prefs::isStrokeOrShaderFromDictionary({{QStringLiteral("source_textOrShape"), QStringLiteral("3")}}), 3);
    EXPECT_EQ(Prefs::isStrokeOrShaderFromDictionary(QVariantMap()), 0);
}

// ---- Remembered folders ---------------------------------------------------------------------------

TEST_F(GXPreferencesControllerTest, RecentTextureCategory)
{
    EXPECT_TRUE(Prefs::recentTextureDictionary().isEmpty());
    EXPECT_EQ(Prefs::recentTextureCategory(), QDir::homePath() + QStringLiteral("/Pictures"));

    const QString folder = path(QStringLiteral("textures"));
    const QString fileA = folder + QStringLiteral("/a.png");
    const QString fileB = folder + QStringLiteral("/b.png");
    writeFile(fileA, "a");
    writeFile(fileB, "b");

    // A folder that yields a bookmark: category, files and its bookmark.
    Prefs::setRecentTextureCategory(folder, {fileA, fileB});
    QVariantMap dictionary = Prefs::recentTextureDictionary();
    EXPECT_EQ(dictionary.value(QStringLiteral("category")), QVariant(folder));
    EXPECT_EQ(dictionary.value(QStringLiteral("fileList")), QVariant(QVariantList{fileA, fileB}));
    EXPECT_EQ(URLAdditions::fromBookmark(dictionary.value(QStringLiteral("categoryBookmark")).toByteArray()),
              QUrl::fromLocalFile(folder));
    EXPECT_FALSE(dictionary.contains(QStringLiteral("bookmarkedFileList")));
    EXPECT_EQ(Prefs::recentTextureCategory(), folder);

    // No bookmark of the folder: the files that yield one.
    const QString gone = path(QStringLiteral("gone"));
    Prefs::setRecentTextureCategory(gone, {fileA, gone + QStringLiteral("/c.png")});
    dictionary = Prefs::recentTextureDictionary();
    EXPECT_EQ(dictionary.value(QStringLiteral("category")), QVariant(gone));
    EXPECT_FALSE(dictionary.contains(QStringLiteral("categoryBookmark")));
    EXPECT_FALSE(dictionary.contains(QStringLiteral("fileList")));
    const QVariantList bookmarked = dictionary.value(QStringLiteral("bookmarkedFileList")).toList();
    ASSERT_EQ(bookmarked.size(), 1);
    EXPECT_EQ(bookmarked[0].toMap().value(QStringLiteral("fileName")), QVariant(fileA));
    EXPECT_EQ(URLAdditions::fromBookmark(bookmarked[0].toMap().value(QStringLiteral("bookmark")).toByteArray()),
              QUrl::fromLocalFile(fileA));

    // No bookmark at all: the plain list.
    Prefs::setRecentTextureCategory(gone, {gone + QStringLiteral("/c.png")});
    dictionary = Prefs::recentTextureDictionary();
    EXPECT_EQ(dictionary.value(QStringLiteral("fileList")), QVariant(QVariantList{gone + QStringLiteral("/c.png")}));
    EXPECT_EQ(dictionary.size(), 2);

    // A stored folder whose bookmark no longer resolves is still answered.
    Prefs::setRecentTextureCategory(folder, {fileA});
    QDir(folder).removeRecursively();
    EXPECT_EQ(Prefs::recentTextureCategory(), folder);
}

TEST_F(GXPreferencesControllerTest, FolderPopUp)
{
    EXPECT_TRUE(Prefs::finderSourcePanelPopup().isEmpty());
    EXPECT_TRUE(Prefs::finderSourcePanelPopupDict().isEmpty());

    const QString a = path(QStringLiteral("a"));
    const QString b = path(QStringLiteral("b"));
    QDir().mkpath(a);
    Prefs::setFinderSourcePanelPopup({a, b});
    EXPECT_EQ(Prefs::finderSourcePanelPopup(), (QStringList{a, b}));
    // Only the folder that exists yields a bookmark.
    EXPECT_EQ(stored("GXFinderSourcePopupBookmarks").toList().size(), 1);
    // No files stored: every path has none.
    EXPECT_EQ(Prefs::finderSourcePanelPopupDict(),
              (QVariantMap{{a, QVariant(QVariantList())}, {b, QVariant(QVariantList())}}));

    const QVariantMap files = {{a, QVariantList{QStringLiteral("a1"), QStringLiteral("a2")}},
                               {b, QVariantList{QStringLiteral("b1")}}};
    Prefs::setFinderSourcePanelPopupFromDict(files);
    EXPECT_EQ(Prefs::finderSourcePanelPopupDict(), files);
    EXPECT_EQ(stored("GXFinderSourcePopup"), QVariant(QVariantList{a, b}));

    // A file list shorter than the paths (edited by hand) gives no crash.
    store("GXFinderSourcePopupFiles", QVariantList{QVariantList{QStringLiteral("a1")}});
    EXPECT_EQ(Prefs::finderSourcePanelPopupDict(),
              (QVariantMap{{a, QVariant(QVariantList{QStringLiteral("a1")})}, {b, QVariant(QVariantList())}}));

    Prefs::setFinderSourcePanelSelected(QVariantMap{{QStringLiteral("path"), a}});
    EXPECT_EQ(Prefs::finderSourcePanelSelected(), QVariant(QVariantMap{{QStringLiteral("path"), a}}));
}

TEST_F(GXPreferencesControllerTest, OneValuePerTarget)
{
    struct Family
    {
        const char* key;
        std::function<QVariant(const QString&)> get;
        std::function<void(const QVariant&, const QString&)> set;
    };
    const std::vector<Family> families = {
        {"GXSourcePanelHeaderDict", Prefs::sourceImagePanelHeaderForTarget, Prefs::setSourceImagePanelHeader},
        {"GXSourcePanelCategoryDict", Prefs::sourceImagePanelCategoryForTarget, Prefs::setSourceImagePanelCategory},
        {"GXSourcePanelFileDict", Prefs::sourceImagePanelFileForTarget, Prefs::setSourceImagePanelFile},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.key);
        EXPECT_FALSE(f.get(QStringLiteral("texture")).isValid());
        f.set(QStringLiteral("Wood"), QStringLiteral("texture"));
        f.set(qlonglong(3), QStringLiteral("mask"));
        EXPECT_EQ(f.get(QStringLiteral("texture")), QVariant(QStringLiteral("Wood")));
        EXPECT_EQ(f.get(QStringLiteral("mask")), QVariant(qlonglong(3)));
        EXPECT_EQ(stored(f.key).toMap().size(), 2);

        // No target: nothing stored, nothing answered.
        f.set(QStringLiteral("x"), QString());
        EXPECT_EQ(stored(f.key).toMap().size(), 2);
        EXPECT_FALSE(f.get(QString()).isValid());
        // No value: the target's entry goes.
        f.set(QVariant(), QStringLiteral("mask"));
        EXPECT_FALSE(f.get(QStringLiteral("mask")).isValid());
        EXPECT_EQ(f.get(QStringLiteral("texture")), QVariant(QStringLiteral("Wood")));

        // A stored value that is no dictionary is started afresh.
        store(f.key, QStringLiteral("junk"));
        EXPECT_FALSE(f.get(QStringLiteral("texture")).isValid());
        f.set(QStringLiteral("Stone"), QStringLiteral("texture"));
        EXPECT_EQ(f.get(QStringLiteral("texture")), QVariant(QStringLiteral("Stone")));
    }
}
