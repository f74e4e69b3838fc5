#pragma once

#include "Sources/Core3/Animation/GXRecorderFrame.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class GX3Document;
class GX3Layer;

// The animation of one document: a starting state (the zero frame), the key
// frames in timeline order, whether the animation is closed into a loop (the
// zero frame is then also the last key frame), and the key frame being
// edited.
//
// Key points are numbered from 0: key point 0 is the starting state, key
// point i ≥ 1 the i-th key frame. While recording, every change the document
// makes to a layer through its undoable set-value operation becomes a sample
// of the edited frame, and the value before it is kept in the zero frame and
// the following key frame; while not recording, text edits rescale the
// recorded sizes of their layer. Playback gives, for any time, the samples
// that put every animated property at its eased value.
//
// The rule that skips the addition after a text change (the text edit
// refits the layer's size, which is not a change of its own) belongs to each
// recorder: edits in one document never drop a sample of another.
//
// Stored under the document key "animation records": "frames" (frame
// dictionaries), "zero_frame" and "closed". Reading keeps at most kMaxFrames
// key frames and, per frame, what GXRecorderFrame allows.
class GXRecorder
{
public:
    using FramePtr = std::shared_ptr<GXRecorderFrame>;
    // The duration a new key point and the loop point are given, in seconds.
    static constexpr double defaultFrameDuration = 1.0;
    static constexpr qsizetype kMaxFrames = 1000;
    static constexpr qsizetype kFramesCapacity = 10;

    GXRecorder() = default;

    void startRecording() { m_isRecording = true; }
    // Whether there is at least one key frame.
    bool stopRecording();
    bool isRecording() const { return m_isRecording; }
    void setIsRecording(bool recording) { m_isRecording = recording; }

    // The first call makes the starting state only; later calls add a key
    // frame of that duration (from the frame being edited, when there is
    // one and the animation is open).
    void addKeypoint(double duration);
    // Closes the animation: the last transition, of that duration, leads
    // back to the starting state.
    void addLoopKeypoint(double duration);

    bool hasZeroFrame() const { return m_zeroFrame != nullptr; }
    FramePtr zeroFrame() const { return m_zeroFrame; }
    FramePtr currentFrame() const { return m_currentFrame; }
    const QList<FramePtr>& frames() const { return m_frames; }
    qsizetype frameCount() const { return m_frames.size(); }
    bool recorderClosed() const { return m_closed; }
    bool isLoaded() const { return m_isLoaded; }
    // The sum of the key frames' durations, the loop frame's included.
    double duration() const;

    FramePtr nextFrameTo(const FramePtr& frame) const;
    // The sample of the key in effect at the end of key frame `frameIndex`
    // (counting from 0; a negative index asks the starting state only).
    GXRecorderSamplePtr prevSampleByKey(const QString& key, int frameIndex) const;
    // The samples that put the layers in their state at `time` (seconds),
    // in the order they were recorded; a key frame passed over since
    // `previousTime` has its final values applied first. Empty without key
    // frames.
    QList<GXRecorderSamplePtr> samplesForTime(double time, double previousTime) const;

    // Records a change the document is about to make.
    void addSampleForTarget(const QString& target, const QString& keyPath, const QVariant& value,
                            const QVariant& oldValue);
    void addSampleForTarget(GX3Layer* layer, const QString& keyPath, const QVariant& value, const QVariant& oldValue);
    // While recording, records that the document is about to replace an
    // object a layer holds (a spline grid, content source or gradient fill)
    // by another; the sample keeps the object's archive. Nothing otherwise.
    void recordObjectReplacement(GX3Layer* layer, const QString& keyPath, QObject* replacement, QObject* replaced);
    // A change made while not recording: a new text rescales the recorded
    // sizes of its layer.
    void notifyChangesInTarget(GX3Layer* layer, const QString& keyPath, const QVariant& value,
                               const QVariant& oldValue);

    // Applies the starting state to a document (no undo, no recording).
    void setupForExport(GX3Document& document) const;
    // Applies the state at the end of key point n (0 the starting state).
    void moveDocument(GX3Document& document, int keypoint) const;
    // Sets each sample's value on its layer of the document by key path,
    // without undo or recording; a light's leaf then makes the lighting
    // unit take up its dictionary again. Samples of missing layers change
    // nothing.
    static void applySamples(GX3Document& document, const QList<GXRecorderSamplePtr>& samples);

    void editKeypoint(int keypoint);
    void stopEditingKeypoint();
    // 0 the starting state (also as the loop frame), i the i-th key frame,
    // -1 none.
    int indexOfEditingKeypoint() const;
    // Removes key frame n ≥ 1; removing the loop frame opens the loop.
    void removeKeypoint(int keypoint);
    // Stops editing and forgets the animation.
    void cleanUp();

    QVariantMap serialize() const;
    // Replaces the animation by the one stored; what does not read is left
    // out with a warning, never refused as a whole.
    void deserialize(const QVariantMap& archive);

private:
    void addToFollowingFrame(const FramePtr& frame, const GXRecorderSamplePtr& sample, const QVariant& oldValue);

    QList<FramePtr> m_frames;
    FramePtr m_currentFrame;
    FramePtr m_zeroFrame;
    bool m_closed = false;
    bool m_isRecording = false;
    bool m_isLoaded = false;
    // Skip the next frame-level addition: the last one was a new text.
    bool m_ignoreNext = false;
};
