/*
 * Builds imaging contexts on a caller's painter; the processor-only preference is read anew for
 * each context made through CIContextByPrefs.
 */
#include "Sources/Environment/CoreImageContexts.h"

#include "Platform/CoreImage/CIFilterConstants.h"
#include "Sources/Environment/GXPreferencesController.h"

CIPainterContext CIContextOnlyCPU(QPainter& painter)
{
    return CIPainterContext(painter, {{kCIContextUseSoftwareRenderer, true}});
}

CIPainterContext CIContextByPrefs(QPainter& painter)
{
    if (GXPreferencesController::onlyCPU())
        return CIContextOnlyCPU(painter);
    return CIPainterContext(painter);
}
