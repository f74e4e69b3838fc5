// The AI wizard's history pictures through the running application: a
// design with a dozen results opens without decoding any of them; the wizard
// decodes the result it shows, and however many are shown in turn, only a
// few stay decoded.
#include "Sources/Core3/AI/GXAIHistoryPictures.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Tests/Support/AIWizardRoadSupport.h"

namespace {

class GXAIWizardHistoryPicturesRoadTest : public AIWizardRoadTest
{
protected:
    static QColor historyResultColor(int index) { return QColor(QColor::fromHsv(index * 29 % 360, 200, 220).rgb()); }
};

} // namespace

TEST_F(GXAIWizardHistoryPicturesRoadTest, ResultsAreDecodedWhenShownAndFewAreKept)
{
    constexpr int results = 12;
    const QString path = saveAIRoadDesign(QStringLiteral("History.gyx4"), QSizeF(540, 300), QRectF(20, 20, 200, 120),
                                          [](GX3Document& design) {
                                              for (int i = 0; i < results; ++i) {
                                                  QImage picture(900, 600, QImage::Format_ARGB32);
                                                  picture.fill(historyResultColor(i));
                                                  design.aiGeneratedHistoryArray() << QVariantMap{
                                                      {GX3Document::key_params,
                                                       QVariantMap{{QStringLiteral("prompt"), QStringLiteral("a sign")}}},
                                                      {GX3Document::key_images, QVariantList{picture}},
                                                      {GX3Document::key_imageIndex, 0}};
                                              }
                                              design.aiProperties(1)->makeChanges();
                                          });
    ASSERT_FALSE(path.isEmpty());

    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_EQ(document->aiGeneratedHistoryArray().size(), results);
    // The entries hold the files; nothing was decoded to open the design.
    for (const QVariantMap& entry : document->aiGeneratedHistoryArray()) {
        EXPECT_FALSE(entry.contains(GX3Document::key_images));
        EXPECT_EQ(GX3Document::aiHistoryResultCount(entry), 1);
    }
    GXAIHistoryPictures& pictures = document->aiHistoryPictures();
    EXPECT_EQ(pictures.decodeCount(), 0u);

    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    // The newest result shows: it alone was decoded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->imageView()->image().isNull(); }, 5000));
    EXPECT_EQ(pictures.decodeCount(), 1u);
    EXPECT_EQ(wizard->imageView()->image().pixelColor(10, 10), historyResultColor(results - 1));

    // Each result in turn: the one shown is decoded, the oldest let go.
    for (int i = 0; i < results; ++i) {
        wizard->setHistoryIndex(i);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return wizard->imageView()->image().pixelColor(10, 10) == historyResultColor(i); }, 5000))
            << "result " << i;
        EXPECT_LE(pictures.decodedCount(), GXAIHistoryPictures::kMaxDecodedPictures);
    }
    // Each once, and the newest again: shown first, it was let go since.
    EXPECT_EQ(pictures.decodeCount(), quint64(results + 1));
    EXPECT_LE(pictures.decodedBytes(), GXAIHistoryPictures::kMaxDecodedBytes);

    // Saved again, the results go back as the files they came as.
    ASSERT_TRUE(document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::Save));
    GX3Document reopened;
    ASSERT_TRUE(reopened.openURL(path));
    ASSERT_EQ(reopened.aiGeneratedHistoryArray().size(), results);
    EXPECT_EQ(reopened.aiHistoryResult(reopened.aiGeneratedHistoryArray().at(3), 0).pixelColor(5, 5),
              historyResultColor(3));
}
