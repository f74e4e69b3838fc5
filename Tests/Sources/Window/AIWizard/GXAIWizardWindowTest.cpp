// The AI wizard window without the application: the output size rule, the
// private copy and its snapshot, the history of results (pairs of pictures,
// seed, source picture, tooltips, delete with undo), errors, and closing while
// a request runs, against a recording service.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/Controls/GXAIProgressView.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Controls/GXTemplatesCollectionView.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/AIWizard/GXAIWizardAnnotationPanel.h"
#include "Sources/Window/AIWizard/GXAIWizardLayout.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Records what the wizard asks of the service and answers when told.
struct WizardTestService
{
    QList<QVariantMap> requests;
    QStringList cancelled;
    QStringList closed;
    GXAIWizardService::AnswerCallback result;
    GXAIWizardService::AnswerCallback error;
    QString reason;
    QString nextIdentifier = QStringLiteral("request-1");

    GXAIWizardService service()
    {
        GXAIWizardService s;
        s.serveData = [this](const QVariantMap& request, GXAIWizardService::AnswerCallback onResult,
                             GXAIWizardService::AnswerCallback onError) {
            requests << request;
            result = std::move(onResult);
            error = std::move(onError);
            return nextIdentifier;
        };
        s.cancel = [this](const QString& id) { cancelled << id; };
        s.closeTaskForRequestID = [this](const QString& id) { closed << id; };
        s.unavailableReason = [this] { return reason; };
        s.prepareRequest = [](GX3Document& copy, GX3Layer*, const QVariantMap& parameters) {
            QVariantMap request = parameters;
            request.insert(QStringLiteral("width"), copy.size().width());
            return request;
        };
        return s;
    }
};

class GXAIWizardWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults)); }
    void TearDown() override { GXWorkspace::setLocations({}); }

    static std::unique_ptr<GX3Document> wizardTestDocument(const QSizeF& size)
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(size);
        document->addLayer(core3test::rectangleLayer(QRectF(10, 10, size.width() / 2, size.height() / 2)));
        return document;
    }

    static QImage wizardTestPicture(int width, int height, QColor color = QColor(20, 200, 40, 128))
    {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(color);
        return picture;
    }

    static void settle() { QTest::qWait(20); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// The output size follows the design's proportions and the stored size
// type; the menu offers the square and the additional sizes.
TEST_F(GXAIWizardWindowTest, OutputSizeRule)
{
    struct Case
    {
        const char* name;
        QSizeF design;
        int sizeType;
        QSize output;
        QStringList additional;
        int tag;
    };
    const QString wide2048 = QStringLiteral("2048 x 1024");
    const QString tall2048 = QStringLiteral("1024 x 2048");
    const Case cases[] = {
        {"540 x 300", {540, 300}, 0, {2048, 1024}, {wide2048}, 2},
        {"540 x 300 square chosen", {540, 300}, 1, {1024, 1024}, {wide2048}, 1},
        {"1000 x 700", {1000, 700}, 0, {1536, 1024}, {QStringLiteral("1536 x 1024")}, 2},
        {"700 x 1000", {700, 1000}, 0, {1024, 1536}, {QStringLiteral("1024 x 1536")}, 2},
        {"square", {500, 500}, 0, {1024, 1024}, {wide2048, tall2048}, 1},
        {"square, type 3", {500, 500}, 3, {1024, 2048}, {wide2048, tall2048}, 3},
        {"r = 1.25 is near square", {1250, 1000}, 0, {1024, 1024}, {wide2048, tall2048}, 1},
        {"r = 0.8 is near square", {800, 1000}, 2, {2048, 1024}, {wide2048, tall2048}, 2},
        {"r = 1.75 is wide with 2048", {1750, 1000}, 0, {2048, 1024}, {wide2048}, 2},
        {"r = 0.6 is tall with 2048", {600, 1000}, 0, {1024, 2048}, {tall2048}, 2},
        {"wide keeping type 3", {1000, 700}, 3, {1536, 1024}, {QStringLiteral("1536 x 1024")}, 2},
        // An unknown type: the square size, and the menu picks the one
        // additional item.
        {"wide, unknown type", {1000, 700}, 7, {1024, 1024}, {QStringLiteral("1536 x 1024")}, 2},
    };
    for (const Case& c : cases) {
        const GXAIWizardWindow::OutputSizeChoice choice = GXAIWizardWindow::outputSizeChoice(c.design, c.sizeType);
        EXPECT_EQ(choice.size, c.output) << c.name;
        EXPECT_EQ(choice.additionalTitles, c.additional) << c.name;
        EXPECT_EQ(choice.selectedTag, c.tag) << c.name;
    }
}

// Opening works on a private copy resized to the output size, leaves the
// user's design alone and shows the placeholder over white.
TEST_F(GXAIWizardWindowTest, OpensOnAPrivateCopyAtTheOutputSize)
{
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(540, 300));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    WizardTestService service;
    wizard.setService(service.service());
    ASSERT_EQ(wizard.showDialog(document.get(), nullptr), 1);
    settle();

    ASSERT_NE(wizard.privateCopy(), nullptr);
    EXPECT_NE(wizard.privateCopy(), document.get());
    EXPECT_EQ(wizard.privateCopy()->size(), QSizeF(2048, 1024));
    EXPECT_EQ(wizard.privateCopy()->layerPointers().size(), 1);
    EXPECT_EQ(document->size(), QSizeF(540, 300));
    EXPECT_EQ(wizard.sizeType(), 2);
    EXPECT_EQ(wizard.sizePopUp()->count(), 2);
    EXPECT_EQ(wizard.sizePopUp()->currentText(), QStringLiteral("2048 x 1024"));
    EXPECT_EQ(wizard.documentPreviewImage().size(), QSize(2048, 1024));
    // White where the design leaves the page empty.
    EXPECT_EQ(wizard.documentPreviewImage().pixelColor(2040, 10), QColor(Qt::white));
    // The placeholder: the white picture under the veil, with its label.
    EXPECT_EQ(wizard.imageView()->image().size(), QSize(2048, 1024));
    EXPECT_TRUE(wizard.imageView()->tintColor().isValid());
    EXPECT_TRUE(wizard.imageView()->hasLabelImage());
    EXPECT_EQ(GXWorkspace::userDefaults().stringForKey(GXAIWizardWindow::RecentAIWindowNibName),
              GXAIWizardWindow::AIWizardWindow);
    EXPECT_TRUE(wizard.generateButtonControl()->isEnabled());

    // The master layout outside the in-house mode is refused.
    GXAIWizardWindow master(GXAIWizardWindow::AIWizardMasterWindow);
    EXPECT_EQ(master.showDialog(document.get(), nullptr), -1000);
    EXPECT_FALSE(master.isVisible());
}

// Without a token Generate is off and its tool tip says why.
TEST_F(GXAIWizardWindowTest, GenerateIsOffWithoutTheService)
{
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(500, 500));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    WizardTestService service;
    service.reason = QStringLiteral("No AI service token is set.");
    wizard.setService(service.service());
    wizard.showDialog(document.get(), nullptr);
    EXPECT_FALSE(wizard.generateButtonControl()->isEnabled());
    EXPECT_EQ(wizard.generateButtonControl()->toolTip(), service.reason);
    wizard.setService({});
    EXPECT_FALSE(wizard.generateButtonControl()->isEnabled());
    EXPECT_FALSE(wizard.generateButtonControl()->toolTip().isEmpty());
}

