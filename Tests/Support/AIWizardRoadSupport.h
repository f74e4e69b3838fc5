#pragma once

// What the AI wizard's roads through a document window share: the
// application's client pointed at the service's stand-in, a saved design of
// one rectangle, and the wizard the window's AI button opens. The fixture
// leaves neither the stand-in's settings in the environment nor a wizard
// service of a test behind.

#include "Sources/Controls/GXIconButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/FakeAIService.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QByteArray>
#include <QSaveFile>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

class AIWizardRoadTest : public WindowRoadTest
{
protected:
    void TearDown() override
    {
        for (const char* name : {"GLYPHEX_AI_SERVICE_URL", "GLYPHEX_AI_ACCESS_TOKEN", "GLYPHEX_AI_TRUSTED_CERTIFICATES"})
            qunsetenv(name);
        GXAIWizardWindow::setDefaultService({});
        WindowRoadTest::TearDown();
    }

    // Starts the stand-in and hands it to the application's client through
    // the environment: its address, `token` and its certificate, written
    // into the folder as `certificateName`. The stand-in must have been made
    // with `token`.
    void useFakeAIService(fakeaiservice::FakeAIService& service, const QByteArray& token,
                          const QString& certificateName = QStringLiteral("service.pem"))
    {
        ASSERT_TRUE(service.listen());
        const QString certificate = folder.filePath(certificateName);
        QSaveFile pem(certificate);
        ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
        pem.write(service.certificatePem());
        ASSERT_TRUE(pem.commit());
        qputenv("GLYPHEX_AI_SERVICE_URL", service.baseURL().toUtf8());
        qputenv("GLYPHEX_AI_ACCESS_TOKEN", token);
        qputenv("GLYPHEX_AI_TRUSTED_CERTIFICATES", certificate.toUtf8());
    }

    // A design of `size` with one rectangle layer, without previews, changed
    // by `prepare` and saved as `name` in the folder; empty when it could
    // not be written.
    QString saveAIRoadDesign(const QString& name, const QSizeF& size = QSizeF(540, 300),
                             const QRectF& rectangle = QRectF(20, 20, 200, 120),
                             const std::function<void(GX3Document&)>& prepare = {})
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(size);
        design.addLayer(core3test::rectangleLayer(rectangle));
        if (prepare)
            prepare(design);
        return save(design, name);
    }

    // The wizard the window's AI button opened, shown; null when the button
    // is off or no wizard was shown.
    static GXAIWizardWindow* openAIWizard(GXWindowController* window)
    {
        if (!window->toolbarAiButton()->isEnabled())
            return nullptr;
        window->toolbarAiButton()->click();
        auto* wizard = dynamic_cast<GXAIWizardWindow*>(window->aiWizardWindowController());
        if (wizard && !QTest::qWaitForWindowExposed(wizard))
            return nullptr;
        return wizard;
    }
};
