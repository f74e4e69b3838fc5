#include "Sources/Ogre/Renderer/GX3Renderer3D.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Core/ZNUtilities.h"
#include "Sources/Ogre/Renderer/CGXSceneManager.h"
#include "Sources/Ogre/Renderer/GXOgreLoading.h"

#include <OgreConfigFile.h>
#include <OgreLogManager.h>
#include <OgreRenderSystem.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreTextureManager.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstring>

namespace {

// The render system as the engine's OpenGL plug-in names itself.
constexpr const char* kRenderSystemName = "OpenGL Rendering Subsystem";

std::function<GX3Renderer3D*()>& applicationRendererHook()
{
    static std::function<GX3Renderer3D*()> hook;
    return hook;
}

// One engine per process: the engine's root is a singleton, so a second
// renderer stays unavailable while another owns it.
std::atomic<GX3Renderer3D*> s_engineOwner{nullptr};

// Limits computed once; 0 means not yet.
std::atomic<std::uint64_t> s_maxTextureSize{0};
std::atomic<std::uint64_t> s_maxRenderViewSize{0};

bool hasCurrentContext()
{
    return glXGetCurrentContext() != nullptr;
}

// Video memory in megabytes of the renderer behind the current context, or
// -1 where the driver cannot say (GLX_MESA_query_renderer missing).
std::int64_t currentVideoMemory()
{
    if (!hasCurrentContext())
        return -1;
    using Query = Bool (*)(int, unsigned int*);
    const auto query = reinterpret_cast<Query>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryCurrentRendererIntegerMESA")));
    unsigned int values[1] = {0};
    if (!query || !query(GLX_RENDERER_VIDEO_MEMORY_MESA, values))
        return -1;
    return values[0];
}

// A limit computed once, under the engine lock (which makes the context
// current), then answered from the cache.
std::uint64_t cachedLimit(std::atomic<std::uint64_t>& cache, const std::function<std::uint64_t()>& compute)
{
    if (const std::uint64_t cached = cache.load())
        return cached;
    ZNOgreLock::Locker locker;
    if (const std::uint64_t cached = cache.load())
        return cached;
    cache = compute();
    return cache;
}

// The engine's own resources that it loads itself (the shadow-volume
// programs that every shadow technique sets up), listed by group in a file
// generated into the build tree. Without the file, scenes with shadows fail
// where they set their technique; everything else works.
void addEngineResources(const QString& listPath)
{
    if (!QFileInfo(listPath).isFile()) {
        qCWarning(lcOgre).noquote() << QStringLiteral("No engine resource list at %1").arg(listPath);
        return;
    }
    Ogre::ConfigFile list;
    list.load(listPath.toStdString(), "\t:=", true);
    for (const auto& [group, settings] : list.getSettingsBySection()) {
        for (const auto& [type, location] : settings) {
            if (QFileInfo(QString::fromStdString(location)).isDir())
                Ogre::ResourceGroupManager::getSingleton().addResourceLocation(location, type, group, false, true);
            else
                qCWarning(lcOgre).noquote()
                    << QStringLiteral("Engine resource folder missing: %1").arg(QString::fromStdString(location));
        }
    }
}

} // namespace

struct GX3Renderer3D::Private
{
    Folders folders;
    bool started = false;
    bool available = false;
    bool wireframeMode = false;
    QSize renderViewSize{1, 1};
    Ogre::Root* root = nullptr;
    Ogre::LogManager* logManager = nullptr;
    Ogre::RenderWindow* renderWindow = nullptr;
    ZNOpenGLContext mainContext = nullptr;
    // Handed to the engine for the rest of the process.
    GXOgreLoading* loadingListener = nullptr;
    CGXSceneManagerFactory* sceneManagerFactory = nullptr;
};

GX3Renderer3D::Folders GX3Renderer3D::defaultFolders()
{
    Folders folders;
    folders.configFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    folders.dataFolder = ApplicationFolders::containerPath() + QStringLiteral("/Resources");
    folders.bundleResources = ApplicationFolders::bundleResourcesPath();
    folders.containerResources = folders.dataFolder;
    return folders;
}

void GX3Renderer3D::setApplicationRendererHook(std::function<GX3Renderer3D*()> hook)
{
    applicationRendererHook() = std::move(hook);
}

GX3Renderer3D* GX3Renderer3D::sharedRenderer3D()
{
    if (applicationRendererHook()) {
        if (GX3Renderer3D* renderer = applicationRendererHook()())
            return renderer;
    }
    static GX3Renderer3D* privateRenderer = [] {
        auto* renderer = new GX3Renderer3D();
        renderer->awakeFromNib();
        return renderer;
    }();
    return privateRenderer;
}

