#pragma once

#include "Sources/Ogre/Renderer/GX3Renderer3D.h"

#include <QString>

#include <memory>

#include <gtest/gtest.h>

namespace core3test {

// While one lives, the process's 3D engine is one whose start failed (no
// plug-in list), so a test sees the model's rules without a renderer whether
// or not an X display is there: styles then make no scene, keep the box they
// were given and render nothing. Scopes nest.
class WithoutRenderer
{
public:
    WithoutRenderer()
    {
        if (s_depth++ == 0)
            GX3Renderer3D::setApplicationRendererHook([] { return &failedRenderer(); });
    }
    ~WithoutRenderer()
    {
        if (--s_depth == 0)
            GX3Renderer3D::setApplicationRendererHook({});
    }
    WithoutRenderer(const WithoutRenderer&) = delete;
    WithoutRenderer& operator=(const WithoutRenderer&) = delete;

    static GX3Renderer3D& failedRenderer()
    {
        static GX3Renderer3D* failed = [] {
            const QString nowhere = QStringLiteral("/nonexistent-glyphex");
            auto* renderer = new GX3Renderer3D(GX3Renderer3D::Folders{nowhere, nowhere, QString(), QString()});
            renderer->awakeFromNib();
            return renderer;
        }();
        return *failed;
    }

private:
    static inline int s_depth = 0;
};

// A whole test program without the renderer: its tests are the ones that
// need no GL, and a display that happens to be there (xvfb-run ctest) must
// not change what they see. Rendering is tested in the gl programs.
class WithoutRendererEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_scope = std::make_unique<WithoutRenderer>(); }
    void TearDown() override { m_scope.reset(); }

private:
    std::unique_ptr<WithoutRenderer> m_scope;
};

} // namespace core3test
