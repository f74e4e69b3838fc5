#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// The thumbnail loading of the browsers: each request's work (reading and
// scaling a picture) runs on GXEnvironment::sharedQueue(), in the order asked
// and at most one per processor at a time for each loader, and its answer is
// handed back on the main thread by a queued call.
//
// Every request belongs to the loader's current generation. `renew()` (a new
// listing, a new cell size) begins the next one: answers asked for before are
// dropped, and work of theirs not yet started is skipped without reading the
// file. The loader's end does the same, so an owner that keeps its loader as a
// member never gets an answer after it is gone, even with work still running.
//
// Requests, answers, renew() and the counts belong to the main thread.
class GXThumbnailLoader
{
public:
    GXThumbnailLoader();
    ~GXThumbnailLoader();
    GXThumbnailLoader(const GXThumbnailLoader&) = delete;
    GXThumbnailLoader& operator=(const GXThumbnailLoader&) = delete;

    // Runs `work` (any thread: it may capture values only, never the owner)
    // on the shared queue and `answer` with its result on the main thread,
    // unless the generation has changed or the loader is gone by then.
    template <typename Work, typename Answer>
    void load(Work work, Answer answer)
    {
        using Picture = std::decay_t<std::invoke_result_t<Work&>>;
        auto made = std::make_shared<Picture>();
        enqueue([made, work = std::move(work)]() mutable { *made = work(); },
                [made, answer = std::move(answer)]() mutable { answer(*made); });
    }

    // Drops every answer asked for so far.
    void renew();
    // Requests whose answer (delivered or dropped) has not come back yet.
    int pending() const;
    // Lets the event loop run until nothing is pending or `timeoutMs` has
    // passed; false when some answers are still missing (tests, benchmarks).
    bool waitForAll(int timeoutMs);

    // A picture file, upright, decoded at most at `size` keeping its shape
    // (the whole picture when `size` is not valid); null when the file does
    // not read. Decoding stays within the image reader's allocation limit.
    // Safe on any thread.
    static QImage readScaledPicture(const QString& path, const QSize& size);

private:
    struct State;

    void enqueue(std::function<void()> work, std::function<void()> deliver);
    static void startRunner(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};
