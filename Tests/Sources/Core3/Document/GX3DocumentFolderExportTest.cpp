// Export into a folder: the files a design gives in folder mode and in
// depth-map mode, and the names made from layer titles.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using core3test::rectangleLayer;

namespace {

// Lists the direct children, sorted, so a test does not depend on the order in which the export
// adds its files. Capitals sort before small letters, which puts Readme.txt ahead of export.jpg.
QStringList namesOf(const FileWrapper& folder)
{
    QStringList names;
    for (const FileWrapper& child : folder.fileWrappers())
        names.append(child.filename());
    names.sort();
    return names;
}

// A missing or unreadable file gives empty bytes. A picture decoded from them is null, so the size
// checks of the tests fail instead of a null pointer being followed.
QByteArray contentsOf(const FileWrapper& folder, const QString& name)
{
    const FileWrapper* file = folder.fileWrapperNamed(name);
    return file ? file->regularFileContents().valueOr({}) : QByteArray();
}

} // namespace

// Exports in pixel units at 1080 x 600 for a 540 x 300 design, so sizes in points double in the
// files. Tests add layers and then ask for the document's folder wrapper.
class GX3DocumentFolderExportTest : public OwnContainerTest
{
protected:
    void SetUp() override
    {
        OwnContainerTest::SetUp();
        // k = 2; pixels, so the resolution setting does not count.
        GXWorkspace::setExportDocumentSize(QSizeF(1080, 600));
        GXWorkspace::setExportUnits(2);
        GXWorkspace::setExportResolution(300, GX3DocumentExport::typePNG);
        document.setWritesPreviews(false);
        document.setExportFolderTypeName(GX3DocumentExport::typePNG);
    }

    GX3Layer* add(const QString& title, const QRectF& frame, bool glow = false, bool visible = true)
    {
        auto layer = rectangleLayer(frame);
        layer->setTitle(title);
        layer->styleUnit2D()->setIsGlow(glow);
        layer->setVisible(visible);
        // Taken before the move, which empties the smart pointer. The document owns the layer from
        // then on, and the result is a borrowed pointer.
        GX3Layer* added = layer.get();
        document.addLayer(std::move(layer));
        return added;
    }

    GX3Document document;
};

TEST_F(GX3DocumentFolderExportTest, FolderModeNamesGroupsThenLayers)
{
    GX3Layer* a = add(QStringLiteral("a"), QRectF(10, 10, 50, 40));
    GX3Layer* b = add(QStringLiteral("b"), QRectF(70, 10, 50, 40));
    GX3Layer* c = add(QStringLiteral("c"), QRectF(10, 100, 50, 40));
    GX3Layer* one = add(QStringLiteral("one"), QRectF(200, 100, 60, 30));
    add(QStringLiteral("hidden"), QRectF(0, 0, 10, 10), false, false);
    add(QStringLiteral("a/b"), QRectF(300, 100, 40, 40));
    add(QStringLiteral("glowing"), QRectF(300, 200, 40, 40), true);
    add(QStringLiteral("after"), QRectF(400, 200, 40, 40));
    GX3Layer* groupedGlow = add(QStringLiteral("grouped glow"), QRectF(400, 20, 40, 40), true);
    // Groups hold layer identifiers. One glowing layer is placed in a group on purpose, to be
    // compared with the ungrouped one.
    document.setGroupSelections({{a->identifier(), b->identifier()}, {c->identifier(), groupedGlow->identifier()}});

    const Result<FileWrapper> folder = document.fileWrapperOfType(GX3Document::folderType);
    ASSERT_TRUE(folder);
    // One counter runs through the whole folder: the groups take 0 and 1, and the layers go on
    // from 2. Hidden layers and plain members of a group take no number. A glowing layer gets a
    // second file under the same number, and it is written singly even when it is in a group,
    // hence number 6.
    const QStringList expected = {
        QStringLiteral("a-b-3.png"),      QStringLiteral("after-5.png"),   QStringLiteral("glowing-4-glow.png"),
        QStringLiteral("glowing-4.png"),  QStringLiteral("group-0.png"),   QStringLiteral("group-1.png"),
        QStringLiteral("grouped glow-6-glow.png"), QStringLiteral("grouped glow-6.png"), QStringLiteral("one-2.png"),
    };
    QStringList sortedExpected = expected;
    // Sorted with the same rule as namesOf(), as the list above is not written in strict order.
    sortedExpected.sort();
    EXPECT_EQ(namesOf(*folder), sortedExpected);

    // Pixels: 72 dpi times k, over the layer's own extent.
    const QImage picture = QImage::fromData(contentsOf(*folder, QStringLiteral("one-2.png")), "PNG");
    // Measured from the layer's extent and not its 60 x 30 frame, as the two can differ by what is
    // drawn around the shape. The factor 2 is k.
    const QSizeF extent = GX3Document::extentBoundsForLayers({one}).size() * 2;
    EXPECT_EQ(picture.size(), QSize(int(std::round(extent.width())), int(std::round(extent.height()))));
    // The document's own layers are left as they were.
    EXPECT_EQ(document.layerCount(), 9);
    // The export must leave the drawing mode at whole. Another mode left behind would change how
    // the layer is drawn next.
    EXPECT_EQ(one->drawingMode(), GX3LayerExport::kDrawingModeWhole);
}

