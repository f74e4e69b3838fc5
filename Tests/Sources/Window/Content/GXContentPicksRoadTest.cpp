// Content picks in a document window opened through the application: the
// text inspector announces its text as a saved source element, the pictures
// page titles its clip-art folders from the icons' table, and the texture
// page shows a dropped picture in its file catalogue, where a click makes it
// the texture.
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/GXFlatButton.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/SwitcherMatrix.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXSourceElement.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Content/GXFinderSourceController.h"
#include "Sources/Window/Content/GXPictCatalog.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Sources/Window/Textures/GXTextureBrowserView.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Each test saves a one-layer design to disk, opens it in a window through the application, drives
// the real widgets there, and ends with closeUnsaved().
class GXContentPicksRoadTest : public WindowRoadTest
{
protected:
    // Saves a 400 × 300 design holding just this layer, opens the file and selects the layer. The
    // result is null when saving gives no path or opening gives no window, so callers assert on it
    // before use. The design is a local, gone on return: read the edited layer from
    // window->document().
    GXWindowController* openDesign(GXApplicationUI& ui, std::shared_ptr<GX3Layer> layer, const QString& name)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(400, 300));
        design.addLayer(std::move(layer));
        const QString path = save(design, name);
        GXWindowController* window = path.isEmpty() ? nullptr : open(ui, path);
        // The design has one layer, so index 0 selects it; the tests expect their edits to land on
        // that layer.
        if (window)
            window->editView()->setSelectedLayerIndexes(IndexSet{0});
        return window;
    }
    // The change count is cleared before close(), so the document no longer counts as edited when
    // the window goes; the test's edits are dropped.
    static void closeUnsaved(GXWindowController* window)
    {
        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
    }
};

// Translates one clip-art folder's name differently in the icons' table and
// in the main table.
class ContentPicksTitles : public QTranslator
{
public:
    // The null string at the end means "no translation here": Qt then tries other installed
    // translators and finally shows the source text, so other strings stay as they are.
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        (void)disambiguation;
        (void)n;
        const QLatin1String text(source);
        // Both tables get an answer, but different ones, so the title shown tells which table was
        // asked: "Light Effects" for the icons' table, "Lights (main)" for another.
        if (text == QLatin1String("Light_effects"))
            return QLatin1String(context) == QLatin1String(StringAdditions::iconsTable) ? QStringLiteral("Light Effects")
                                                                                         : QStringLiteral("Lights (main)");
        // Answered for the icons' table alone; a lookup elsewhere keeps "Custom Folder..." and
        // fails the test's last check.
        if (text == QLatin1String("Custom Folder...") && QLatin1String(context) == QLatin1String(StringAdditions::iconsTable))
            return QStringLiteral("Your Folder...");
        return QString();
    }
    // A QTranslator with no file loaded reports itself empty, and installTranslator() then returns
    // false and sends no language change. This one answers from code, so it must say it is not
    // empty.
    bool isEmpty() const override { return false; }
};

} // namespace

// Typed text reaches the window as the text element's saved dictionary,
// which rebuilds the element: a "Text" element of the typed words.
TEST_F(GXContentPicksRoadTest, TheTextInspectorAnnouncesASavedTextElement)
{
    GXApplicationUI ui;
    std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, QSizeF(400, 300));
    GXWindowController* window = openDesign(ui, layer, QStringLiteral("Text.gyx4"));
    ASSERT_NE(window, nullptr);
    GXTextInspectorController* inspector = window->textInspector();
    ASSERT_NE(inspector, nullptr);
    QVariantMap announced;
    QObject observer;
    // Only posts sent by this inspector are heard. Each post overwrites the dictionary, so after
    // two keystrokes the last announcement is the one checked.
    NotificationCenter::defaultCenter().addObserver(GXWindowController::GXSourceElementDidChanged, inspector, &observer,
                                                    [&](const Notification& notification) {
                                                        announced = notification.userInfo.value(QStringLiteral("sourceElement")).toMap();
                                                    });
    // With everything selected, the first key replaces the text already there; otherwise "Ok"
    // would join it.
    inspector->textView()->selectAll();
    QTest::keyClicks(inspector->textView(), QStringLiteral("Ok"));
    settle();
    // The handler holds a reference to a local, so it is removed before the test ends, but after
    // settle(), so that a late post still counts.
    NotificationCenter::defaultCenter().removeObservers(&observer);
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced, GXSourceElement::elementWithAttributedString(inspector->attributedString()).saveData());
    const Result<GXSourceElement> element = GXSourceElement::initWithDataDict(announced);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->header(), GXSourceElement::headerText);
    EXPECT_EQ(element->object().value<AttributedString>().string(), QStringLiteral("Ok"));
    // The notification alone is not enough: the layer in the window's document must hold the new
    // text too.
    auto* document = qobject_cast<GX3Document*>(window->document());
    EXPECT_EQ(qobject_cast<GX3TextDataSource*>(document->layerAtIndex(0)->dataSource())->text().string(),
              QStringLiteral("Ok"));
    closeUnsaved(window);
}

