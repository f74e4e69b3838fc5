#include "Sources/Filters/GXFilterCatalog.h"

#include "Sources/Filters/GXBlurFilter.h"
#include "Sources/Filters/GXBrushFilter.h"
#include "Sources/Filters/GXColorHSBAdjustFilter.h"
#include "Sources/Filters/GXDepthMapFilter.h"
#include "Sources/Filters/GXDistortionFilter.h"
#include "Sources/Filters/GXErosionFilter.h"
#include "Sources/Filters/GXGlowFilter.h"
#include "Sources/Filters/GXImageSprayFilter.h"
#include "Sources/Filters/GXInnerShadowFilter.h"
#include "Sources/Filters/GXKeyColorFilter.h"
#include "Sources/Filters/GXShadingFilter.h"
#include "Sources/Filters/GXStrokeFilter.h"
#include "Sources/Filters/GXMaskFilter.h"
#include "Sources/Filters/GXOuterDefectsFilter.h"
#include "Sources/Filters/GXRoundnessFilter.h"
#include "Sources/Filters/GXScreenColorFilter.h"
#include "Sources/Filters/GXSideDistortionFilter.h"

#include <mutex>

namespace GXFilterCatalog {

void registerAll()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // One line per filter class: its initialize() registers it under its
        // own class name with its attributes.
        GXMaskFilter::initialize();
        GXBlurFilter::initialize();
        GXDistortionFilter::initialize();
        GXRoundnessFilter::initialize();
        GXSideDistortionFilter::initialize();
        GXOuterDefectsFilter::initialize();
        GXErosionFilter::initialize();
        GXBrushFilter::initialize();
        GXGlowFilter::initialize();
        GXInnerShadowFilter::initialize();
        GXStrokeFilter::initialize();
        GXShadingFilter::initialize();
        GXImageSprayFilter::initialize();
        GXKeyColorFilter::initialize();
        GXColorHSBAdjustFilter::initialize();
        GXScreenColorFilter::initialize();
        GXDepthMapFilter::initialize();
    });
}

} // namespace GXFilterCatalog
