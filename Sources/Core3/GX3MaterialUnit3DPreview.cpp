#include "Sources/Core3/GX3MaterialUnit3D.h"

// The preview is a render of the material on the sample glyph; until the
// preview maker renders one, the unit has none and stays usable without it.
void GX3MaterialUnit3D::makePreviewImage()
{
}