GX3Renderer3D::GX3Renderer3D(Folders folders)
    : d(std::make_unique<Private>())
{
    d->folders = std::move(folders);
}

GX3Renderer3D::~GX3Renderer3D()
{
    if (d->root && d->renderWindow) {
        ZNOgreLock::Locker locker;
        d->root->destroyRenderTarget(d->renderWindow);
    }
    // The engine root itself lives to the end of the process: scenes and
    // resources of other owners may still refer to it.
}

void GX3Renderer3D::awakeFromNib()
{
    if (d->started)
        return;
    d->started = true;
    ogreInit();
}

bool GX3Renderer3D::isAvailable() const
{
    return d->available;
}

Ogre::RenderWindow* GX3Renderer3D::renderWindow() const
{
    return d->renderWindow;
}

ZNOpenGLContext GX3Renderer3D::mainContext() const
{
    return d->mainContext;
}

ZNOpenGLContext GX3Renderer3D::currentContext()
{
    return glXGetCurrentContext();
}

void GX3Renderer3D::failStartUp(const QString& reason)
{
    qCWarning(lcOgre).noquote() << QStringLiteral("The 3D renderer is unavailable: %1").arg(reason);
    if (d->root) {
        try {
            delete d->root;
        } catch (const Ogre::Exception& exception) {
            qCWarning(lcOgre).noquote() << QString::fromStdString(exception.getDescription());
        }
        d->root = nullptr;
    }
    delete d->logManager;
    d->logManager = nullptr;
    d->renderWindow = nullptr;
    d->available = false;
    // Free the engine for another attempt.
    GX3Renderer3D* self = this;
    s_engineOwner.compare_exchange_strong(self, nullptr);
}

void GX3Renderer3D::ogreInit()
{
    // The context moves between threads with the engine lock, so Xlib must
    // be thread-safe (the default of current Xlib; a no-op there).
    XInitThreads();
    // The engine's GLX code dies on a missing display deep inside: ask first.
    if (Display* display = XOpenDisplay(nullptr))
        XCloseDisplay(display);
    else
        return failStartUp(QStringLiteral("no X display"));

    const QString pluginList = QDir(d->folders.configFolder).filePath(QStringLiteral("plugins.cfg"));
    if (!QFileInfo(pluginList).isFile())
        return failStartUp(QStringLiteral("no plug-in list at %1").arg(pluginList));
    GX3Renderer3D* none = nullptr;
    if (!s_engineOwner.compare_exchange_strong(none, this)) {
        qCWarning(lcOgre) << "The 3D renderer is unavailable: the engine already has an owner";
        return;
    }
    const QString configFile = QDir(d->folders.configFolder).filePath(QStringLiteral("ogre.cfg"));
    QDir().mkpath(d->folders.dataFolder);
    const QString logPath = QDir(d->folders.dataFolder).filePath(QStringLiteral("ogre.log"));

    try {
        // Our own log manager, so that the engine's log goes to its file
        // only and not to the terminal as well.
        d->logManager = new Ogre::LogManager();
        d->logManager->createLog(logPath.toStdString(), true, false, false);
        d->root = new Ogre::Root(pluginList.toStdString(), configFile.toStdString(), logPath.toStdString());
        Ogre::RenderSystem* renderSystem = d->root->getRenderSystemByName(kRenderSystemName);
        if (!renderSystem)
            return failStartUp(QStringLiteral("no OpenGL render system"));
        d->root->setRenderSystem(renderSystem);
        d->root->initialise(false, "OGRE Render Window", "");

        ZNOgreLock::Locker locker;
        Ogre::NameValuePairList parameters;
        parameters["hidden"] = "true";
        parameters["FSAA"] = "4";
        const QString windowName = QStringLiteral("Render3DWindow") + GX3CoreUtils::stringWithUUID();
        d->renderWindow = d->root->createRenderWindow(windowName.toStdString(), 1, 1, false, &parameters);
        d->mainContext = glXGetCurrentContext();

        d->loadingListener = new GXOgreLoading();
        Ogre::ResourceGroupManager& resources = Ogre::ResourceGroupManager::getSingleton();
        resources.setLoadingListener(d->loadingListener);
        const QDir bundle(d->folders.bundleResources);
        const QString locations[] = {
            bundle.absolutePath(),
            bundle.filePath(QStringLiteral("fx")),
            bundle.filePath(QStringLiteral("Content/Textures")),
            bundle.filePath(QStringLiteral("Content/Textures/Normals")),
            d->folders.containerResources,
        };
        for (const QString& location : locations) {
            if (location.isEmpty() || !QFileInfo(location).isDir()) {
                qCWarning(lcOgre).noquote() << QStringLiteral("3D resource folder missing: %1").arg(location);
                continue;
            }
            resources.addResourceLocation(location.toStdString(), "FileSystem",
                                          Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, false, true);
        }
        addEngineResources(QDir(d->folders.configFolder).filePath(QStringLiteral("resources.cfg")));
        Ogre::TextureManager::getSingleton().setDefaultNumMipmaps(0);
        resources.initialiseAllResourceGroups();

        d->sceneManagerFactory = new CGXSceneManagerFactory();
        d->root->addSceneManagerFactory(d->sceneManagerFactory);

        // From now on the outermost engine lock claims the context on the
        // thread that takes it and the outermost unlock gives it up: the
        // render system's pair for threads that share its context.
        ZNOgreLock::setContextHook(ZNOgreLock::ContextHook{
            [renderSystem] { renderSystem->postExtraThreadsStarted(); },
            [renderSystem] { renderSystem->preExtraThreadsStarted(); },
        });
        ZNOgreLock::restoreContext();
        d->available = true;
    } catch (const Ogre::Exception& exception) {
        return failStartUp(QString::fromStdString(exception.getFullDescription()));
    } catch (const std::exception& exception) {
        return failStartUp(QString::fromUtf8(exception.what()));
    }
}

