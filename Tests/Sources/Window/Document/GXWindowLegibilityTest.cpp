// What a person reads in a document window: every caption of the inspector
// and of the empty selection fits its control, the inspector's switches,
// flips and effect list are labelled, and the toolbar's controls stand
// apart down to a small window.
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/Document/WindowAdditions.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture with a real window on screen, since captions and frames can only be measured once the
// widgets are laid out and visible. A test adds a text layer through the menu, brings the window
// into a size or state, and passes part of it to cutTexts(), which lists the captions that do not
// fit.
class GXWindowLegibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The filters, the named value transformers and the workspace locations are set up before
        // the window is created, so that they are there for whatever it builds.
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
        document = std::make_unique<GX3Document>();
        document->setWritesPreviews(false);
        document->setSize(QSizeF(500, 300));
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        window->resize(1200, 800);
        window->show();
        // Measurements before this point could use sizes from before the first layout. A failed
        // assertion in SetUp also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window goes first because it was given a raw pointer to the document. The locations
        // are cleared last, when nothing here uses them any more.
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    // A 2D text layer from the add-layer menu, selected.
    void addTextLayer()
    {
        for (QAction* item : window->addLayerMenu()->actions())
            if (GXWorkspaceWidgets::actionOf(item) == "add2DLayer") {
                // Sent by hand because the menu is never opened, so the row is refreshed before it
                // is triggered, just as it would be for a user.
                QMetaObject::invokeMethod(window->addLayerMenu(), "aboutToShow");
                item->trigger();
            }
        // Lets pending events, such as layout requests, be handled before a test measures
        // anything.
        QCoreApplication::processEvents();
    }

    // The shown captions under `root` that do not fit their control: a line
    // wider than the control, or wrapped lines taller than it.
    static QStringList cutTexts(QWidget* root)
    {
        QStringList cut;
        for (QWidget* widget : WindowAdditions::allSubviews(root)) {
            // Hidden widgets may hold stale sizes and nobody reads them, so they are passed over.
            // A caller has to show a section before checking it.
            if (!widget->isVisible() || widget->width() <= 0)
                continue;
            const QFontMetrics metrics = widget->fontMetrics();
            if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
                const QRect room = label->contentsRect();
                // Wrapped text must fit in height, and its first word must fit in width too,
                // because wrapping at spaces cannot shorten a single word. Text without wrapping
                // has to fit on one line within the label's contents.
                const bool fits = label->wordWrap()
                                      ? label->heightForWidth(label->width()) <= label->height()
                                            && metrics.horizontalAdvance(label->text().section(QLatin1Char(' '), 0, 0))
                                                   <= room.width()
                                      : metrics.horizontalAdvance(label->text()) <= room.width();
                if (!fits)
                    cut << label->text();
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty()) {
                if (metrics.horizontalAdvance(button->text()) > button->width())
                    cut << button->text();
            }
        }
        // An empty list means that everything shown fits. Otherwise the failure message names the
        // captions that were cut.
        return cut;
    }

    // Members are destroyed in reverse order, so the folder outlasts the settings, the document
    // and the window.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

} // namespace

TEST_F(GXWindowLegibilityTest, EmptySelectionTextIsWhole)
{
    // A window opened on a design selects its text layer before it shows, as
    // at launch; a small window then lets the layer go, and the inspector
    // fades to the empty selection.
    addTextLayer();
    // Only the second window should be on show. It uses the same document but is destroyed at the
    // end of the test body, before TearDown releases that document.
    window->hide();
    GXWindowController opened;
    opened.setDocument(document.get());
    ASSERT_EQ(opened.editView()->selectedLayersCount(), 1);
    opened.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened));
    for (const QSize& size : {QSize(700, 500), QSize(1200, 800)}) {
        SCOPED_TRACE(size.width());
        opened.selectedLayersController()->setSelectionIndexes(IndexSet{0});
        // Waits out the fade with 200 ms to spare. The duration is in seconds: 0.25 would give a
        // wait of 450 ms.
        QTest::qWait(int(GXEnvironment::defaultAnimationDuration() * 1000.0) + 200);
        // Resized while the layer is still selected, so the empty selection has to take up the new
        // size when it appears.
        opened.resize(size);
        QCoreApplication::processEvents();
        opened.selectedLayersController()->setSelectionIndexes(IndexSet());
        QTest::qWait(int(GXEnvironment::defaultAnimationDuration() * 1000.0) + 200);
        ASSERT_EQ(opened.editView()->selectedLayersCount(), 0);
        QWidget* empty = opened.emptySelectionView();
        ASSERT_NE(empty, nullptr);
        ASSERT_TRUE(empty->isVisible());
        // Without a label to measure, the check for cut captions would pass for nothing.
        ASSERT_FALSE(empty->findChildren<QLabel*>().isEmpty());
        // The view must fill the whole right panel at the new size, not keep the one it had
        // earlier.
        EXPECT_EQ(empty->geometry(), opened.rightPanelView()->rect());
        EXPECT_EQ(cutTexts(empty), QStringList());
    }
}

