// The design gallery over the content library the application ships, with
// no cloud storage configured: what a first run shows and finds.

#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Gallery/GXGallerySectionData.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Window/Gallery/GXGalleryNavigationSearch.h"
#include "Sources/Controls/GXTemplatesCollectionView.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The id under which the library's one shipped set is looked up, both in the gallery's sections
// and in the manager.
const QString kShippedStarterSet = QStringLiteral("com.morvanelabs.Glyphex4.set.Starter");

// The fixture holds no manager, so each test makes its own after SetUp() has set the locations,
// and no search or listing is carried from one test to the next.
class GXGalleryShippedSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared bundle is enough here because these tests only read the library. The folder
        // and the defaults still belong to each test.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Shared));
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        // Undoes SetUp(), so that later tests in the same process find Qt's default again.
        QApplication::setQuitOnLastWindowClosed(true);
        GXWorkspace::setLocations({});
    }

    // The titles the grid shows for the designs of the shipped set.
    static QStringList shownDesignTitles(GXTemplatesBrowserController& gallery, const GXTemplatesManager& manager)
    {
        QStringList titles;
        // A section is a map with the set's "id" and its "items", which are maps with an "id" of
        // their own. The title is not taken from the section but asked of the manager by design
        // and set.
        for (const QVariantMap& section : gallery.sectionData().currTemplates())
            if (section.value(QStringLiteral("id")).toString() == kShippedStarterSet)
                for (const QVariant& item : section.value(QStringLiteral("items")).toList())
                    titles << manager.titleByDesignId(item.toMap().value(QStringLiteral("id")).toString(),
                                                                kShippedStarterSet);
        return titles;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

TEST_F(GXGalleryShippedSetTest, WithoutStorageTheShippedSetShowsAloneAndNothingSpins)
{
    GXTemplatesManager manager;
    // The precondition of the test: if storage were configured, cloud sets could join the shipped
    // one and the counts below would mean nothing.
    ASSERT_FALSE(manager.canListStorageSets());
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    EXPECT_EQ(gallery.visibleContainerItem(), "COLLECTION");
    // The section data, the sidebar and the grid are counted separately, because a set could be
    // present in one and absent from another.
    const QList<QVariantMap> sections = gallery.sectionData().currTemplates();
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].value(QStringLiteral("id")).toString(), kShippedStarterSet);
    ASSERT_EQ(gallery.sectionData().sidebarEntries().size(), 1);
    EXPECT_EQ(gallery.sectionData().sidebarEntries()[0].title, QStringLiteral("Starter Designs"));
    EXPECT_EQ(gallery.collectionView()->numberOfSections(), 1);
}

TEST_F(GXGalleryShippedSetTest, EveryShownTitleFindsItsSetInTheSidebarSearch)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    // Read before the first search, so that narrowing the gallery does not change the list the
    // loop runs over.
    const QStringList titles = shownDesignTitles(gallery, manager);
    ASSERT_FALSE(titles.isEmpty());
    for (const QString& title : titles) {
        // Each title is typed as shown, in lower case and in upper case, so a search that heeds
        // case fails on at least one of them.
        for (const QString& typed : {title, title.toLower(), title.toUpper()}) {
            // The manager's matching is checked on its own before the gallery's, so a failure
            // tells whether the match or its display is wrong.
            EXPECT_TRUE(manager.isSetRelevantToString(kShippedStarterSet, typed)) << typed.toStdString();
            // Each edit replaces the text before it, so the search needs no clearing between
            // titles.
            gallery.navigationSearchEdited(gallery.navigationSearchRow(), typed);
            EXPECT_EQ(gallery.visibleContainerItem(), "COLLECTION") << typed.toStdString();
            EXPECT_EQ(gallery.sectionData().currTemplates().size(), 1) << typed.toStdString();
        }
    }
    // A word that names nothing finds nothing.
    gallery.navigationSearchEdited(gallery.navigationSearchRow(), QStringLiteral("zebra"));
    // The gallery changes to its empty container instead of showing a grid without sections.
    EXPECT_EQ(gallery.visibleContainerItem(), "EMPTY");
}