// A result of n pictures adds one item of 2n pictures (the opaque copy, then
// the picture), thumbnails 54 high, PNG data, the seed from the log and the
// snapshot at its kept size; the document is edited.
TEST_F(GXAIWizardWindowTest, GenerateAddsAResultPairPerPicture)
{
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(540, 300));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    WizardTestService service;
    wizard.setService(service.service());
    wizard.showDialog(document.get(), nullptr);
    wizard.promptView()->setPlainText(QStringLiteral("a red fox"));

    struct Case
    {
        int pictures;
        QString log;
        QString seed;
    };
    const Case cases[] = {
        {1, QStringLiteral("start\nUsing seed: 1234567\ndone"), QStringLiteral("1234567")},
        {4, QStringLiteral("no seed here"), QString()},
    };
    qsizetype expectedItems = 0;
    for (const Case& c : cases) {
        wizard.generateButton();
        ASSERT_TRUE(wizard.isRequestInProgress());
        ASSERT_EQ(document->aiGeneratedHistoryArray().size(), expectedItems + 1);
        EXPECT_TRUE(document->aiGeneratedHistoryArray().last().contains(GXAIWizardWindow::kInProgress));
        EXPECT_EQ(service.requests.last().value(QStringLiteral("prompt")).toString(), QStringLiteral("a red fox"));
        EXPECT_EQ(service.requests.last().value(QStringLiteral("width")).toDouble(), 2048);

        QVariantList images;
        for (int i = 0; i < c.pictures; ++i)
            images << wizardTestPicture(300, 150);
        service.result({{QStringLiteral("images"), images}, {QStringLiteral("log"), c.log}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isProgress(); }, 2000));
        ++expectedItems;
        ASSERT_EQ(document->aiGeneratedHistoryArray().size(), expectedItems);
        const QVariantMap item = document->aiGeneratedHistoryArray().last();
        // The entry keeps the files; the pictures come decoded from the
        // document.
        ASSERT_EQ(GX3Document::aiHistoryResultCount(item), 2 * c.pictures);
        EXPECT_EQ(item.value(GXAIWizardWindow::kThumbnails).toList().size(), 2 * c.pictures);
        EXPECT_EQ(item.value(GX3Document::key_imagesData).toList().size(), 2 * c.pictures);
        EXPECT_EQ(item.value(GX3Document::key_imageIndex).toInt(), 0);
        EXPECT_FALSE(item.contains(GX3Document::key_images));
        EXPECT_EQ(document->aiHistoryResult(item, 0).pixelColor(5, 5).alpha(), 255);
        EXPECT_EQ(document->aiHistoryResult(item, 1).pixelColor(5, 5).alpha(), 128);
        EXPECT_EQ(item.value(GXAIWizardWindow::kThumbnails).toList().at(0).value<QImage>().size(), QSize(108, 54));
        EXPECT_EQ(item.value(GX3Document::key_params).toMap().value(QStringLiteral("seed")).toString(), c.seed);
        EXPECT_EQ(item.value(GX3Document::key_srcImage).value<QImage>().size(), QSize(332, 166));
        EXPECT_EQ(wizard.historyIndex(), expectedItems - 1);
    }
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->aiProperties()->hasChanges());
}

TEST_F(GXAIWizardWindowTest, SourcePictureSizes)
{
    EXPECT_EQ(GXAIWizardWindow::sourceImageSize(QSizeF(1024, 1024)), QSizeF(166, 166));
    EXPECT_EQ(GXAIWizardWindow::sourceImageSize(QSizeF(2048, 1024)), QSizeF(332, 166));
    const QSizeF tall = GXAIWizardWindow::sourceImageSize(QSizeF(1024, 1536));
    EXPECT_NEAR(tall.width(), 110.67, 0.01);
    EXPECT_EQ(tall.height(), 166);
    EXPECT_EQ(GXAIWizardWindow::seedFromLog(QStringLiteral("x Using seed: 42 y")), QStringLiteral("42"));
    EXPECT_EQ(GXAIWizardWindow::seedFromLog(QStringLiteral("Using seed: none")), QString());
}

