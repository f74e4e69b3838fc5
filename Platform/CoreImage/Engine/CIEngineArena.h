#pragma once

#include <functional>

// The engine's own worker threads, apart from the application's shared
// operation queue: one task arena over every core. Loops nest freely (a
// worker that waits for an inner loop takes part in it), so no worker ever
// blocks on another task.
class CIEngineArena
{
public:
    // body(begin, end) over [0, count), in parallel chunks.
    static void parallelFor(int count, const std::function<void(int begin, int end)>& body);
    static int threadCount();
};
