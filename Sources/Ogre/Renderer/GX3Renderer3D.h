#pragma once

#include "Sources/Ogre/Core/ZNOpenGLLock.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QImage;

namespace Ogre {
class RenderWindow;
class Root;
} // namespace Ogre

// Owns the process's one 3D engine: the engine root with its OpenGL render
// system, a hidden 1 x 1 window whose GLX context is the context of every 3D
// render in the process, the resource locations and the custom scene-manager
// factory. It starts on first request, on the main thread.
//
// The window is the engine's own (a GLX window it creates and never maps),
// not a Qt window: the context then belongs to no widget and may be made
// current on any thread, which the engine lock does on its outermost claim.
// 3D reaches the canvas as read-back pictures.
//
// Start-up that fails (no X display, no plug-in list, no OpenGL render
// system, no window) is logged once and leaves the renderer unavailable:
// every 3D render then answers false and the application runs on.
class GX3Renderer3D
{
public:
    // Where the engine finds its plug-in list and resources and writes its
    // log. The application fills the container folders from its workspace.
    struct Folders
    {
        // Holds "plugins.cfg" (generated into the build tree).
        QString configFolder;
        // Receives "ogre.log".
        QString dataFolder;
        // The bundle's resources: "fx", "Content/Textures" and
        // "Content/Textures/Normals" are found below it.
        QString bundleResources;
        QString containerResources;
    };
    // The program's folder, the platform's container and bundle.
    static Folders defaultFolders();

    // The application delegate owns the renderer: it installs a function
    // that makes (on first call) and returns it. Without one,
    // `sharedRenderer3D` makes a private instance.
    static void setApplicationRendererHook(std::function<GX3Renderer3D*()> hook);
    static GX3Renderer3D* sharedRenderer3D();

    explicit GX3Renderer3D(Folders folders = defaultFolders());
    ~GX3Renderer3D();
    GX3Renderer3D(const GX3Renderer3D&) = delete;
    GX3Renderer3D& operator=(const GX3Renderer3D&) = delete;

    // Starts the engine (`ogreInit`) once; later calls do nothing.
    void awakeFromNib();
    bool isAvailable() const;

    Ogre::RenderWindow* renderWindow() const;
    // The GLX context that was current right after the window was made.
    ZNOpenGLContext mainContext() const;
    // The GLX context current on the calling thread, or null.
    static ZNOpenGLContext currentContext();

    // The largest texture edge the application uses: 1024 or 2048.
    static std::uint64_t maxTextureSize();
    // A render-view edge chosen by video memory: 512 to 4096.
    static std::uint64_t maxRenderViewSize();
    // The OpenGL maximum sample count as decimal text; "4" without context.
    static QString defaultAntialiasing();
    // Copies a tightly packed RGBA buffer (width x height, first row first)
    // into the bottom-aligned block of `image`, which is made RGBA8888 and at
    // least that large; rows above the block keep their pixels.
    static void copyData(const void* source, QImage& image, int width, int height);

    void setRenderViewSize(QSize size, bool forceResize);
    bool wireframeMode() const;
    void setWireframeMode(bool wireframe);

    // The rules of the two limits, apart from the queries.
    static std::uint64_t textureSizeForReportedMaximum(int reportedMaximum);
    static std::uint64_t renderViewSizeForVideoMemory(std::int64_t megabytes);
    // Forgets the cached limits (tests).
    static void resetCachedLimits();

private:
    void ogreInit();
    void failStartUp(const QString& reason);

    struct Private;
    std::unique_ptr<Private> d;
};