// Stepping wraps at both ends; the tooltips name where the buttons lead;
// deleting is undone and redone in the wizard.
TEST_F(GXAIWizardWindowTest, HistoryNavigationDeleteUndoRedo)
{
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(500, 500));
    for (int i = 0; i < 3; ++i) {
        document->aiGeneratedHistoryArray().append(
            {{GX3Document::key_params, QVariantMap{{QStringLiteral("prompt"), QString::number(i)}}},
             {GX3Document::key_images, QVariantList{wizardTestPicture(64, 64), wizardTestPicture(64, 64)}},
             {GX3Document::key_imageIndex, 0}});
    }
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    settle();
    // Opening shows the last entry; thumbnails were made.
    EXPECT_EQ(wizard.historyIndex(), 2);
    EXPECT_TRUE(document->aiGeneratedHistoryArray().first().contains(GXAIWizardWindow::kThumbnails));
    EXPECT_EQ(wizard.historyStrip()->numberOfItemsInSection(0), 3);

    wizard.navigateHistoryButton(200);
    EXPECT_EQ(wizard.historyIndex(), 0);
    EXPECT_EQ(wizard.nextButtonToolTip(), QStringLiteral("1 / 3"));
    EXPECT_EQ(wizard.previousButtonToolTip(), QStringLiteral("2 / 3"));
    wizard.navigateHistoryButton(100);
    EXPECT_EQ(wizard.historyIndex(), 2);

    // Delete down to nothing, then undo and redo.
    std::unique_ptr<GX3Document> single = wizardTestDocument(QSizeF(500, 500));
    single->aiGeneratedHistoryArray().append(document->aiGeneratedHistoryArray().first());
    GXAIWizardWindow other(GXAIWizardWindow::AIWizardWindow);
    other.showDialog(single.get(), nullptr);
    settle();
    EXPECT_EQ(other.historyIndex(), 0);
    other.clearHistoryButton();
    EXPECT_TRUE(single->aiGeneratedHistoryArray().isEmpty());
    EXPECT_EQ(other.historyIndex(), -1);
    EXPECT_TRUE(other.validateCommand("undo:"));
    EXPECT_FALSE(other.validateCommand("saveDocumentTo:"));
    other.undo();
    ASSERT_EQ(single->aiGeneratedHistoryArray().size(), 1);
    EXPECT_EQ(other.historyIndex(), 0);
    other.redo();
    EXPECT_TRUE(single->aiGeneratedHistoryArray().isEmpty());
    EXPECT_EQ(other.historyIndex(), -1);
}

// An error shows its code and detail in the annotation panel and ends the
// progress; the placeholder goes.
TEST_F(GXAIWizardWindowTest, ErrorsShowCodeAndDetail)
{
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(500, 500));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    WizardTestService service;
    wizard.setService(service.service());
    wizard.showDialog(document.get(), nullptr);
    wizard.promptView()->setPlainText(QStringLiteral("a boat"));
    wizard.generateButton();
    ASSERT_TRUE(wizard.isRequestInProgress());
    service.error({{QStringLiteral("code"), QStringLiteral("500")}, {QStringLiteral("detail"), QStringLiteral("The model is down.")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.aiAnnotationPanel()->isVisible(); }, 2000));
    EXPECT_EQ(wizard.aiAnnotationPanel()->text(), QStringLiteral("Error: 500\n\nThe model is down."));
    EXPECT_FALSE(wizard.isProgress());
    EXPECT_TRUE(document->aiGeneratedHistoryArray().isEmpty());
    EXPECT_EQ(wizard.historyIndex(), -1);

    // Neither code nor detail: nothing shown.
    wizard.aiAnnotationPerformCloseButton();
    EXPECT_FALSE(wizard.aiAnnotationPanel()->isVisible());
    wizard.handleError({});
    EXPECT_FALSE(wizard.aiAnnotationPanel()->isVisible());

    // Empty prompt: the note, and nothing sent.
    const qsizetype sent = service.requests.size();
    wizard.promptView()->setPlainText(QString());
    wizard.generateButton();
    EXPECT_EQ(service.requests.size(), sent);
    ASSERT_TRUE(wizard.aiAnnotationPanel()->isVisible());
    EXPECT_TRUE(wizard.aiAnnotationPanel()->text().startsWith(QStringLiteral("Prompt Missing\n\n")));
}

