#include "Platform/CoreImage/Engine/CIEngineArena.h"

// Qt's `emit` keyword clashes with a name inside the task library's headers.
#ifdef emit
#undef emit
#define GX_RESTORE_EMIT
#endif
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#ifdef GX_RESTORE_EMIT
#define emit
#endif

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// Values below the smallest normal float (1e-38) are taken as zero while the
// engine works. A recursive blur's state decays through them over every
// long transparent run, and there a second-order recursion can even settle
// into a cycle of subnormal values that never reaches zero; each operation
// on them costs a hundred cycles, which made a blur of a few pixels ten
// times slower than a wide one. No pixel changes by more than 1e-38.
class FlushSubnormals
{
public:
#if defined(__SSE__)
    FlushSubnormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | kFlushToZero | kDenormalsAreZero); }
    ~FlushSubnormals() { _mm_setcsr(m_saved); }

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned m_saved;
#endif
};

tbb::task_arena& arena()
{
    static tbb::task_arena instance(tbb::task_arena::automatic);
    return instance;
}

} // namespace

void CIEngineArena::parallelFor(int count, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    if (count == 1) {
        const FlushSubnormals flush;
        body(0, 1);
        return;
    }
    auto loop = [&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), [&](const tbb::blocked_range<int>& r) {
            const FlushSubnormals flush;
            body(r.begin(), r.end());
        });
    };
    // Joining the arena from one of its own threads runs the loop in place.
    arena().execute(loop);
}

int CIEngineArena::threadCount()
{
    return arena().max_concurrency();
}
