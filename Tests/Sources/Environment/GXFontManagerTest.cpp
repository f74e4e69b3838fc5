/*
 * Checks GXFontManager: it registers font files from a document folder and a web font folder,
 * looks fonts up by PostScript name, and applies a picked web font to the selected text. Picking a
 * file with setGoogleFontPath() registers it at once but sends changeFont later from the main
 * event loop, so tests call drainMainQueue() before they look at the effect. Most tests use the
 * fixture's own manager, while the static lookups go through the process-wide shared one. Changes
 * are held back while setSelectedFont() brings the accessory into line with the selection.
 */
#include "Sources/Environment/GXFontManager.h"

#include "GXWorkspaceFixture.h"
#include "Platform/Foundation/ZNLock.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontDescriptor.h"
#include "Platform/Text/FontTestSupport.h"
#include "Tests/Support/RequiredTools.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace FontTestSupport;

namespace {

// As the entry point does it, before anything asks for the shared manager.
const bool factoryInstalled = [] {
    FontManager::setFontManagerFactory([]() -> FontManager* { return new GXFontManager; });
    return true;
}();

// The function returns void because ASSERT_TRUE requires it. A failure is recorded but leaves only
// this function, so the calling test carries on.
void copyFont(const QString& from, const QString& to)
{
    ASSERT_TRUE(writeFile(to, readFile(from))) << to.toStdString();
}

void drainMainQueue()
{
    // Handling one event may post another, so several passes are made instead of one.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Warnings of the font subsystem while it lives.
class FontWarnings
{
public:
    FontWarnings()
    {
        // The list is static because Qt takes a plain function as its handler, with no object
        // attached. Starting a second FontWarnings while one is alive would empty the list they
        // share.
        s_messages.clear();
        m_previous = qInstallMessageHandler(&FontWarnings::handle);
    }
    ~FontWarnings() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // The category may be null, so it is replaced by an empty text before the comparison.
        // Other messages are dropped and not handed on to the previous handler.
        if (type == QtWarningMsg && QByteArray(context.category ? context.category : "") == "glyphex.fonts")
            s_messages.append(message);
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

struct RecordingAccessory : GXFontManager::AccessoryController
{
    std::function<void(const QFont&)> onSelect;
    QList<QFont> selected;
    void selectFont(const QFont& font) override
    {
        // The font is recorded before the callback runs, so the call is counted even when onSelect
        // throws.
        selected.append(font);
        if (onSelect)
            onSelect(font);
    }
};

class GXFontManagerTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        ASSERT_TRUE(factoryInstalled);
        // These calls affect only this fixture's manager. A test that uses the shared manager has
        // to set its folders separately.
        m_manager.setFontFolders(container("Fonts"), container("Google Fonts"));
        QDir().mkpath(container("Fonts"));
        QDir().mkpath(container("Google Fonts"));
    }

    // A text bound to the manager's change action, all of it selected.
    void bindText(AttributedString& text, int* actions = nullptr)
    {
        // The text is captured by reference while the connection lasts as long as m_manager, so no
        // change may be sent once the test's local text is gone. The conversion goes back through
        // the sender, which is where the picked web font takes effect.
        QObject::connect(&m_manager, &FontManager::changeFont, [&text, actions](FontManager* sender) {
            sender->convertFontsOfString(text, 0, text.length());
            if (actions)
                ++*actions;
        });
    }

    GXFontManager m_manager;
};

} // namespace