TEST_F(GXWindowLegibilityTest, InspectorCaptionsAreWholeAndItsControlsLabelled)
{
    addTextLayer();
    // The inspector's sections are only worth measuring with a layer selected, so this has to hold
    // first.
    ASSERT_EQ(window->editView()->selectedLayersCount(), 1);
    GXStyleController* style = window->styleController();
    GXComboView* accordion = window->findChild<GXComboView*>();
    ASSERT_NE(accordion, nullptr);
    // Each section opened in turn shows its captions whole.
    for (int section = 0; section < accordion->collectionViewCount(); ++section) {
        SCOPED_TRACE(section);
        // cutTexts() skips what is hidden, so a section has to be the open one for its captions to
        // be measured at all.
        accordion->setVisibleViewIndex(quint64(section), false);
        QCoreApplication::processEvents();
        EXPECT_EQ(cutTexts(window->rightPanelView()), QStringList());
    }
    // The stroke switch has a caption that names it; the flips and the
    // effect list say what they are.
    auto* strokeTitle = qobject_cast<QLabel*>(style->strokeSwitch()->parentWidget()->findChild<QLabel*>(
        QStringLiteral("strokeTitle")));
    ASSERT_NE(strokeTitle, nullptr);
    // The buddy link ties the caption to its switch, so the text belongs to that control and does
    // not merely stand near it.
    EXPECT_EQ(strokeTitle->buddy(), style->strokeSwitch());
    EXPECT_FALSE(strokeTitle->text().isEmpty());
    EXPECT_FALSE(style->strokeSwitch()->accessibleName().isEmpty());
    EXPECT_FALSE(style->flipXButton()->text().isEmpty());
    EXPECT_FALSE(style->flipYButton()->text().isEmpty());
    // Two filled captions are not enough: the flips must also be told apart by their text.
    EXPECT_NE(style->flipXButton()->text(), style->flipYButton()->text());
    EXPECT_FALSE(style->effectsDistortionTableView()->accessibleName().isEmpty());
}

TEST_F(GXWindowLegibilityTest, ToolbarControlsStandApartInASmallWindow)
{
    addTextLayer();
    for (const QSize& size : {QSize(1200, 800), QSize(900, 600), QSize(700, 500)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // The resize has to reach the toolbar's layout before the frames are read.
        QCoreApplication::processEvents();
        QWidget* toolbar = window->toolbarView();
        QList<QPair<QWidget*, QRect>> shown;
        for (QWidget* widget : WindowAdditions::allSubviews(toolbar)) {
            // The controls, not the rows that hold them.
            if (widget == toolbar || !widget->isVisible() || widget->layout())
                continue;
            // Positions are converted to the toolbar's coordinates, as controls in different rows
            // would otherwise be measured from different origins.
            shown.append({widget, QRect(widget->mapTo(toolbar, QPoint(0, 0)), widget->size())});
        }
        // Guards the loops below, which would pass without comparing anything if the toolbar
        // showed nothing.
        ASSERT_GT(shown.size(), 5);
        for (const auto& [widget, frame] : shown)
            EXPECT_TRUE(toolbar->rect().contains(frame)) << widget->metaObject()->className();
        // Starting `j` after `i` compares each pair once and never a control with itself.
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j) {
                // A control inside another one overlaps it by nature, so only unrelated controls
                // are compared.
                if (shown[i].first->isAncestorOf(shown[j].first) || shown[j].first->isAncestorOf(shown[i].first))
                    continue;
                // Controls may touch but not overlap: frames covering x = 0 to 9 and 10 to 19 do
                // not intersect.
                EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                    << shown[i].first->metaObject()->className() << " " << shown[i].first->toolTip().toStdString()
                    << " and " << shown[j].first->metaObject()->className() << " "
                    << shown[j].first->toolTip().toStdString();
            }
        EXPECT_EQ(cutTexts(toolbar), QStringList());
    }
}
