#include "Tests/Sources/Core3/WithoutRenderer.h"

// The interface's tests draw 3D layers through stand-in renderers, never the
// 3D engine, display or not.
static ::testing::Environment* const s_withoutRenderer =
    ::testing::AddGlobalTestEnvironment(new core3test::WithoutRendererEnvironment);
