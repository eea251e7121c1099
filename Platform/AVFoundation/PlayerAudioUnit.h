#pragma once

#include "AUAudioUnit.h"
#include "AVAudioPCMBuffer.h"
#include "PlayerFileReaders.h"
#include "PlayerSegmentReader.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The unit behind a player node: plays PCM buffers and file segments scheduled on the player's own timeline, which
// counts the frames of the node's clock from the moment playing starts.
//
// Scheduling hands an item to the render thread through a fixed set of slots (nothing allocates or locks there):
// the control thread fills a free slot and publishes it; the render thread takes published slots in the order they
// were scheduled, plays them, and marks each as rendered when its last frame has been; a thread of the unit's own
// then runs its completion and frees the slot (the buffer, the segment's ring and the callback are released there,
// never on the render thread). Stopping closes the unit to renders for a moment, so that clearing the slots never
// races a render.
//
// A segment streams: the unit's reader thread reads it from its file into the segment's ring ahead of the render
// position, and the render copies from the ring (see PlayerSegmentStream). In offline rendering the render waits
// for the reader, so that nothing is lost; in real time it never waits, and what is missing plays as silence.
//
// Threads: schedule, prepare, play and stop from one control thread; volume and pan from any thread.
class PlayerAudioUnit : public AUAudioUnit {
public:
    static constexpr std::size_t kSlots = 64;
    static constexpr uint32_t kMaximumChannels = 16;
    // Called once per item; `cutShort`: the item did not play to its end (stopped, replaced by an interrupting
    // buffer, or a segment whose file could not be read on).
    using Completion = std::function<void(bool cutShort)>;

    PlayerAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    ~PlayerAudioUnit() override;
    static AudioComponentDescription playerDescription();

    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    AUInternalRenderBlock internalRenderBlock() override;

    struct Item {
        std::shared_ptr<AVAudioPCMBuffer> buffer;  // float samples, frameLength of them played
        std::shared_ptr<PlayerSegmentStream> stream;  // or a segment read from its file while it plays
        std::optional<int64_t> playerTime;         // none: right after what is scheduled (at once when interrupting)
        bool loops = false;
        bool interrupts = false;
        Completion completion;  // may be empty
    };
    // False when every slot is taken. A buffer without frames is rendered at once.
    bool schedule(Item item);
    // Reads the segments scheduled up to `frames` frames ahead, on this thread.
    void prepare(AVAudioFrameCount frames) { reader_.prepare(frames); }
    // Whether renders wait for segments' data (offline rendering) rather than play silence for what is missing.
    void setWaitsForData(bool waits) { waitsForData_.store(waits, std::memory_order_relaxed); }
    PlayerSegmentReader& segmentReader() { return reader_; }
    // Where segments take their file readers from, and leave them for the next segment of the same file.
    const std::shared_ptr<PlayerFileReaders>& fileReaders() const { return fileReaders_; }
    // Frames of segments played as silence because their reader was behind.
    uint64_t underrunFrames() const { return underruns_.load(std::memory_order_relaxed); }

    // Playing starts at the next render cycle, or at that node sample time.
    void play(std::optional<int64_t> nodeSampleTime);
    // Stops playing: everything scheduled is dropped and its completions run (on this thread, before this returns);
    // the player's timeline starts again from 0 at the next play.
    void stop();
    bool isPlaying() const { return playing_.load(std::memory_order_acquire); }
    // The node sample time of player time 0, once playing has begun on the render thread.
    std::optional<int64_t> playerStartNodeTime() const;
    // Frames of the last cycle rendered (0 before any).
    uint32_t lastCycleFrames() const { return lastFrames_.load(std::memory_order_relaxed); }

    float volume() const { return volume_.load(std::memory_order_relaxed); }
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    float pan() const { return pan_.load(std::memory_order_relaxed); }
    void setPan(float pan) { pan_.store(pan, std::memory_order_relaxed); }

protected:
    bool kernelCanRest(AUAudioFrameCount) override { return !playing_.load(std::memory_order_acquire); }

private:
    enum State : int { kFree = 0, kQueued = 1, kPlaying = 2, kRendered = 3, kClaimed = 4 };
    struct Slot {
        std::atomic<int> state{kFree};
        uint64_t sequence = 0;
        Item item;
        // Read by the render thread, written before the slot is published.
        std::array<const float*, kMaximumChannels> channels{};
        PlayerSegmentStream* stream = nullptr;
        uint32_t channelCount = 0;
        uint32_t frames = 0;
        int64_t start = 0;  // player time, resolved on admission
        bool cutShort = false;  // written with the state that ends the item
    };

    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& ts, AUAudioFrameCount frames,
                    AudioBufferList* out) noexcept;
    void admitQueued(int64_t position) noexcept;
    void finish(std::size_t slot, bool cutShort) noexcept;
    // Mixes a segment's frames for player times [from, to) into the cycle [position, end); false when its data
    // ends within the cycle.
    bool mixSegment(Slot& slot, int64_t position, int64_t end, int64_t from, int64_t to, AudioBufferList* out,
                    uint32_t outputs, const float* gains) noexcept;
    void runCompletions();
    // Runs the completion of a rendered slot and frees it; false when another thread claimed it first.
    bool complete(Slot& slot);

    std::shared_ptr<AUAudioUnitBusArray> outputs_;
    std::array<Slot, kSlots> slots_;
    uint64_t nextSequence_ = 0;  // control thread

    std::atomic<bool> playing_{false};
    std::atomic<bool> startHasTime_{false};
    std::atomic<int64_t> requestedStart_{0};
    std::atomic<bool> started_{false};  // the render thread latched the start
    std::atomic<int64_t> startNodeTime_{0};
    std::atomic<uint32_t> lastFrames_{0};
    std::atomic<float> volume_{1}, pan_{0};
    std::atomic<bool> waitsForData_{false};
    std::atomic<uint64_t> underruns_{0};

    // Render thread only (and stop() while renders are held off).
    std::array<std::size_t, kSlots> admitted_{};
    std::size_t admittedCount_ = 0;
    int64_t tailEnd_ = 0;  // where an item scheduled without a time begins

    // The completion thread.
    std::mutex completionMutex_;
    std::condition_variable completionWake_;
    std::atomic<int> outstanding_{0};
    std::atomic<int> completing_{0};  // completions claimed and not yet returned
    bool quit_ = false;
    std::thread completionThread_;

    std::shared_ptr<PlayerFileReaders> fileReaders_ = std::make_shared<PlayerFileReaders>();

    // Declared last: its thread ends before the slots holding its segments go.
    PlayerSegmentReader reader_;
};
