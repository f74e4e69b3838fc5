#include "Tests/Sources/Core3/WithoutRenderer.h"

// The model core's plain tests run without the 3D engine, display or not.
static ::testing::Environment* const s_withoutRenderer =
    ::testing::AddGlobalTestEnvironment(new core3test::WithoutRendererEnvironment);
