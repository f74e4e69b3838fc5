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

namespace {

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
        body(0, 1);
        return;
    }
    auto loop = [&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, count, 1),
                          [&](const tbb::blocked_range<int>& r) { body(r.begin(), r.end()); });
    };
    // Joining the arena from one of its own threads runs the loop in place.
    arena().execute(loop);
}

int CIEngineArena::threadCount()
{
    return arena().max_concurrency();
}
