// The animation of a busy document: 200 layers with 10 animated properties
// each over 20 key frames. Playing one time (samplesForTime), recording one
// change while a key frame is edited, and reading the stored animation back
// (what opening the document does with "animation records").
#include "Sources/Core3/Animation/GXRecorder.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <benchmark/benchmark.h>

namespace {

// Builds one large recorder in memory and times three uses of it. Each benchmark starts from
// busyAnimation, which takes key paths and values from the two small helpers, so a property keeps
// one value type over all its frames. The recorder, or the archive made from it, is ready before
// the timed loop starts.
constexpr int kAnimationLayers = 200;
constexpr int kAnimationProperties = 10;
constexpr int kAnimationKeyFrames = 20;

// The remainder by 5 picks the value's type. Property 8 in frame 10 is case 3: a colour with red
// 0.5 and blue 0.8. The divisor 20.0 repeats kAnimationKeyFrames, so a larger count there would
// push red above 1.
QVariant animationBenchValue(int property, int frame)
{
    switch (property % 5) {
    case 0:
        return double(frame * 10 + property);
    case 1:
        return QPointF(frame, property);
    case 2:
        return QSizeF(100 + frame, 50 + property);
    case 3:
        return QColor::fromRgbF(frame / 20.0, 0.5, property / 10.0, 1.0);
    default:
        return double(frame * 15 % 360);
    }
}

// Has to single out the same properties as the default case of animationBenchValue: 4 and 9 become
// angle4 and angle9.
QString animationBenchKeyPath(int property)
{
    return property % 5 == 4 ? QStringLiteral("angle%1").arg(property) : QStringLiteral("property%1").arg(property);
}

GXRecorder busyAnimation()
{
    GXRecorder recorder;
    recorder.addKeypoint(1.0);
    for (int frame = 0; frame <= kAnimationKeyFrames; ++frame) {
        if (frame > 0)
            recorder.addKeypoint(0.5);
        // Frame 0 fills the zero frame, so this loop puts nothing into the keypoint added with
        // 1.0. Each pass inserts 200 × 10 = 2000 samples.
        GXRecorderFrame& target = frame == 0 ? *recorder.zeroFrame() : *recorder.frames().last();
        for (int layer = 0; layer < kAnimationLayers; ++layer)
            for (int property = 0; property < kAnimationProperties; ++property)
                target.insertSample(GXRecorderSample::sampleForTarget(QStringLiteral("Layer-%1").arg(layer),
                                                                      animationBenchKeyPath(property),
                                                                      animationBenchValue(property, frame)));
    }
    return recorder;
}

void BM_SamplesForTime(benchmark::State& state)
{
    const GXRecorder recorder = busyAnimation();
    const double duration = recorder.duration();
    double time = 0;
    for (auto _ : state) {
        const double previous = time;
        time += 0.04;
        // After the wrap, previous still holds the time near the end, so that one call goes
        // backwards.
        if (time > duration)
            time = 0;
        benchmark::DoNotOptimize(recorder.samplesForTime(time, previous));
    }
}
BENCHMARK(BM_SamplesForTime)->Unit(benchmark::kMillisecond);

void BM_RecordOneSample(benchmark::State& state)
{
    GXRecorder recorder = busyAnimation();
    recorder.editKeypoint(10);
    int i = 0;
    for (auto _ : state) {
        // property1 holds points in animationBenchValue, hence the QPointF values. The layer
        // number wraps: i = 200 comes back to Layer-0.
        recorder.addSampleForTarget(QStringLiteral("Layer-%1").arg(i % kAnimationLayers), QStringLiteral("property1"),
                                    QPointF(i, i), QPointF(0, 0));
        ++i;
    }
}
BENCHMARK(BM_RecordOneSample)->Unit(benchmark::kMicrosecond);

void BM_ReadAnimationArchive(benchmark::State& state)
{
    const QVariantMap archive = busyAnimation().serialize();
    for (auto _ : state) {
        // A new recorder for each pass starts empty; making and destroying it is part of the
        // measured time.
        GXRecorder read;
        read.deserialize(archive);
        benchmark::DoNotOptimize(read.frameCount());
    }
}
// The frames are read side by side: the time is the wall clock's.
BENCHMARK(BM_ReadAnimationArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