TEST_F(GXFontManagerTest, DocumentScanRegistersFontsAndReportsAndSkipsBrokenFiles)
{
    copyFont(testMonoPath(), container("Fonts/GlyphexTestMono.ttf"));
    writeFile(container("Fonts/Broken.ttf"), QByteArray("not a font"));
    writeFile(container("Fonts/notes.txt"), QByteArray("hello"));
    {
        FontWarnings warnings;
        m_manager.updateGlyphexFontCollection();
        // Two warnings are expected, and the folder holds two files that are not fonts. Only
        // Broken.ttf is looked for by name.
        EXPECT_EQ(warnings.messages().size(), 2) << warnings.messages().join('\n').toStdString();
        EXPECT_TRUE(warnings.messages().join('\n').contains("Broken.ttf"));
    }
    // Entries are keyed by file name without the folder, and pathToDocumentFont() below returns
    // that same short form.
    EXPECT_EQ(m_manager.documentFonts().keys(), QStringList{"GlyphexTestMono.ttf"});
    const auto font = m_manager.documentFont(testMonoPostScriptName());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSizeF(), 12.0);
    EXPECT_EQ(QFontInfo(*font).family(), testMonoFamily());
    EXPECT_EQ(m_manager.pathToDocumentFont(testMonoPostScriptName()), "GlyphexTestMono.ttf");
    EXPECT_FALSE(m_manager.documentFont("NoSuchFont"));
    EXPECT_TRUE(m_manager.pathToDocumentFont("NoSuchFont").isEmpty());

    // A skipped file is tried again: once it holds a font it is registered;
    // registered entries are never replaced.
    copyFont(testMonoPath(), container("Fonts/Broken.ttf"));
    m_manager.updateGlyphexFontCollection();
    // Both files now hold the same face, yet each has its own entry, since the file name is the
    // key and not the font's name. The keys come back in sorted order.
    EXPECT_EQ(m_manager.documentFonts().keys(), (QStringList{"Broken.ttf", "GlyphexTestMono.ttf"}));
}

TEST_F(GXFontManagerTest, FontFromPathFailsCleanlyOnBrokenFiles)
{
    for (const BrokenFont& broken : brokenFonts()) {
        const QString path = container("Fonts/" + QString::fromLatin1(broken.name));
        writeFile(path, broken.contents);
        EXPECT_FALSE(GXFontManager::fontFromPath(path, 12)) << broken.name;
    }
    EXPECT_FALSE(GXFontManager::fontFromPath(QString(), 12));
    EXPECT_FALSE(GXFontManager::fontFromPath(container("Fonts/missing.ttf"), 12));
    // The broken files were written into the document folder, so the scan meets the same contents
    // and must register none of them either.
    m_manager.updateGlyphexFontCollection();
    EXPECT_TRUE(m_manager.documentFonts().isEmpty());
}

TEST_F(GXFontManagerTest, PathToFontNameLooksInstalledThenWebThenDocumentFonts)
{
    // pathToFontName() is static and looks in the shared manager, so fonts registered with
    // m_manager would not be found. The shared manager is pointed at this test's folders for that
    // reason.
    GXFontManager* shared = GXFontManager::sharedFontManager();
    ASSERT_NE(shared, nullptr);
    shared->setFontFolders(container("Fonts"), container("Google Fonts"));

    // Only a document font has the name.
    copyFont(testMonoPath(), container("Fonts/Mono.ttf"));
    shared->updateGlyphexFontCollection();
    EXPECT_EQ(GXFontManager::pathToFontName(testMonoPostScriptName()), container("Fonts/Mono.ttf"));
    // A web font of that name comes first.
    copyFont(testMonoPath(), container("Google Fonts/MonoWeb.ttf"));
    shared->setGoogleFontPath(container("Google Fonts/MonoWeb.ttf"));
    // The pick also queues a changeFont, which is delivered here so that it does not stay pending.
    drainMainQueue();
    EXPECT_EQ(GXFontManager::pathToFontName(testMonoPostScriptName()), container("Google Fonts/MonoWeb.ttf"));
    EXPECT_TRUE(GXFontManager::pathToFontName("NoSuchFont-Regular").isEmpty());
    EXPECT_TRUE(GXFontManager::pathToFontName(QString()).isEmpty());
    // Registered fonts have no installed file.
    EXPECT_TRUE(GXFontManager::pathToFont(*shared->documentFont(testMonoPostScriptName())).isEmpty());

    // An installed font wins even over a document font of the same name.
    const auto installed = FontDescriptor::installedFontWithName("DejaVuSans");
    if (!installed)
        GLYPHEX_SKIP_FOR_MISSING_TOOL("DejaVu Sans is not installed");
    copyFont(dejaVuSansPath(), container("Fonts/DejaVuSans.ttf"));
    shared->updateGlyphexFontCollection();
    // This confirms that the document copy is registered under the same name, so the next check
    // really does choose between two candidates.
    EXPECT_EQ(shared->pathToDocumentFont("DejaVuSans"), "DejaVuSans.ttf");
    EXPECT_EQ(GXFontManager::pathToFontName("DejaVuSans"), installed->filePath());
    EXPECT_EQ(GXFontManager::pathToFont(QFont("DejaVu Sans", 30)), installed->filePath());
}