// As a person does it: a click on the sidebar's search row, then typing.
TEST_F(GXGalleryShippedSetTest, ClickingTheSearchRowAndTypingATitleFindsItsSet)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.resize(1200, 800);
    gallery.show();
    // Key events need a focused field in an active window, so this test waits for activation where
    // the others wait only for exposure.
    gallery.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gallery));
    GXNavigationSearchRow* row = gallery.navigationSearchRow();
    ASSERT_NE(row, nullptr);
    // Through the window, as the window system delivers a click.
    const QPoint at = row->field()->mapTo(&gallery, row->field()->rect().center());
    // Sent to the window and not to the field, the click has to find its target by position.
    // Anything lying over the field would take it and the test would fail.
    QTest::mouseClick(gallery.windowHandle(), Qt::LeftButton, {}, at);
    // The row is asked for again on every poll and for the typing below, so nothing depends on the
    // click having kept the same row object.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery.navigationSearchRow() && gallery.navigationSearchRow()->field()->hasFocus(); }, 3000));
    QTest::keyClicks(gallery.navigationSearchRow()->field(), QStringLiteral("sunrise"));
    // The typed text must have arrived in the section data, which shows that the field is
    // connected to the search and does not merely display the letters.
    EXPECT_EQ(gallery.sectionData().sidebarSearchString(), QStringLiteral("sunrise"));
    EXPECT_EQ(gallery.visibleContainerItem(), "COLLECTION");
    EXPECT_EQ(gallery.sectionData().currTemplates().size(), 1);
}

// The shipped designs show what the program does, and their previews are
// drawn on the gallery's own background (not black where a design is
// transparent).
TEST_F(GXGalleryShippedSetTest, TheShippedDesignsShowTheProgramOnTheGallerysBackground)
{
    GXTemplatesManager manager;
    // Called so that the manager lists its sets; the result is not needed. No gallery exists in
    // this test that would ask for them.
    manager.theSetIDs();
    const QStringList designs = manager.itemsForSetID(kShippedStarterSet);
    ASSERT_GE(designs.size(), 5);
    const QColor ground = ColorAdditions::contentPanelBackgroundColor();
    QSet<QString> shown;
    for (const QString& design : designs) {
        SCOPED_TRACE(design.toStdString());
        const QString path = manager.pathToDesign(design, kShippedStarterSet);
        ASSERT_FALSE(path.isEmpty());
        for (const char* name : {"Preview", "Thumbnail"}) {
            const QImage preview(GXWorkspace::previewNamed(QLatin1String(name), path));
            ASSERT_FALSE(preview.isNull()) << name;
            // One pixel in from the upper left and the lower right corner, places where the
            // shipped designs are expected to leave the background open.
            for (const QPoint corner : {QPoint(1, 1), QPoint(preview.width() - 2, preview.height() - 2)}) {
                const QColor seen = preview.pixelColor(corner);
                // The differences of the three channels are added up. A colour off by 8 in each
                // gives 24 and passes, while one channel off by 25 fails, so slight changes from
                // storing the picture are allowed.
                EXPECT_LE(std::abs(seen.red() - ground.red()) + std::abs(seen.green() - ground.green())
                              + std::abs(seen.blue() - ground.blue()),
                          24)
                    << name;
            }
        }
        GX3Document opened;
        // The design is opened where it lies in the shared bundle, so it must not write previews
        // there.
        opened.setWritesPreviews(false);
        ASSERT_TRUE(opened.openURL(path).isOk());
        for (const auto& layer : opened.layers()) {
            // A 3D layer counts once as such and is then left, because the checks below are about
            // 2D style.
            if (layer->is3D()) {
                shown.insert(QStringLiteral("3D"));
                continue;
            }
            GX3StyleUnit2D* style = layer->styleUnit2D();
            if (style->gradientUnit()->isGradient())
                shown.insert(QStringLiteral("gradient"));
            if (style->strokeUnit()->isStroke())
                shown.insert(QStringLiteral("stroke"));
            if (style->shadowUnit()->isShadow())
                shown.insert(QStringLiteral("shadow"));
            if (style->glowUnit()->isGlow())
                shown.insert(QStringLiteral("glow"));
            // A layer may have no transform unit, and one whose type is none does not count as an
            // envelope.
            if (layer->transformUnit2D() && layer->transformUnit2D()->transformType() != GX3TransformUnit2D::kNoTransform)
                shown.insert(QStringLiteral("envelope"));
        }
    }
    // Only these six words are ever inserted, so equality means that every one of them was found
    // in at least one design. Replacing a shipped design can fail here if it was the only one with
    // its feature.
    EXPECT_EQ(shown, (QSet<QString>{"3D", "gradient", "stroke", "shadow", "glow", "envelope"}));
}
