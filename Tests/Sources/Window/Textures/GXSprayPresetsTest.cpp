// Custom spray presets: the package a layer's spray becomes, its name made
// unique, the references it refuses to follow and a write that fails whole.
#include "Sources/Window/Textures/GXSprayPresets.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A container of its own with two spray pictures (Leaf.png with a normal
// map beside it, Stone.png without) in its resources folder; a document of
// 540 × 300 in a window.
class GXSprayPresetsTest : public ::testing::Test
{
protected:
    // The order of the steps matters: the locations are installed before the two paths are asked
    // for, so that both lead into the temporary container, and the pictures are written before a
    // test builds a spray from them.
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        GXWorkspace::setLocations(locations);
        resources = GXWorkspace::getSandboxResourcesPath();
        presets = GXWorkspace::getSandboxParticlesPath();
        writePicture(resources + QStringLiteral("/Leaf.png"), Qt::green);
        // No test names this file in a spray's picture list. It has to be found from its name,
        // "normals_" followed by the picture's own, and then turn up in the package beside
        // Leaf.png.
        writePicture(resources + QStringLiteral("/normals_Leaf.png"), QColor(128, 128, 255));
        writePicture(resources + QStringLiteral("/Stone.png"), Qt::gray);
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(540, 300));
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
    }
    void TearDown() override
    {
        // The window was handed a bare pointer to the document, so it has to go first; the reverse
        // order would leave it pointing at a destroyed document.
        window.reset();
        document.reset();
        // The locations are global to the process. Resetting them keeps the next test from working
        // in a temporary folder that is removed with this fixture.
        GXWorkspace::setLocations({});
    }

    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void. A
    // failed save is recorded as a failure but ends only the helper, and the calling test goes on.
    static void writePicture(const QString& path, const QColor& colour)
    {
        QImage image(12, 12, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    // A 2D rectangle 300 points high with a picture spray of the pictures.
    GX3Layer* addSprayLayer(const QStringList& pictures, bool is3D = false)
    {
        // The caller gets a bare pointer while this shared pointer ends with the function, so the
        // result is usable only because the document holds the layer. Adding to the document is
        // therefore part of the helper and not left to the test.
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
        layer->setBoundsWithoutBinding(QRectF(10, 0, 200, 300));
        layer->styleUnit2D()->setFillType(GX3StyleUnit2D::FillPictureSpray);
        // An EXPECT and not an ASSERT, since ASSERT macros cannot be used in a function that
        // returns a value. An empty list has to be accepted here too: the case without pictures
        // passes one.
        EXPECT_TRUE(layer->styleUnit2D()->pictureSprayUnit()->assignDataRefArray(pictures));
        // The layer turns 3D only after it has a complete picture spray, so being 3D is the one
        // thing that sets it apart from a layer that can be saved.
        if (is3D)
            layer->set3D(true);
        document->addLayer(layer);
        return layer.get();
    }

    // The selection is kept by index, so the layer must already be in the document. Null clears
    // the selection.
    void select(GX3Layer* layer)
    {
        window->editView()->setSelectedLayerIndexes(layer ? IndexSet{document->indexOfLayer(layer)} : IndexSet{});
    }

    // Hidden entries are listed as well, so a leftover whose name begins with a dot would also
    // show up here. A presets folder that does not exist gives an empty list, the same as an empty
    // one.
    QStringList presetNames() const
    {
        return QDir(presets).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // What lies beside the presets folder: only the folder itself and the
    // container's other folders, never a scratch folder.
    QStringList scratchFolders() const
    {
        return QDir(presets + QStringLiteral("/..")).entryList({QStringLiteral(".Custom Particles-*")},
                                                                QDir::AllEntries | QDir::Hidden);
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed last,
    // after everything that may still use files inside it.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    QString resources;
    QString presets;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

TEST_F(GXSprayPresetsTest, SavingTwiceMoreNumbersThePackagesAndKeepsPicturesMapsAndHeight)
{
    // What a write cut short by a kill left beside the presets folder goes.
    ASSERT_TRUE(QDir().mkpath(presets + QStringLiteral("/../.Custom Particles-Ab12Cd/package/Resources")));
    select(addSprayLayer({QStringLiteral("Leaf.png"), QStringLiteral("Stone.png")}));
    // The same unchanged layer is saved three times. The plain name is free at first; after that
    // the lowest unused number is put before the extension, giving "Leaf 1" and then "Leaf 2".
    const QString expectedNames[] = {QStringLiteral("Leaf.gyxstyle"), QStringLiteral("Leaf 1.gyxstyle"),
                                     QStringLiteral("Leaf 2.gyxstyle")};
    for (const QString& expected : expectedNames) {
        SCOPED_TRACE(expected.toStdString());
        const Result<QString> saved = window->saveCustomParticlesForSelectedLayer();
        // This has to stop the test on failure, because the lines below dereference the result for
        // its path.
        ASSERT_TRUE(saved) << saved.error().toStdString();
        EXPECT_EQ(*saved, presets + QLatin1Char('/') + expected);

        QFile unit(*saved + QStringLiteral("/unit.thread"));
        ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
        const QByteArray xml = unit.readAll();
        // The raw bytes are checked before parsing, so the format on disk is pinned down
        // separately from what the reader is able to decode.
        EXPECT_TRUE(xml.startsWith("<?xml")) << "an XML property list";
        const QVariantMap archive = GXWorkspace::dictionaryFromXMLData(xml).toMap();
        EXPECT_DOUBLE_EQ(archive.value(GXSprayPresets::key_InputHeight).toDouble(), 300.0);
        EXPECT_EQ(archive.value(QStringLiteral("unit name")).toString(), GX3PictureSprayUnit::unitName);

        // The spray names two pictures and the package holds three files, the third being the
        // normal map of Leaf.png. Stone.png has no map, and that is no error. The capitals sort
        // before "normals_".
        EXPECT_EQ(QDir(*saved + QStringLiteral("/Resources")).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("Leaf.png"), QStringLiteral("Stone.png"),
                               QStringLiteral("normals_Leaf.png")}));
        const QImage preview(*saved + QStringLiteral("/Quicklook/Preview.png"));
        EXPECT_FALSE(preview.isNull()) << "the spray drawn on a circle";
    }
    // In name order "Leaf 1" comes before "Leaf.gyxstyle", since a space sorts before a dot. The
    // whole list is compared, so a fourth entry of whatever name would fail the test.
    EXPECT_EQ(presetNames(), (QStringList{QStringLiteral("Leaf 1.gyxstyle"), QStringLiteral("Leaf 2.gyxstyle"),
                                          QStringLiteral("Leaf.gyxstyle")}));
    EXPECT_TRUE(scratchFolders().isEmpty());
    EXPECT_EQ(window->findChild<QMessageBox*>(), nullptr);
}

// Having nothing to save is a success with an empty path, distinct from an error: the result is
// true, no package appears and no alert is shown. Callers have to test for the empty string before
// they use the path.
TEST_F(GXSprayPresetsTest, NothingToKeepWritesNothing)
{
    struct Case
    {
        const char* name;
        bool select;
        QStringList pictures;
        bool is3D;
    };
    const Case cases[] = {
        {"no selection", false, {QStringLiteral("Leaf.png")}, false},
        {"a 3D layer", true, {QStringLiteral("Leaf.png")}, true},
        {"a spray without pictures", true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Layers pile up in the one document from case to case. In the first case the layer could
        // be saved, and only the missing selection prevents it.
        GX3Layer* layer = addSprayLayer(c.pictures, c.is3D);
        select(c.select ? layer : nullptr);
        const Result<QString> saved = window->saveCustomParticlesForSelectedLayer();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->isEmpty());
        EXPECT_TRUE(presetNames().isEmpty());
        EXPECT_EQ(window->findChild<QMessageBox*>(), nullptr);
    }
}

TEST_F(GXSprayPresetsTest, ReferencesResolveOnlyInsideTheResourcesFolder)
{
    const QString outside = folder.filePath(QStringLiteral("secret.png"));
    writePicture(outside, Qt::red);
    QDir().mkpath(resources + QStringLiteral("/Sub"));
    writePicture(resources + QStringLiteral("/Sub/Inner.png"), Qt::blue);
    ASSERT_TRUE(QFile::link(outside, resources + QStringLiteral("/LinkOut.png")));
    ASSERT_TRUE(QFile::link(resources + QStringLiteral("/Leaf.png"), resources + QStringLiteral("/LinkIn.png")));
    // A link to a folder gives a reference such as "FolderOut/secret.png", which has no ".." and
    // no leading slash and still leaves the resources folder halfway. Looking at the text of a
    // reference cannot catch it; the links have to be followed first.
    ASSERT_TRUE(QFile::link(folder.path(), resources + QStringLiteral("/FolderOut")));

    struct Case
    {
        QString reference;
        bool resolves;
    };
    const Case cases[] = {
        {QStringLiteral("Leaf.png"), true},
        {QStringLiteral("Sub/Inner.png"), true},
        {QStringLiteral("LinkIn.png"), true},
        {QStringLiteral("../secret.png"), false},
        {QStringLiteral("Sub/../../secret.png"), false},
        {outside, false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("LinkOut.png"), false},
        {QStringLiteral("FolderOut/secret.png"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference.toStdString());
        const Result<QString> resolved = GXSprayPresets::resolvePictureReference(resources, c.reference);
        EXPECT_EQ(bool(resolved), c.resolves) << resolved.error().toStdString();
        if (resolved) {
            // The result is compared with the canonical folder because the temporary folder may
            // itself be reached through a link. The plain path could then differ from the resolved
            // one although the file lies inside.
            EXPECT_TRUE(resolved->startsWith(QDir(resources).canonicalPath()));
        }
    }

    // A picture that became a link out after the spray took it is left out
    // of the package; the others stay.
    writePicture(resources + QStringLiteral("/Later.png"), Qt::yellow);
    // The spray has to take Later.png while it is still an ordinary file. Only then is the file
    // replaced by a link, so the refusal must come from makePackage checking again and not from
    // the assignment.
    GX3Layer* layer = addSprayLayer({QStringLiteral("Leaf.png"), QStringLiteral("Later.png")});
    ASSERT_TRUE(QFile::remove(resources + QStringLiteral("/Later.png")));
    ASSERT_TRUE(QFile::link(outside, resources + QStringLiteral("/Later.png")));
    const FileWrapper package = GXSprayPresets::makePackage(*layer, resources);
    const FileWrapper* pictures = package.fileWrapperNamed(QStringLiteral("Resources"));
    ASSERT_NE(pictures, nullptr);
    QStringList names;
    for (const FileWrapper& file : pictures->fileWrappers())
        names << file.filename();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Leaf.png"), QStringLiteral("normals_Leaf.png")}));
}

TEST_F(GXSprayPresetsTest, AFailedWriteIsReportedAndLeavesNoPackage)
{
    GX3Layer* layer = addSprayLayer({QStringLiteral("Leaf.png"), QStringLiteral("Stone.png")});
    // Only the step that writes a file fails; the other steps go through. Folders may thus already
    // exist when the failure comes, which makes the two empty lists below a test of the clean-up.
    const FileWrapper::FaultHook failingDisk = [](FileWrapper::WriteStep step, const QString&) {
        return step == FileWrapper::WriteStep::WriteFile ? FileWrapper::FaultAction::Fail
                                                         : FileWrapper::FaultAction::Continue;
    };
    // The function is called directly here because it takes the fault hook, which the window's
    // method has no parameter for.
    const Result<QString> saved = GXSprayPresets::saveCustomParticles(layer, presets, resources, failingDisk);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(saved.error().isEmpty());
    EXPECT_TRUE(presetNames().isEmpty());
    EXPECT_TRUE(scratchFolders().isEmpty());

    // Through the window, a presets folder that cannot be made: the user is
    // told, and nothing is left beside it.
    ASSERT_TRUE(QDir(presets).removeRecursively());
    // An ordinary file in the folder's place makes creating the folder fail for every user,
    // whereas withdrawn permissions would not stop an administrator.
    QFile blocker(presets);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    select(layer);
    const Result<QString> throughWindow = window->saveCustomParticlesForSelectedLayer();
    EXPECT_FALSE(throughWindow);
    // The box is still a child of the window after the call has returned, so the alert is shown
    // without the save waiting for an answer. Its text must be the very error the caller receives.
    const QMessageBox* alert = window->findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), throughWindow.error());
    EXPECT_TRUE(QFileInfo(presets).isFile());
    EXPECT_TRUE(scratchFolders().isEmpty());
}

} // namespace