TEST_F(GXFontManagerTest, SystemFontsAreThoseOfTheSystemFontFolders)
{
    const QStringList list = GXFontManager::systemFonts();
    // A font registered from a folder of ours is never a system font.
    copyFont(testMonoPath(), container("Fonts/GlyphexTestMono.ttf"));
    EXPECT_FALSE(GXFontManager::isSystemFont(container("Fonts/GlyphexTestMono.ttf")));
    EXPECT_FALSE(GXFontManager::isSystemFont("GlyphexTestMono.ttf"));
    EXPECT_FALSE(GXFontManager::isSystemFont(QString()));
    if (list.isEmpty())
        GLYPHEX_SKIP_FOR_MISSING_TOOL("no fonts in the system font folders");

    const QString name = list.front();
    // The extension is cut at the last dot, so a file name with further dots keeps them in its
    // base.
    const QString base = name.left(name.lastIndexOf('.'));
    struct Case {
        QString argument;
        bool expected;
    };
    // The extension is ignored, but letter case counts. For a file "Abc.ttf", the names "Abc.otf"
    // and "Abc" match, while "ABC.ttf", "abc.ttf" and "xAbc.ttf" do not. A base that is already
    // all upper or lower case equals its converted form, hence the comparisons in the expected
    // values.
    const Case cases[] = {
        {name, true},
        {base + ".otf", true},   // another extension
        {base, true},            // none at all
        {base.toUpper() + ".ttf", base.toUpper() == base},
        {base.toLower() + ".ttf", base.toLower() == base},
        {"x" + name, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXFontManager::isSystemFont(c.argument), c.expected) << c.argument.toStdString();

    // By path: the installed file is a system font, a copy of it is not.
    for (const FontDescriptor& face : FontDescriptor::installedFonts()) {
        if (QFileInfo(face.filePath()).fileName() != name)
            continue;
        EXPECT_TRUE(GXFontManager::isSystemFont(face.filePath()));
        copyFont(face.filePath(), container("Fonts/" + name));
        EXPECT_FALSE(GXFontManager::isSystemFont(container("Fonts/" + name)));
        break;
    }
}

TEST_F(GXFontManagerTest, PickedWebFontIsAppliedAtTheSelectionsSize)
{
    copyFont(testMonoPath(), container("Google Fonts/Mono-Regular.ttf"));
    // A size of 36 differs from the 12 points that document fonts come with, so the check below
    // can tell whether the selection's size was kept.
    AttributedString text("Logo", QFont("Sans", 36));
    int actions = 0;
    bindText(text, &actions);

    m_manager.setGoogleFontPath(container("Google Fonts/Mono-Regular.ttf"));
    // The change reaches the text later, on the main thread.
    EXPECT_EQ(actions, 0);
    drainMainQueue();
    EXPECT_EQ(actions, 1);
    // QFontInfo reports the family that Qt actually uses, so this also fails if the font was only
    // named and another one substituted.
    EXPECT_EQ(QFontInfo(*text.fontAt(0)).family(), testMonoFamily());
    EXPECT_EQ(text.fontAt(0)->pointSizeF(), 36.0);
    ASSERT_TRUE(m_manager.googleFont());
    EXPECT_EQ(QFontInfo(*m_manager.googleFont()).family(), testMonoFamily());

    // The same file again: one entry, the action is sent all the same.
    m_manager.setGoogleFontPath(container("Google Fonts/Mono-Regular.ttf"));
    drainMainQueue();
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(m_manager.googleFonts().keys(), QStringList{"Mono-Regular.ttf"});
    EXPECT_EQ(m_manager.pathToGoogleFont(testMonoPostScriptName()), "Mono-Regular.ttf");
    EXPECT_TRUE(m_manager.googleFont(testMonoPostScriptName()));

    // Outside a web-font action conversion is the base class's.
    const QFont other("Sans", 9);
    EXPECT_EQ(m_manager.convertFont(other), other);
}

TEST_F(GXFontManagerTest, WebFontFilesThatFailOrLieElsewhereChangeNothing)
{
    AttributedString text("Logo", QFont("Sans", 36));
    int actions = 0;
    bindText(text, &actions);
    writeFile(container("Google Fonts/Broken.ttf"), QByteArray("<html>not found</html>"));
    copyFont(testMonoPath(), container("Elsewhere/Mono.ttf"));
    FontWarnings warnings;
    // Each of the four calls fails for its own reason: contents that are no font, a file in
    // another folder, a path that starts in the right folder but leaves it through "..", and an
    // empty path. Each accounts for one of the four warnings expected below.
    m_manager.setGoogleFontPath(container("Google Fonts/Broken.ttf"));
    m_manager.setGoogleFontPath(container("Elsewhere/Mono.ttf"));
    m_manager.setGoogleFontPath(container("Google Fonts/../Elsewhere/Mono.ttf"));
    m_manager.setGoogleFontPath(QString());
    drainMainQueue();
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(m_manager.googleFonts().isEmpty());
    EXPECT_EQ(text.fontAt(0)->family(), "Sans");
    EXPECT_EQ(warnings.messages().size(), 4);
}

TEST_F(GXFontManagerTest, WebFontFromADownloadThreadActsOnTheMainThread)
{
    copyFont(testMonoPath(), container("Google Fonts/Mono.ttf"));
    QThread* actedOn = nullptr;
    QObject::connect(&m_manager, &FontManager::changeFont, [&] { actedOn = QThread::currentThread(); });
    std::thread download([&] { m_manager.setGoogleFontPath(container("Google Fonts/Mono.ttf")); });
    download.join();
    // The entry is already there after the join and before any event has run, so registration
    // happens on the calling thread and only the change waits for the main one.
    EXPECT_EQ(m_manager.googleFonts().size(), 1);
    drainMainQueue();
    EXPECT_EQ(actedOn, QCoreApplication::instance()->thread());
}

TEST_F(GXFontManagerTest, SelectionSyncTellsTheAccessoryWithoutSendingWebFontActions)
{
    copyFont(testMonoPath(), container("Google Fonts/Mono.ttf"));
    RecordingAccessory accessory;
    m_manager.setAccessoryViewController(&accessory);
    int actions = 0;
    QObject::connect(&m_manager, &FontManager::changeFont, [&] { ++actions; });

    m_manager.setSelectedFont(std::nullopt, false);
    // Clearing the selection is not passed on to the accessory, which has no font to show in that
    // case.
    EXPECT_TRUE(accessory.selected.isEmpty());
    EXPECT_FALSE(m_manager.selectedFont());

    // The accessory highlights the font's web family, which registers its
    // file from within the sync: registered, but no change is sent.
    accessory.onSelect = [&](const QFont&) { m_manager.setGoogleFontPath(container("Google Fonts/Mono.ttf")); };
    m_manager.setSelectedFont(QFont("Sans", 22), false);
    // A change would only arrive through the event loop, so events are run before the count of
    // zero means anything.
    drainMainQueue();
    EXPECT_EQ(accessory.selected.size(), 1);
    ASSERT_TRUE(m_manager.selectedFont());
    EXPECT_EQ(m_manager.selectedFont()->pointSizeF(), 22.0);
    EXPECT_EQ(m_manager.googleFonts().size(), 1);
    EXPECT_EQ(actions, 0);

    // After the sync a pick sends the change again.
    accessory.onSelect = nullptr;
    m_manager.setGoogleFontPath(container("Google Fonts/Mono.ttf"));
    drainMainQueue();
    EXPECT_EQ(actions, 1);
}

TEST_F(GXFontManagerTest, AnExceptionInTheSyncIsDroppedAndTheLockReleased)
{
    copyFont(testMonoPath(), container("Google Fonts/Mono.ttf"));
    RecordingAccessory accessory;
    accessory.onSelect = [](const QFont&) { throw std::runtime_error("accessory failed"); };
    m_manager.setAccessoryViewController(&accessory);
    // The exception comes out of the accessory in the middle of the sync and must not reach the
    // caller of setSelectedFont().
    EXPECT_NO_THROW(m_manager.setSelectedFont(QFont("Sans", 22), false));

    // Another thread can take the lock, and picks send their change again.
    std::thread other([] {
        GXFontManager::googleLock().lock();
        GXFontManager::googleLock().unlock();
    });
    other.join();
    int actions = 0;
    QObject::connect(&m_manager, &FontManager::changeFont, [&] { ++actions; });
    // This also shows that the holding back of changes ended with the failed sync; otherwise the
    // count would stay at zero.
    m_manager.setGoogleFontPath(container("Google Fonts/Mono.ttf"));
    drainMainQueue();
    EXPECT_EQ(actions, 1);
    // The accessory is a local object and the manager keeps a pointer to it, so it is detached
    // before it goes out of scope.
    m_manager.setAccessoryViewController(nullptr);
}

TEST_F(GXFontManagerTest, AccessoryControllerIsLoadedOnceAtStartUp)
{
    RecordingAccessory first;
    int made = 0;
    // The factory captures made and first by reference but is stored outside this test, so it is
    // removed again below before the two disappear.
    GXFontManager::setAccessoryControllerFactory([&]() -> GXFontManager::AccessoryController* {
        ++made;
        return &first;
    });
    m_manager.awakeFromNib();
    m_manager.awakeFromNib();
    GXFontManager::setAccessoryControllerFactory(nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(m_manager.accessoryViewController(), &first);
    m_manager.setAccessoryViewController(nullptr);
}

TEST(GXFontManager, ApplicationCollectionIsOneObjectShownForThisProcess)
{
    const auto collection = GXFontManager::glyphexFontCollection();
    EXPECT_EQ(GXFontManager::glyphexFontCollection(), collection);
    // front() on an empty list is undefined, so a wrong count must stop the test before the checks
    // that follow.
    ASSERT_EQ(collection->queryDescriptors().size(), 1u);
    EXPECT_EQ(collection->queryDescriptors().front().postScriptName(), "some name");
    EXPECT_EQ(collection->queryDescriptors().front().pointSize(), 12.0);
    GXFontManager::showGlyphexFontCollection();
    // The collection is found by its display name and must be the very same object, not an equal
    // copy.
    EXPECT_EQ(FontCollection::shownCollection("Glyphex Document"), collection);
    GXFontManager::showGlyphexFontCollection(); // again: still one entry
    EXPECT_EQ(FontCollection::shownCollectionNames().count("Glyphex Document"), 1);
}

TEST(GXFontManager, SharedManagerIsOurs)
{
    // No fixture runs here, so the test depends on the factory installed at program start.
    EXPECT_NE(GXFontManager::sharedFontManager(), nullptr);
    EXPECT_EQ(GXFontManager::googleLock().name(), "googleLock");
}