// The pictures page's clip-art folders and its "Custom Folder..." take their
// titles from the icons' table, not the main one.
TEST_F(GXContentPicksRoadTest, ClipArtFoldersAreTitledFromTheIconsTable)
{
    // Installed before the application and window exist, so titles looked up while the widgets are
    // being built pass through it as well.
    ContentPicksTitles titles;
    QCoreApplication::installTranslator(&titles);
    GXApplicationUI ui;
    GXWindowController* window =
        openDesign(ui, core3test::rectangleLayer(QRectF(50, 50, 100, 80)), QStringLiteral("Pictures.gyx4"));
    ASSERT_NE(window, nullptr);
    window->contentSourceController()->selectTabViewItemAtIndex(1);
    auto* finder = qobject_cast<GXFinderSourceController*>(window->contentSourceController()->finderSourceController());
    ASSERT_NE(finder, nullptr);
    QStringList shown;
    for (int i = 0; i < finder->categoryPopUp()->count(); ++i)
        shown << finder->categoryPopUp()->itemText(i);
    // The titles are already copied into the list, so the translator can go before the checks.
    QCoreApplication::removeTranslator(&titles);
    EXPECT_TRUE(shown.contains(QStringLiteral("Light Effects"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Lights (main)")));
    EXPECT_EQ(shown.last(), QStringLiteral("Your Folder..."));
    closeUnsaved(window);
}

// A picture file dropped on the texture page shows alone in the page's file
// catalogue, under its folder; a click on it makes it the layer's texture.
TEST_F(GXContentPicksRoadTest, ADroppedPictureShowsInTheFileCatalogueAndAClickUsesIt)
{
    GXApplicationUI ui;
    GXWindowController* window =
        openDesign(ui, core3test::rectangleLayer(QRectF(50, 50, 200, 150)), QStringLiteral("Texture.gyx4"));
    ASSERT_NE(window, nullptr);
    // The fill section's texture page, as a click on its switch shows it.
    window->setVisibleSectionIndex(int(window->shownSectionIdentifiers().indexOf(QStringLiteral("FILL"))));
    settle();
    QTest::mouseClick(window->styleController()->fillTypeSwitcherMatrix()->cellAt(1), Qt::LeftButton);
    settle();
    GXTextureBrowserView* page = window->styleController()->textureBrowserView();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    GXPictCatalog* catalogue = page->filesCatalogMatrix();
    ASSERT_NE(catalogue, nullptr);
    // Asks whether the catalogue is hidden within the page; the same question after the drop must
    // give the opposite answer.
    EXPECT_FALSE(catalogue->isVisibleTo(page));

    const QString pictures = folder.filePath(QStringLiteral("Pictures"));
    QDir().mkpath(pictures);
    const QString file = pictures + QStringLiteral("/Bricks.png");
    QImage bricks(48, 32, QImage::Format_RGB32);
    bricks.fill(QColor(180, 60, 40));
    ASSERT_TRUE(bricks.save(file));
    // Both drag events keep only a pointer to this data, so it has to outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    // The drag comes in, then drops.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so acceptance can be read on the next line. The drop makes
    // sense only if the page took the drag.
    QApplication::sendEvent(page, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);
    settle();
    ASSERT_EQ(catalogue->imagesCount(), 1) << page->pathLabel()->text().toStdString();
    ASSERT_TRUE(catalogue->isVisibleTo(page));
    EXPECT_EQ(catalogue->cellPath(0), file);
    // The hint is the file name without its extension; a missing hint becomes an empty string and
    // fails.
    EXPECT_EQ(catalogue->cellHint(0).value_or(QString()), QStringLiteral("Bricks"));
    EXPECT_TRUE(page->pathLabel()->text().endsWith(QStringLiteral("Pictures")));

    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3StyleUnit2D* style = document->layerAtIndex(0)->styleUnit2D();
    // Taken before the click, so the later comparison shows that the click itself changed the
    // reference.
    const QString before = style->textureUnit()->dataRef();
    // visualRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the catalogue.
    const QRect cell = catalogue->visualRect(catalogue->model()->index(0, 0));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(catalogue->viewport(), Qt::LeftButton, {}, cell.center());
    settle();
    EXPECT_EQ(style->fillType(), 1);
    EXPECT_NE(style->textureUnit()->dataRef(), before);
    // Only the first six characters are compared, so a stored name such as "Bricks-2.png" would
    // pass as well as "Bricks.png".
    EXPECT_EQ(QFileInfo(style->textureUnit()->dataRef()).completeBaseName().left(6), QStringLiteral("Bricks"));
    closeUnsaved(window);
}
