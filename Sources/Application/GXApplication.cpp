#include "Sources/Application/GXApplication.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/MemoryRelease.h"
#include "Platform/Text/FontManager.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Application/GXEnglishNames.h"
#include "Sources/Application/GXInstanceServer.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/FoundationArchiveCoders.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Sources/SVG/GXSVGImageRep.h"
#include "Sources/Window/Fonts/GXFontAccessoryController.h"
#include "Sources/Window/Fonts/GXFontPanel.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QLoggingCategory>
#include <QUrl>

#include <memory>

Q_LOGGING_CATEGORY(lcApplication, "glyphex.application")

namespace {

// The engine's renderer as the document controller hands it out. The engine
// draws in a hidden window of its own and views read its pictures back, so
// the render view is only remembered by the controller.
class EngineRenderer3D final : public GX3Renderer3DInterface
{
public:
    void setRenderView(QWidget*) override {}
    void awakeFromNib() override { m_engine.awakeFromNib(); }
    GX3Renderer3D& engine() { return m_engine; }

private:
    GX3Renderer3D m_engine;
};

} // namespace

namespace GXApplication {

void installFontClasses()
{
    FontManager::setFontPanelFactory([]() -> FontPanel* { return new GXFontPanel; });
    FontManager::setFontManagerFactory([]() -> FontManager* { return new GXFontManager; });
    GXFontAccessoryController::installAccessoryControllerFactory();
}

LaunchArguments launchArguments(const QStringList& arguments)
{
    LaunchArguments launch;
    for (const QString& argument : documentArguments(arguments, &launch.urls))
        launch.files.append(argument);
    return launch;
}

QStringList documentArguments(const QStringList& arguments, QList<QUrl>* urls)
{
    // Qt's own options that take a value in the next argument.
    static const QStringList optionsWithValue = {
        QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-style"), QStringLiteral("-stylesheet"), QStringLiteral("-display"),
        QStringLiteral("-geometry"), QStringLiteral("-qwindowgeometry"), QStringLiteral("-title"),
        QStringLiteral("-qwindowtitle"), QStringLiteral("-qwindowicon"), QStringLiteral("-session"),
        QStringLiteral("-name"), QStringLiteral("-plugin"), QStringLiteral("-qmljsdebugger"),
    };
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            if (optionsWithValue.contains(argument))
                ++i;
            continue;
        }
        // The desktop hands over URLs (%U): files as file URLs, and the
        // application's own scheme.
        if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument);
            if (url.isLocalFile())
                files.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
            continue;
        }
        if (argument.startsWith(QLatin1String("glyphex:"))) {
            if (urls)
                urls->append(QUrl(argument));
            continue;
        }
        if (argument.contains(QLatin1String("://"))) {
            qCInfo(lcApplication) << "Link ignored:" << argument;
            continue;
        }
        files.append(QFileInfo(argument).absoluteFilePath());
    }
    return files;
}

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Glyphex"));
    QApplication::setOrganizationName(QStringLiteral("Glyphex"));
    QApplication::setApplicationVersion(QStringLiteral(GLYPHEX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("glyphex"));
    // The names looked up by key (undo steps, inspector properties) read
    // in English.
    GXEnglishNames englishNames;
    QCoreApplication::installTranslator(&englishNames);

    const QString iconPath = ApplicationFolders::resourcePath(QStringLiteral("Icons/glyphex.png"));
    if (!iconPath.isEmpty())
        QApplication::setWindowIcon(QIcon(iconPath));
    else
        qCWarning(lcApplication) << "application icon not found";

    // One instance per user: a launch while the instance lives hands its
    // files and links to it and ends, or says why it cannot; it never
    // becomes a second instance.
    const LaunchArguments launch = launchArguments(QApplication::arguments());
    GXInstanceServer server;
    QString claimError;
    switch (server.claim(&claimError)) {
    case GXInstanceServer::Claim::Instance:
        break;
    case GXInstanceServer::Claim::AnotherInstance: {
        const GXInstanceServer::HandOver handOver =
            GXInstanceServer::handOverToRunningInstance(launch.files, launch.urls);
        if (handOver.delivered) {
            qCInfo(lcApplication) << "Handed over to the running instance";
            return 0;
        }
        const QString message = GXInstanceServer::handOverFailureMessage(handOver);
        qCCritical(lcApplication).noquote() << message;
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::warning(nullptr, QApplication::applicationDisplayName(), message);
        return 1;
    }
    case GXInstanceServer::Claim::Unavailable:
        qCWarning(lcApplication).noquote() << "No instance socket:" << claimError;
        break;
    }

    Session session;
    GXApplicationUI& ui = session.ui();
    GX3DocumentController& controller = ui.controller();
    QObject::connect(&server, &GXInstanceServer::openRequested, &ui, &GXApplicationUI::openFilesAndURLs);
    QObject::connect(&server, &GXInstanceServer::editRequested, &ui,
                     [&controller](GXLiveLink* link, const QByteArray& document) {
                         (void)controller.openLinkedDocument(link, document);
                     });
    QObject::connect(&server, &GXInstanceServer::linkClosed, &ui,
                     [&controller](GXLiveLink* link) { controller.linkClosed(link); });
    session.launch(launch);
    return QApplication::exec();
}

// ---- Session ---------------------------------------------------------------------

struct Session::Parts
{
    // Made on the first request, not at launch; it outlives the windows.
    std::unique_ptr<GX3Renderer3DInterface> renderer;
    std::unique_ptr<GXApplicationUI> ui;
    // The pictures the canvas lets go (PictureBudget) and a render's
    // working pictures stay in the C library's heaps for the next ones,
    // and go back to the system once they add up.
    MemoryRelease::FreedMemoryWatch freedMemory;
};

Session::Session()
    : m_parts(std::make_unique<Parts>())
{
    // Registrations that live in the static core library: referencing them
    // here keeps the linker from dropping them.
    registerCore3ArchiveCoders();
    registerFoundationArchiveCoders();
    GXSVGImageRep::load();
    GXFilterCatalog::registerAll();
    // Bindings name their transformers ("DegreeValueTransformer" for every dial).
    GXValueTransformers::registerNamedValueTransformers();

    // The main interface file's step: the shared font manager exists from
    // launch on and loads the web-font accessory's controller once.
    if (GXFontManager* fontManager = GXFontManager::sharedFontManager())
        fontManager->awakeFromNib();

    m_parts->ui = std::make_unique<GXApplicationUI>();
    GX3DocumentController& controller = m_parts->ui->controller();
    Parts* parts = m_parts.get();
    controller.setRenderer3DFactory([parts]() -> GX3Renderer3DInterface* {
        if (!parts->renderer)
            parts->renderer = std::make_unique<EngineRenderer3D>();
        return parts->renderer.get();
    });
    GX3Renderer3D::setApplicationRendererHook([&controller]() -> GX3Renderer3D* {
        auto* engine = static_cast<EngineRenderer3D*>(controller.renderer3D());
        return engine ? &engine->engine() : nullptr;
    });
}

Session::~Session()
{
    GX3Renderer3D::setApplicationRendererHook({});
    // The windows go before the renderer they may still read from.
    m_parts->ui.reset();
    m_parts->renderer.reset();
}

GXApplicationUI& Session::ui() const
{
    return *m_parts->ui;
}

void Session::launch(const LaunchArguments& arguments)
{
    m_parts->ui->launch(arguments.files, arguments.urls);
}

} // namespace GXApplication