// Closing the wizard alone during a request asks first; "Close" ends the
// request and closes the wizard only; answers arriving later are not heard;
// undo brings no placeholder back.
TEST_F(GXAIWizardWindowTest, ClosingDuringARequestAsksAndDropsTheRequest)
{
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(500, 500));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    WizardTestService service;
    wizard.setService(service.service());
    wizard.showDialog(document.get(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    wizard.promptView()->setPlainText(QStringLiteral("a tree"));
    wizard.generateButton();
    ASSERT_TRUE(wizard.isRequestInProgress());

    // "Cancel" keeps everything.
    EXPECT_FALSE(wizard.close());
    ASSERT_TRUE(wizard.aiAnnotationPanel()->isVisible());
    EXPECT_EQ(wizard.aiAnnotationPanel()->text(),
              QStringLiteral("Generation Process\n\nClosing the AI Wizard will terminate AI generation process."));
    QAbstractButton* cancel = wizard.aiAnnotationPanel()->proceedButton();
    ASSERT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    QTest::qWait(20);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(wizard.isRequestInProgress());

    // "Close" ends the request and closes the wizard; the document stays.
    EXPECT_FALSE(wizard.close());
    ASSERT_TRUE(wizard.aiAnnotationPanel()->isVisible());
    QAbstractButton* closing = wizard.aiAnnotationPanel()->helpButton();
    ASSERT_EQ(closing->text(), QStringLiteral("Close"));
    closing->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isVisible(); }, 2000));
    EXPECT_EQ(service.closed, QStringList{QStringLiteral("request-1")});
    EXPECT_FALSE(wizard.isRequestInProgress());
    EXPECT_TRUE(document->aiGeneratedHistoryArray().isEmpty());

    // A late answer is dropped.
    service.result({{QStringLiteral("images"), QVariantList{wizardTestPicture(10, 10)}}});
    QTest::qWait(20);
    EXPECT_TRUE(document->aiGeneratedHistoryArray().isEmpty());
    // Undo never brings back the ended request's placeholder.
    while (wizard.undoManager()->canUndo())
        wizard.undo();
    for (const QVariantMap& item : document->aiGeneratedHistoryArray())
        EXPECT_FALSE(item.contains(GXAIWizardWindow::kInProgress));
}

// Cancel asks the service and keeps the local task until the service's
// answer, which ends the request through the error path.
TEST_F(GXAIWizardWindowTest, CancelWaitsForTheServiceAnswer)
{
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(500, 500));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    WizardTestService service;
    wizard.setService(service.service());
    wizard.showDialog(document.get(), nullptr);
    wizard.promptView()->setPlainText(QStringLiteral("a cat"));
    wizard.generateButton();
    wizard.generateButton();
    EXPECT_EQ(service.cancelled, QStringList{QStringLiteral("request-1")});
    EXPECT_TRUE(wizard.isProgress());
    EXPECT_FALSE(wizard.isRequestInProgress());
    service.error({{QStringLiteral("code"), QStringLiteral("201")}, {QStringLiteral("detail"), QStringLiteral("Cancelled")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isProgress(); }, 2000));
    EXPECT_TRUE(document->aiGeneratedHistoryArray().isEmpty());
}

