/*
 * Fills the engine's registry so that filters can later be created by name. For each class in a
 * fixed list, the GXFilter template pairs the class's description() with a factory that
 * default-constructs it. One once flag guards the whole list, so repeated calls, from start-up or
 * from a filter's constructor, register nothing twice.
 */
#include "Sources/Filters/GXFilterCatalog.h"

#include "Sources/Filters/GXBallFilters.h"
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

// A thread that arrives while another is registering waits for it, so on return the whole list is
// in place whichever caller did the work.
void registerAll()
{
    // Once for all: each filter's description() is its one declaration.
    static std::once_flag once;
    // Nothing run in here may construct a filter: constructors such as GXGlowFilter's call
    // registerAll() themselves, and re-entering call_once on the same flag from inside it would
    // deadlock.
    std::call_once(once, [] {
        GXFilter::registerFilterClass<GXMaskFilter>();
        GXFilter::registerFilterClass<GXBlurFilter>();
        GXFilter::registerFilterClass<GXDistortionFilter>();
        GXFilter::registerFilterClass<GXRoundnessFilter>();
        GXFilter::registerFilterClass<GXSideDistortionFilter>();
        GXFilter::registerFilterClass<GXOuterDefectsFilter>();
        GXFilter::registerFilterClass<GXErosionFilter>();
        GXFilter::registerFilterClass<GXBrushFilter>();
        GXFilter::registerFilterClass<GXGlowFilter>();
        GXFilter::registerFilterClass<GXInnerShadowFilter>();
        GXFilter::registerFilterClass<GXStrokeFilter>();
        GXFilter::registerFilterClass<GXShadingFilter>();
        GXFilter::registerFilterClass<GXImageSprayFilter>();
        GXFilter::registerFilterClass<GXKeyColorFilter>();
        GXFilter::registerFilterClass<GXColorHSBAdjustFilter>();
        GXFilter::registerFilterClass<GXScreenColorFilter>();
        GXFilter::registerFilterClass<GXDepthMapFilter>();
        GXFilter::registerFilterClass<GXCircleCreatorFilter>();
        GXFilter::registerFilterClass<GXSpecularFilterNew>();
        GXFilter::registerFilterClass<CustomShaderFilter>();
        GXFilter::registerFilterClass<ConusFilter>();
    });
}

} // namespace GXFilterCatalog
