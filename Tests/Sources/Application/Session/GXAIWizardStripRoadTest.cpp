// The AI wizard's history strip, Copy and Save through the running
// application, offscreen: a design with two results opens in its window,
// the window's AI button opens the wizard, Generate adds a running entry to
// the strip, a click on a thumbnail shows that result, Ctrl+C puts it on the
// clipboard and Ctrl+S saves the document.
#include "Sources/Application/GXApplication.h"

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Controls/GXTemplatesCollectionView.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/AIWizardRoadSupport.h"
#include "Tests/Support/AIWizardTestSupport.h"

#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

class GXAIWizardStripRoadTest : public AIWizardRoadTest
{
protected:
    static QImage stripRoadPicture(QColor color)
    {
        QImage picture(200, 100, QImage::Format_ARGB32);
        picture.fill(color);
        return picture;
    }
};

} // namespace

TEST_F(GXAIWizardStripRoadTest, StripCopyAndSaveInTheRunningApplication)
{
    aiwizardtest::AnsweringService service(QStringLiteral("strip"));
    GXAIWizardWindow::setDefaultService(service.service());
    const QImage red = stripRoadPicture(QColor(200, 40, 40));
    const QImage blue = stripRoadPicture(QColor(40, 40, 200));
    const auto withTwoResults = [&](GX3Document& design) {
        for (const QImage& picture : {red, blue}) {
            design.aiGeneratedHistoryArray() << QVariantMap{
                {GX3Document::key_params, QVariantMap{{QStringLiteral("prompt"), QStringLiteral("a sign")}}},
                {GX3Document::key_images, QVariantList{picture}},
                {GX3Document::key_imageIndex, 0}};
        }
        // The AI data is written with a parameter set that was changed.
        design.aiProperties(1)->makeChanges();
    };
    const QString path =
        saveAIRoadDesign(QStringLiteral("Strip.gyx4"), QSizeF(540, 300), QRectF(20, 20, 200, 120), withTwoResults);
    ASSERT_FALSE(path.isEmpty());

    GXApplication::Session session;
    session.launch({{}, {}});
    GXWindowController* window = open(session.ui(), path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_EQ(document->aiGeneratedHistoryArray().size(), 2);
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard));
    GXTemplatesCollectionView* strip = wizard->historyStrip();
    EXPECT_EQ(strip->numberOfItemsInSection(0), 2);

    // Generate: a third, running entry whose spinner turns with the tick.
    wizard->promptView()->setPlainText(QStringLiteral("a neon sign"));
    wizard->generateButtonControl()->click();
    ASSERT_EQ(service.served, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->numberOfItemsInSection(0) == 3; }, 2000));
    const auto item = [strip](int index) {
        return qobject_cast<GXTemplateCollectionViewItem*>(strip->itemAtIndexPath(GXIndexPath{0, index}));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(2) && item(2)->multiImageView()->loadingPercentage() > 0; }, 3000));
    EXPECT_TRUE(item(2)->multiImageView()->spinnerAnimation());
    EXPECT_EQ(item(2)->size(), QSize(54, 54));
    EXPECT_EQ(item(0)->size(), QSize(108, 54));

    // A click on the first thumbnail shows the red result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(0) && item(0)->isVisible(); }, 2000));
    QTest::mouseClick(item(0)->multiImageView(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(wizard->historyIndex(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->imageView()->image().convertToFormat(QImage::Format_ARGB32) == red; }, 2000));

    // Ctrl+C in the wizard puts it on the clipboard. The shortcut belongs to
    // the active window: the wizard is made active first, as a person's click
    // would make it.
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard));
    wizard->imageView()->setFocus();
    QTest::keyClick(wizard->imageView(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    QImage copied;
    ASSERT_TRUE(copied.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
    EXPECT_EQ(copied.convertToFormat(QImage::Format_ARGB32), red);

    // The picture's context menu offers Copy and the export.
    auto* menu = wizard->findChild<QMenu*>(QStringLiteral("imageViewMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Copy to Clipboard"), QStringLiteral("Export to File...")}));

    // Ctrl+S saves the user's document, changed meanwhile, through its window.
    document->updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document->isDocumentEdited());
    QTest::keyClick(wizard->imageView(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->isDocumentEdited(); }, 5000));

    service.result({{QStringLiteral("images"), QVariantList{stripRoadPicture(QColor(40, 200, 40))}},
                    {QStringLiteral("log"), QString()}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->isProgress(); }, 5000));
    EXPECT_TRUE(session.ui().controller().saveDocument(document));
    wizard->close();
    window->close();
    QTest::qWait(50);
}
