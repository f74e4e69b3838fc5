/*
 * Has three value classes each register their own archive coder, so no archive names appear here.
 */
#include "Sources/Foundation/FoundationArchiveCoders.h"

#include "Sources/Foundation/GXDot.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Sources/Foundation/GXPosition.h"

void registerFoundationArchiveCoders()
{
    GXDot::registerArchiveCoder();
    GXDot_pt::registerArchiveCoder();
    GXPosition::registerArchiveCoder();
}
