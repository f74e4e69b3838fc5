#include "Sources/Filters/GXFilterCatalog.h"

#include "Sources/Filters/GXBlurFilter.h"
#include "Sources/Filters/GXDistortionFilter.h"
#include "Sources/Filters/GXMaskFilter.h"
#include "Sources/Filters/GXRoundnessFilter.h"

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
    });
}

} // namespace GXFilterCatalog
