// The AI service client as the running application hands it out: its
// settings from the environment, one store for every document, and a
// generation request of an opened design answered by the service's stand-in.

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplication.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Tests/Support/AIWizardRoadSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

// The stand-in's settings leave the environment after each test.
class GXAIServiceSessionTest : public AIWizardRoadTest
{
};

} // namespace

TEST_F(GXAIServiceSessionTest, AnOpenedDesignIsGeneratedThroughTheApplicationsClient)
{
    fakeaiservice::FakeAIService service(QStringLiteral("session-token"));
    ASSERT_NO_FATAL_FAILURE(useFakeAIService(service, "session-token"));

    const QString path = saveAIRoadDesign(QStringLiteral("Generate.gyx4"), QSizeF(300, 200), QRectF(20, 20, 100, 80));
    ASSERT_FALSE(path.isEmpty());

    GXApplication::Session session;
    session.launch({{path}, {}});
    GXApplicationUI& ui = session.ui();
    QDeadlineTimer deadline(60000);
    // Files open from the event loop, so it has to be pumped. If the deadline passes first, the
    // loop just ends and the null check on the document reports the failure.
    while (ui.isOpeningFiles() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auto* document = qobject_cast<GX3Document*>(ui.controller().documentForURL(path));
    ASSERT_NE(document, nullptr);
    GXAIStore* store = document->aiStore();
    ASSERT_EQ(store, ui.aiStore()) << "one client for the application";
    EXPECT_TRUE(store->hasAccessToken());
    store->setPollInterval(20);

    GXAIPropertyStorage* parameters = document->aiProperties();
    parameters->setValueForKeyPath(QStringLiteral("aiPrompt"), QStringLiteral("molten gold"));
    const QVariantMap request =
        document->prepareLayerForAIRequest(document->layerAtIndex(0), parameters->serializeUsingSeed(QString()));
    QVariantMap answer;
    int calls = 0;
    // Both callbacks record into the same two variables, so an answer through either one ends the
    // wait below, and an answer through both would count as 2.
    const QString id = store->serveData(
        request, document, [&](const QVariantMap& d) { answer = d, ++calls; },
        [&](const QVariantMap& d) { answer = d, ++calls; });
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(webfonttest::waitFor([&] { return calls > 0; }, 20000));
    EXPECT_EQ(calls, 1);
    const QVariantList images = answer.value(QStringLiteral("images")).toList();
    // A failed request has no images: the missing value converts to an empty list, the size is 0,
    // and the answer's detail text is printed.
    ASSERT_EQ(images.size(), 1) << answer.value(QStringLiteral("detail")).toString().toStdString();
    // The image has the size of the whole design, 300 by 200, not that of the 100 by 80 rectangle.
    EXPECT_EQ(images.first().value<QImage>().size(), QSize(300, 200));
    EXPECT_TRUE(answer.value(QStringLiteral("log")).toString().startsWith(QStringLiteral("Using seed: ")));
    for (const auto& sent : service.requests())
        EXPECT_TRUE(sent.refusal.isEmpty()) << sent.path.toStdString() << ": " << sent.refusal.toStdString();
    EXPECT_EQ(service.requestsTo(QStringLiteral("/result")).size(), 2);
}
