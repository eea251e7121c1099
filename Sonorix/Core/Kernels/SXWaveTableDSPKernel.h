#pragma once

#include "ParameterRamper.h"
#include "SXOutputBuffered.h"
#include "SXSoundpipeKernel.h"
#include "soundpipe.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// Plays one mono or stereo sample held in two tables (one per channel) at a speed factor, forwards or
// backwards, between a start and an end bound, optionally looping between two loop points once the end has
// been passed. Positions are frames of the table; each output frame moves the position by
// |rate| × source rate / output rate frames, the output rate being the framework's current setting.
//
// Threads: every setter runs on the control thread and reaches the render thread through the kernel's hand-off
// (applied at once while the unit is not rendering), so the render thread always sees whole changes, in the
// order they were made. A load fills fresh tables off the render thread and swaps them in through the same
// hand-off: a load never writes tables a render reads, and the tables it replaces are freed off the render
// thread. The control thread keeps its own copies of the capacity and the loaded length. The completion
// handler and the loop callback run on the render thread, inside the render call: they must return quickly,
// never block, lock or allocate. The load-completion callback runs on the thread that loads.
class SXWaveTableDSPKernel : public SXSoundpipeKernel, public SXOutputBuffered {
public:
    using Callback = std::function<void()>;

    enum ParameterAddress : AUParameterAddress {
        startPointAddress = 0,
        endPointAddress = 1,
        loopStartPointAddress = 2,
        loopEndPointAddress = 3,
        rateAddress = 4,
        volumeAddress = 5,
    };
    static constexpr float kMinimumRate = -10, kMaximumRate = 10;
    static constexpr float kMinimumVolume = 0, kMaximumVolume = 10;

    SXWaveTableDSPKernel() = default;
    ~SXWaveTableDSPKernel() override;
    SXWaveTableDSPKernel(const SXWaveTableDSPKernel&) = delete;
    SXWaveTableDSPKernel& operator=(const SXWaveTableDSPKernel&) = delete;

    // Control thread, while nothing renders: stores the channel count, sets the Soundpipe rate, makes the
    // readers once, and makes the rampers' user-interface values current.
    void init(int32_t channelCount, double sampleRate) override;

    // --- Control thread ---
    void setStartPoint(float frame);
    void setEndPoint(float frame);
    // Also puts the one-shot bound in force until the next stop.
    void setTempStartPoint(float frame);
    void setTempEndPoint(float frame);
    void setLoopStartPoint(float frame);
    void setLoopEndPoint(float frame);
    void setLoop(bool loop);
    // The rate as given (not clamped), with its ramper set to it at once.
    void setRate(double rate);
    // Clamped to 0 ... 10, with its ramper set to it at once.
    void setVolume(float volume);
    void setCompletionHandler(Callback callback);
    void setLoopCallback(Callback callback);
    void setLoadCompletionHandler(Callback callback) { loadCompletionHandler_ = std::move(callback); }

    // Makes both tables with size / 2 frames while the loaded length is 2 frames or less; later calls change
    // nothing. False when nothing was made (later call, or no memory; the latter logged).
    bool setupAudioFileTable(uint32_t size);
    // Planar data (channel 0's frames, then channel 1's) of `size` floats in all. Refused with a log line, and
    // nothing changed, for other than 1 or 2 channels, before any table exists, or for more frames than the
    // tables hold. Frames past the data read 0. Calls the load-completion callback when the data is handed over.
    bool loadAudioData(const float* data, uint32_t size, float sampleRate, uint32_t channels);

    void start();
    void stop();
    // Frees the tables and the readers; the kernel renders silence from then on.
    void destroy();

    // Any thread. The tables' capacity in frames (2 before any table), and the frames last loaded.
    uint32_t size() const { return tableSize_.load(std::memory_order_relaxed); }
    uint32_t loadedSize() const { return currentSize_; }
    // The position as a fraction of the way from the start bound to the end bound (see the unit); 0 at rate 0
    // or when the bounds coincide. As of the end of the last render call or change.
    float position() const { return normalisedPosition_.load(std::memory_order_relaxed); }
    bool isPlaying() const { return started_.load(std::memory_order_relaxed); }
    bool isSetUp() const { return resetted_.load(std::memory_order_relaxed); }
    void setSetUp() { resetted_.store(true, std::memory_order_relaxed); }

    ParameterRamper& rateRamper() { return rateRamper_; }
    ParameterRamper& volumeRamper() { return volumeRamper_; }

    // --- Render thread ---
    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    void startRamp(AUParameterAddress address, float value, uint32_t duration) override;
    void handleMIDIEvent(const AUMIDIEvent& midiEvent) override;

private:
    struct Bounds {
        double start = 0;
        double end = 0;
        bool reversed = false;
        bool isPastEnd(double x) const { return reversed ? x < end : x > end; }
    };

    // Render side (or the control side while nothing renders, through the hand-off).
    Bounds bounds() const;
    bool movesDownward(const Bounds& bounds) const;
    void startNow();
    void stopNow();
    void publishPosition();
    // None keeps the source rate.
    void takeTables(sp_ftbl* left, sp_ftbl* right, std::optional<float> sampleRate);
    // Off the render thread: a new pair of tables of `frames` frames each; false (none made) without memory.
    bool makeTables(uint32_t frames, sp_ftbl*& left, sp_ftbl*& right);
    // Swaps the pair in through the hand-off; the tables it replaces are freed off the render thread.
    void handOverTables(sp_ftbl* left, sp_ftbl* right, std::optional<float> sampleRate);
    void replaceCallback(Callback*& slot, Callback callback);

    sp_tabread* tabread1 = nullptr;
    sp_tabread* tabread2 = nullptr;
    sp_ftbl* ftbl1 = nullptr;
    sp_ftbl* ftbl2 = nullptr;
    float startPoint = 0, endPoint = 1;
    float tempStartPoint = 0, tempEndPoint = 1;
    bool useTempStartPoint = false, useTempEndPoint = false;
    float loopStartPoint = 0, loopEndPoint = 1;
    float volume = 1;
    bool loop = false;
    bool mainPlayComplete = false;
    bool inLoopPhase = false;
    float sourceSampleRate = 0;
    std::atomic<bool> started_{false};
    std::atomic<bool> resetted_{false};
    ParameterRamper rateRamper_{1};
    ParameterRamper volumeRamper_{1};
    Callback* completionHandler_ = nullptr;  // the render thread's; replaced through the hand-off
    Callback* loopCallback_ = nullptr;
    Callback loadCompletionHandler_;         // the control thread's
    std::atomic<uint32_t> tableSize_{2};     // ftbl_size: capacity of each table, written by the control thread
    uint32_t currentSize_ = 2;               // frames last loaded (control thread)
    bool hasTables_ = false;                 // control thread: whether tables were made
    double position_ = 0;
    double rate = 1;
    std::atomic<float> normalisedPosition_{0};
};
