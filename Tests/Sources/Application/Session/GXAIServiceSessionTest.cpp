// The AI service client as the running application hands it out: its
// settings from the environment, one store for every document, and a
// generation request of an opened design answered by the service's stand-in.

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplication.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/GX3Document.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/FakeAIService.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSaveFile>

#include <gtest/gtest.h>

namespace {

class GXAIServiceSessionTest : public WindowRoadTest
{
protected:
    void TearDown() override
    {
        for (const char* name : {"GLYPHEX_AI_SERVICE_URL", "GLYPHEX_AI_ACCESS_TOKEN", "GLYPHEX_AI_TRUSTED_CERTIFICATES"})
            qunsetenv(name);
        WindowRoadTest::TearDown();
    }
};

} // namespace

TEST_F(GXAIServiceSessionTest, AnOpenedDesignIsGeneratedThroughTheApplicationsClient)
{
    fakeaiservice::FakeAIService service(QStringLiteral("session-token"));
    ASSERT_TRUE(service.listen());
    const QString certificate = folder.filePath(QStringLiteral("service.pem"));
    QSaveFile pem(certificate);
    ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
    pem.write(service.certificatePem());
    ASSERT_TRUE(pem.commit());
    qputenv("GLYPHEX_AI_SERVICE_URL", service.baseURL().toUtf8());
    qputenv("GLYPHEX_AI_ACCESS_TOKEN", "session-token");
    qputenv("GLYPHEX_AI_TRUSTED_CERTIFICATES", certificate.toUtf8());

    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(300, 200));
    design.addLayer(core3test::rectangleLayer(QRectF(20, 20, 100, 80)));
    const QString path = save(design, QStringLiteral("Generate.gyx4"));
    ASSERT_FALSE(path.isEmpty());

    GXApplication::Session session;
    session.launch({{path}, {}});
    GXApplicationUI& ui = session.ui();
    QDeadlineTimer deadline(60000);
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
    const QString id = store->serveData(
        request, document, [&](const QVariantMap& d) { answer = d, ++calls; },
        [&](const QVariantMap& d) { answer = d, ++calls; });
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(webfonttest::waitFor([&] { return calls > 0; }, 20000));
    EXPECT_EQ(calls, 1);
    const QVariantList images = answer.value(QStringLiteral("images")).toList();
    ASSERT_EQ(images.size(), 1) << answer.value(QStringLiteral("detail")).toString().toStdString();
    EXPECT_EQ(images.first().value<QImage>().size(), QSize(300, 200));
    EXPECT_TRUE(answer.value(QStringLiteral("log")).toString().startsWith(QStringLiteral("Using seed: ")));
    for (const auto& sent : service.requests())
        EXPECT_TRUE(sent.refusal.isEmpty()) << sent.path.toStdString() << ": " << sent.refusal.toStdString();
    EXPECT_EQ(service.requestsTo(QStringLiteral("/result")).size(), 2);
}
