#pragma once

#include "AVAudioPCMBuffer.h"
#include "AVAudioTime.h"
#include "ClipRecordingError.h"
#include "ClipRecordingResult.h"
#include "SXNodeTiming.h"
#include "SXOutput.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Records clips of a node's output: each request names a start and a duration on the recorder's own clock (an
// SXNodeTiming of the node), and the recorder writes the node's output between those times into a temporary
// CAF file (32-bit float, interleaved) in the process's private temporary folder, which it hands to the clip's
// completion. The file is deleted once the completion returns: a completion that wants to keep it moves it.
// Several clips may be pending at once and may overlap.
//
// The recorder taps bus 0 of the node's output node (256-frame buffers) and cuts every buffer at the clips'
// start and end times. A clip ends in the buffer that reaches its end, also when the end falls exactly on the
// buffer's last frame. A failure to create or write a clip's file ends the clip with that error (the frames
// written before come with it); so does a gap in the tap's time inside a clip (frames the tap dropped because
// its thread fell behind): the clip ends with timingError and the frames before the gap, never joining audio
// from both sides. A completion runs once.
//
// Threads: the caller's thread (recordClip, start, stop, stopRecording, the clock) and the tap's thread (the
// tap handler, its clips' tap callbacks and completions). One mutex guards the pending clips and the clock
// between them; no callback runs under it. The tap holds the recorder weakly: a recorder nobody keeps goes away
// and removes its tap. stopRecording's callback runs on the main queue.
class SXClipRecorder : public std::enable_shared_from_this<SXClipRecorder> {
public:
    using Completion = std::function<void(const ClipRecordingResult&)>;
    using TapCallback = std::function<void(const std::shared_ptr<AVAudioPCMBuffer>&, const std::shared_ptr<AVAudioTime>&)>;
    using Callback = std::function<void()>;

    static constexpr AVAudioFrameCount kTapBufferSize = 256;

    // Makes the clock for the node (stopped at 0) and installs the tap.
    static std::shared_ptr<SXClipRecorder> make(std::shared_ptr<SXOutput> node);
    explicit SXClipRecorder(std::shared_ptr<SXOutput> node);
    // Removes the tap from the node it then refers to; pending clips are dropped without completion.
    virtual ~SXClipRecorder();
    SXClipRecorder(const SXClipRecorder&) = delete;
    SXClipRecorder& operator=(const SXClipRecorder&) = delete;

    std::shared_ptr<SXOutput> node() const;
    void setNode(std::shared_ptr<SXOutput> node);

    bool isStarted() const;
    void start() { start(nullptr); }
    // Does nothing while the clock runs. Clips whose end is not after the position reached end with timingError.
    virtual void start(const std::shared_ptr<AVAudioTime>& at);
    void stop() { stop(nullptr); }
    // Stops the clock and ends every pending clip, calling `callback` after each clip's completion. Does nothing
    // while the clock is stopped.
    virtual void stop(const Callback& callback);
    double currentTime() const;
    // Stops the clock at that position.
    void setCurrentTime(double seconds) { setPosition(seconds); }
    void setPosition(double seconds);
    double position(const std::shared_ptr<AVAudioTime>& at) const;
    std::shared_ptr<AVAudioTime> audioTime(double at) const;
    bool isRecording() const;

    // Adds a clip from `time` for `duration` seconds. Throws ClipRecordingError::invalidParameters for a negative
    // or non-number start, a duration not above 0, or an end not after the current position.
    virtual void recordClip(double time, double duration, TapCallback tap, Completion completion);
    // Every pending clip ends at `endTime` (the current position when none). With a callback: it runs once every
    // pending clip has completed, on the main queue (at once, on this thread, when none is pending).
    virtual void stopRecording(std::optional<double> endTime = std::nullopt, Callback callback = nullptr);

    // The tap's handler: one buffer of the node's output and its audio time. Tap thread.
    virtual void handleTapBuffer(const std::shared_ptr<AVAudioPCMBuffer>& buffer, const std::shared_ptr<AVAudioTime>& time);

private:
    struct Clip;
    // What finishing one clip leaves to do once the lock is released, in this order: the completion with the
    // result, the callback, the removal of the file.
    struct Delivery {
        Completion completion;
        std::optional<ClipRecordingResult> result;
        Callback callback;
        std::optional<URL> fileToRemove;
    };

    // Under the lock: takes the clip out of the pending list and makes its delivery.
    Delivery finaliseLocked(const std::shared_ptr<Clip>& clip, std::shared_ptr<const LocalizedError> error,
                            const Callback& callback);
    static void deliver(Delivery& delivery);
    // Ends a clip being recorded when the buffer's time does not continue what it holds (the tap dropped frames).
    bool endedAtGap(const std::shared_ptr<Clip>& clip, const std::shared_ptr<AVAudioTime>& time);
    // Under the lock: the clip's file, made with the first buffer written. Throws the reason it cannot be made.
    void createFileLocked(Clip& clip, const AVAudioPCMBuffer& buffer);
    void installTap();
    void removeTap(const std::shared_ptr<SXOutput>& from);

    mutable std::mutex mutex_;
    std::shared_ptr<SXOutput> node_;
    std::shared_ptr<SXNodeTiming> timing_;
    std::vector<std::shared_ptr<Clip>> clips_;
};