TEST_F(GX3DocumentFolderExportTest, ALayerWithoutExtentIsSkipped)
{
    // A layer set up as 2D but given no frame, so there is nothing to measure or draw.
    auto empty = std::make_unique<GX3Layer>();
    empty->init2D();
    empty->setTitle(QStringLiteral("empty"));
    document.addLayer(std::move(empty));
    add(QStringLiteral("one"), QRectF(200, 100, 60, 30));
    core3test::LogCapture log;
    const Result<FileWrapper> folder = document.fileWrapperOfType(GX3Document::folderType);
    ASSERT_TRUE(folder);
    // The skipped layer uses up no number, so the next one starts at 0. The export as a whole
    // still succeeds, and the log says what was left out.
    EXPECT_EQ(namesOf(*folder), QStringList{QStringLiteral("one-0.png")});
    EXPECT_TRUE(log.messages().join('\n').contains(QStringLiteral("has no extent")));
}

TEST_F(GX3DocumentFolderExportTest, DepthMapModeWritesTwoJpegsAndAReadme)
{
    add(QStringLiteral("one"), QRectF(200, 100, 60, 30));
    // The folder type stays the same. This flag alone switches from one file per group or layer to
    // the fixed set of files below.
    document.setExportDepthMapMode(true);
    const Result<FileWrapper> folder = document.fileWrapperOfType(GX3Document::folderType);
    ASSERT_TRUE(folder);
    EXPECT_EQ(namesOf(*folder), (QStringList{QStringLiteral("Readme.txt"), QStringLiteral("export.jpg"),
                                             QStringLiteral("export_depth.jpg")}));
    for (const char* name : {"export.jpg", "export_depth.jpg"}) {
        const QImage image = QImage::fromData(contentsOf(*folder, QString::fromLatin1(name)), "JPEG");
        EXPECT_EQ(image.size(), QSize(1080, 600)) << name;
    }
    EXPECT_FALSE(contentsOf(*folder, QStringLiteral("Readme.txt")).isEmpty());
}

TEST_F(GX3DocumentFolderExportTest, TheDepthMapIsBlackWhereNoLayerLies)
{
    // The picture takes the export background (white with transparency
    // off); its depth map is black there, whatever the background.
    add(QStringLiteral("one"), QRectF(200, 100, 60, 30));
    // As the Export command leaves the document for a folder.
    document.setExportDocumentType(GX3Document::folderType);
    document.setExportDepthMapMode(true);
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        GXPreferencesController::setExportTransparentBackground(transparent);
        const Result<FileWrapper> folder = document.fileWrapperOfType(GX3Document::folderType);
        ASSERT_TRUE(folder);
        const QImage depth = QImage::fromData(contentsOf(*folder, QStringLiteral("export_depth.jpg")), "JPEG");
        ASSERT_EQ(depth.size(), QSize(1080, 600));
        // The layer covers pixels 400 to 520 across, well away from these points. JPEG is lossy,
        // so the limits leave 8 levels of room: at most 8 for black here, at least 247 for white
        // below.
        for (const QPoint corner : {QPoint(5, 5), QPoint(1074, 594), QPoint(20, 580)})
            EXPECT_LE(qGray(depth.pixel(corner)), 8) << corner.x() << "," << corner.y();
        if (!transparent) {
            const QImage design = QImage::fromData(contentsOf(*folder, QStringLiteral("export.jpg")), "JPEG");
            EXPECT_GE(qGray(design.pixel(5, 5)), 247);
        }
        // Checked within the loop, so the second pass is known to start from a layer in its usual
        // drawing mode.
        EXPECT_EQ(document.layerAtIndex(0)->drawingMode(), GX3LayerExport::kDrawingModeWhole);
    }
}

TEST(GX3DocumentFolderExportNames, TitlesBecomeFileNames)
{
    // Longer than the 255 characters that the expected name allows. The ending "-7.png" takes 6,
    // which leaves 249 for the title. The title is cut and the number kept, so two long titles
    // with the same beginning still get different names.
    const QString longTitle(300, QLatin1Char('x'));
    const struct
    {
        QString title;
        qint64 number;
        bool glow;
        QString name;
    } cases[] = {
        {QStringLiteral("a/b"), 3, false, QStringLiteral("a-b-3.png")},
        {QString(), 0, false, QStringLiteral("Layer-0.png")},
        {QStringLiteral("tab\there"), 1, true, QStringLiteral("tab-here-1-glow.png")},
        {longTitle, 7, false, QString(255 - 6, QLatin1Char('x')) + QStringLiteral("-7.png")},
    };
    // A slash or a tab becomes a dash, and an empty title becomes "Layer". The glow mark comes
    // after the number and before the extension.
    for (const auto& c : cases)
        EXPECT_EQ(GX3Document::folderExportFileName(c.title, c.number, c.glow, QStringLiteral("png")), c.name)
            << c.title.left(20).toStdString();
}