std::uint64_t GX3Renderer3D::textureSizeForReportedMaximum(int reportedMaximum)
{
    if (reportedMaximum < 1)
        return 1024;
    // 65, not 64 or 2048: a driver that can hold more than 64 texels holds
    // the larger size the application uses.
    return reportedMaximum >= 65 ? 2048 : 1024;
}

std::uint64_t GX3Renderer3D::renderViewSizeForVideoMemory(std::int64_t megabytes)
{
    if (megabytes >= 1536)
        return 4096;
    if (megabytes >= 384)
        return 2048;
    if (megabytes >= 96)
        return 1024;
    return 512;
}

void GX3Renderer3D::resetCachedLimits()
{
    s_maxTextureSize = 0;
    s_maxRenderViewSize = 0;
}

std::uint64_t GX3Renderer3D::maxTextureSize()
{
    return cachedLimit(s_maxTextureSize, [] {
        GLint reported = 0;
        if (hasCurrentContext())
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &reported);
        return textureSizeForReportedMaximum(reported);
    });
}

std::uint64_t GX3Renderer3D::maxRenderViewSize()
{
    return cachedLimit(s_maxRenderViewSize, [] {
        std::int64_t megabytes = currentVideoMemory();
        if (megabytes < 0) {
            // The 1024 tier: what a software renderer serves comfortably.
            qCWarning(lcOgre) << "The video memory is unknown; render views are sized for 96 MB";
            megabytes = 96;
        }
        return renderViewSizeForVideoMemory(megabytes);
    });
}

QString GX3Renderer3D::defaultAntialiasing()
{
    GLint samples = 4;
    if (hasCurrentContext())
        glGetIntegerv(GL_MAX_SAMPLES, &samples);
    return QString::number(samples);
}

void GX3Renderer3D::copyData(const void* source, QImage& image, int width, int height)
{
    if (!source || width <= 0 || height <= 0 || std::int64_t(width) * height * 4 <= 0)
        return;
    if (image.isNull() || image.width() < width || image.height() < height) {
        QImage larger(std::max(image.width(), width), std::max(image.height(), height), QImage::Format_RGBA8888);
        larger.fill(Qt::transparent);
        if (!image.isNull()) {
            const QImage old = image.convertToFormat(QImage::Format_RGBA8888);
            for (int row = 0; row < old.height(); ++row)
                std::memcpy(larger.scanLine(larger.height() - old.height() + row), old.constScanLine(row),
                            std::size_t(old.width()) * 4);
        }
        image = larger;
    } else if (image.format() != QImage::Format_RGBA8888) {
        image.convertTo(QImage::Format_RGBA8888);
    }
    const auto* bytes = static_cast<const unsigned char*>(source);
    const std::size_t rowBytes = std::size_t(width) * 4;
    const int firstRow = image.height() - height;
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(firstRow + row), bytes + rowBytes * row, rowBytes);
}

void GX3Renderer3D::setRenderViewSize(QSize size, bool forceResize)
{
    if (size == d->renderViewSize && !forceResize)
        return;
    d->renderViewSize = size;
    if (!d->renderWindow || size.isEmpty())
        return;
    ZNOgreLock::Locker locker;
    d->renderWindow->resize(unsigned(size.width()), unsigned(size.height()));
}

bool GX3Renderer3D::wireframeMode() const
{
    return d->wireframeMode;
}

void GX3Renderer3D::setWireframeMode(bool wireframe)
{
    d->wireframeMode = wireframe;
}
