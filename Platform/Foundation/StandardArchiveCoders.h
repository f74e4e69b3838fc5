#pragma once

#include "Platform/Foundation/ArchiveCoder.h"

#include <vector>

// The coders of the platform's own value classes, in the layout the platform
// writes them: NSMutableString, NSMutableData, NSArray, NSDictionary, NSDate,
// NSColor, NSValue (points, sizes, rectangles) and NSURL. Strings, numbers
// and data are stored inline by the archiver itself and need no coder.
namespace StandardArchiveCoders {

std::vector<ArchiveCoder> all();

} // namespace StandardArchiveCoders