// Zoom In stops at level 3, Zoom Out at fit mode; a window large enough to
// show the picture at its size goes back to fit mode.
TEST_F(GXAIWizardWindowTest, ZoomCommandsAndResizeBackToFit)
{
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(500, 500));
    document->aiGeneratedHistoryArray().append(
        {{GX3Document::key_params, QVariantMap()},
         {GX3Document::key_images, QVariantList{wizardTestPicture(300, 200)}},
         {GX3Document::key_imageIndex, 0}});
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    settle();
    EXPECT_TRUE(wizard.validateCommand("zoomIn:"));
    EXPECT_FALSE(wizard.validateCommand("zoomOut:"));
    EXPECT_TRUE(wizard.validateCommand("saveDocumentTo:"));
    for (int i = 0; i < 4; ++i)
        wizard.zoomIn();
    EXPECT_EQ(wizard.imageView()->scaleLevel(), 3);
    EXPECT_FALSE(wizard.validateCommand("zoomIn:"));
    EXPECT_TRUE(wizard.validateCommand("zoomOut:"));
    wizard.zoomOut();
    EXPECT_EQ(wizard.imageView()->scaleLevel(), 2);
    // The picture (300 × 200) fits at its size in the result view.
    wizard.resize(1200, 900);
    settle();
    EXPECT_TRUE(wizard.imageView()->scaleToFit());
    EXPECT_FALSE(wizard.validateCommand("zoomOut:"));
}

// The floating controls sit where the layout's rectangle functions put them
// for the picture's fit rectangle, again after a resize; an empty history
// hides them all, an entry with a single picture hides the cut-mask button.
TEST_F(GXAIWizardWindowTest, FloatingControlsFollowThePicture)
{
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(500, 500));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    settle();
    const QStringList names{QStringLiteral("infoButton"),   QStringLiteral("zoomOutButton"),
                            QStringLiteral("zoomButton"),   QStringLiteral("clearHistoryButton"),
                            QStringLiteral("saveButton"),   QStringLiteral("cutMaskButton")};
    QWidget* container = wizard.previewContainer();
    const auto control = [container](const QString& name) { return container->findChild<QWidget*>(name); };
    for (const QString& name : names) {
        ASSERT_NE(control(name), nullptr) << name.toStdString();
        EXPECT_FALSE(control(name)->isVisibleTo(&wizard)) << name.toStdString();
    }
    EXPECT_FALSE(wizard.docSizeTextField()->isVisibleTo(&wizard));
    EXPECT_TRUE(wizard.imageView()->controlSubviews().isEmpty());

    struct Case
    {
        int pictures;
        bool cutMaskShown;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        QVariantList pictures;
        for (int i = 0; i < c.pictures; ++i)
            pictures << wizardTestPicture(600, 400);
        document->aiGeneratedHistoryArray() = {{{GX3Document::key_params, QVariantMap()},
                                                {GX3Document::key_images, pictures},
                                                {GX3Document::key_imageIndex, 0}}};
        wizard.setHistoryIndex(-1);
        wizard.setHistoryIndex(0);
        settle();
        EXPECT_EQ(control(QStringLiteral("cutMaskButton"))->isVisibleTo(&wizard), c.cutMaskShown);
        EXPECT_TRUE(control(QStringLiteral("infoButton"))->isVisibleTo(&wizard));
        EXPECT_EQ(wizard.imageView()->controlSubviews().size(), 6);
    }

    for (const QSize windowSize : {QSize(1000, 720), QSize(1300, 900)}) {
        wizard.resize(windowSize);
        settle();
        const QRectF fit = wizard.imageView()->fitRect().translated(QPointF(wizard.imageView()->pos()));
        const QRectF picture = wizard.controlsPictureRect();
        const double height = container->height();
        // The layout's rectangle is the fit rectangle, y up, from the controls' origin.
        EXPECT_EQ(FlippedCoordinates::toPainter(picture.translated(GXAIWizardWindow::kControlsOriginX,
                                                                   GXAIWizardWindow::kControlsOriginY),
                                                height),
                  fit);
        GXAIWizardLayout::ControlSizes sizes;
        sizes.info = QSizeF(control(names[0])->size());
        sizes.zoomOut = QSizeF(control(names[1])->size());
        sizes.zoom = QSizeF(control(names[2])->size());
        sizes.clear = QSizeF(control(names[3])->size());
        sizes.save = QSizeF(control(names[4])->size());
        sizes.cutMask = QSizeF(control(names[5])->size());
        sizes.status = QSizeF(wizard.docSizeTextField()->size());
        const GXAIWizardLayout::ControlFrames frames =
            GXAIWizardLayout::normalWindowFrames(picture, sizes, wizard.imageView()->devicePixelRatioF());
        const QRectF expected[] = {frames.info, frames.zoomOut, frames.zoom, frames.clear, frames.save, frames.cutMask};
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(control(names[i])->geometry(), FlippedCoordinates::toPainter(expected[i], height).toRect())
                << names[i].toStdString();
        EXPECT_EQ(wizard.docSizeTextField()->geometry(), FlippedCoordinates::toPainter(frames.status, height).toRect());
        // Clear sits right of save, save right of the cut-mask button.
        EXPECT_LT(control(names[5])->geometry().right(), control(names[4])->geometry().left());
        EXPECT_LT(control(names[4])->geometry().right(), control(names[3])->geometry().left());
    }
}

