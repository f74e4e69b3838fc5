#pragma once

// Gives the memory that the process has freed back to the system.
//
// The C library keeps freed memory for later allocations instead of
// returning it: the top of each of its heaps goes back only when nothing
// above it is still in use, and the pictures of a render (megabytes each)
// come from those heaps once the library has seen a few of them. After a
// document with hundreds of rendered layers is closed, the process would
// stay as large as it was while the document was open. This walks the
// heaps and returns every whole free page; call it where a large amount of
// work has just been let go (a document closed), not in a loop: it takes a
// few milliseconds for a large process.
namespace MemoryRelease {

// Returns whether any memory went back. Does nothing where the C library
// offers no way to do this.
bool returnFreedMemory();

} // namespace MemoryRelease
