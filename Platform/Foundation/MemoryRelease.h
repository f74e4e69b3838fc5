#pragma once

#include <QTimer>

#include <chrono>
#include <cstddef>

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

// The bytes the C library holds freed in its heaps, whether their pages
// went back or not; 0 where the library does not say.
std::size_t heldFreeBytes();

// Gives back, in batches, what the process frees while it runs. Memory a
// render lets go stays in the C library's heaps, where the next render's
// pictures reuse it at no cost, rather than going back at once: fresh
// memory costs a page fault for every 4 KB on first touch and a mapping
// given back costs every processor's address cache, which on some systems
// (virtual machines above all) is dearer than the drawing itself. On each
// look (every `interval`, on the thread's event loop) the watch compares the
// freed memory the library holds with the least it held since it last gave
// memory back: grown by `threshold` or more, it gives it back.
class FreedMemoryWatch
{
public:
    static constexpr std::chrono::milliseconds kInterval{2000};
    static constexpr std::size_t kThreshold = std::size_t(16) << 20;

    explicit FreedMemoryWatch(std::chrono::milliseconds interval = kInterval, std::size_t threshold = kThreshold);
    FreedMemoryWatch(const FreedMemoryWatch&) = delete;
    FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

    // One look, as the timer takes it; returns whether memory went back.
    bool look();

private:
    QTimer m_timer;
    std::size_t m_threshold;
    std::size_t m_least;
};

} // namespace MemoryRelease