// During a request the picture shows as a dark silhouette under the
// progress movie, centred on the picture; the status line speaks once the
// clock has passed a second, and only while the running entry is shown.
TEST_F(GXAIWizardWindowTest, ProgressDisplayDuringARequest)
{
    // The movie is decoded once per process, on its first start: decoded
    // first here, so that the decoding's time passes before the clock runs.
    GXAIProgressView::progressMovie();
    std::unique_ptr<GX3Document> document = wizardTestDocument(QSizeF(500, 500));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    WizardTestService service;
    wizard.setService(service.service());
    wizard.showDialog(document.get(), nullptr);
    wizard.resize(1000, 720);
    wizard.promptView()->setPlainText(QStringLiteral("a lighthouse"));
    wizard.generateButton();
    settle();
    ASSERT_TRUE(wizard.isProgress());
    EXPECT_TRUE(wizard.isProgressTimerRunning());
    EXPECT_EQ(wizard.generateButtonControl()->text(), QStringLiteral("Cancel"));
    GXAIProgressView* progress = wizard.progressView();
    ASSERT_TRUE(progress->isVisibleTo(&wizard));
    EXPECT_EQ(wizard.imageView()->tintColor(), QColor(0x1A, 0x1A, 0x1A));
    const QRectF square = GXAIWizardLayout::progressFrame(wizard.controlsPictureRect(), wizard.imageView()->fitRect(), false);
    EXPECT_EQ(progress->geometry(),
              FlippedCoordinates::toPainter(square, wizard.previewContainer()->height()).toRect());
    EXPECT_LE(progress->width(), 325);
    EXPECT_EQ(progress->width(), progress->height());
    // The controls of the running entry are off.
    EXPECT_FALSE(wizard.previewContainer()->findChild<QWidget*>(QStringLiteral("infoButton"))->isEnabled());

    const QString before = wizard.docSizeTextField()->text();
    for (int i = 0; i < 19; ++i)
        wizard.generateProgressAnimationTimer();
    EXPECT_EQ(wizard.docSizeTextField()->text(), before);
    wizard.generateProgressAnimationTimer();
    EXPECT_EQ(wizard.docSizeTextField()->text(), QStringLiteral("AI is currently generating your image."));
    for (int i = 0; i < 20 * 60; ++i)
        wizard.generateProgressAnimationTimer();
    EXPECT_EQ(wizard.docSizeTextField()->text(), QStringLiteral("Putting the final touches. Thanks for your patience!"));
    EXPECT_TRUE(wizard.historyStripItemAtIndex(0)->multiImageView()->isLoading());

    service.result({{QStringLiteral("images"), QVariantList{wizardTestPicture(400, 400)}}, {QStringLiteral("log"), QString()}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isProgress(); }, 2000));
    settle();
    EXPECT_FALSE(wizard.isProgressTimerRunning());
    EXPECT_FALSE(progress->isVisibleTo(&wizard));
    EXPECT_FALSE(progress->isPlaying());
    EXPECT_EQ(wizard.progressClock().ticks(), 0);
    EXPECT_EQ(wizard.generateButtonControl()->text(), QStringLiteral("Generate"));
    EXPECT_EQ(wizard.docSizeTextField()->text(), QStringLiteral("400 x 400 px"));
}
