#pragma once

#include "BuiltInParameter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// The signal processing of one of the platform's built-in effect units, without any engine around it.
//
// Threads: `prepare` runs where render resources are allocated (it allocates); `process`, `render` and `reset` run
// on the render thread and never allocate, lock, log or throw; `setParameter`, `parameter` and `setParameterRamp`
// may be called from any thread, at any time: values are stored atomically and taken over at the start of the next
// `process` call (or ramped to from there, see `setParameterRamp`).
// Buffers are non-interleaved floats, one per prepared channel; an output buffer may be its input buffer.
class BuiltInEffect {
public:
    virtual ~BuiltInEffect() = default;
    BuiltInEffect(const BuiltInEffect&) = delete;
    BuiltInEffect& operator=(const BuiltInEffect&) = delete;

    // Sizes every buffer for the rate and channel count and clears the state. `maxFrames` is the longest block the
    // host will ask for; processing never needs scratch space of that length, so longer blocks are safe too.
    void prepare(double sampleRate, uint32_t maxFrames, uint32_t channels);
    // Clears delay lines, filters and envelopes; parameters keep their values.
    virtual void reset() noexcept = 0;
    // Render thread: whether the effect holds no sound (no tail in its delay lines, filters or envelopes, no
    // setting still gliding), so that silence in gives exact silence out and leaves it as it is. Then the unit
    // skips processing silence. Base: never (an effect that does not know says no).
    virtual bool isAtRest() const noexcept { return false; }
    // Render thread, in place of `process` for silence into an effect at rest: moves on only what runs free of the
    // sound (clocks, oscillators), so that the effect takes up the sound where processing silence would have left
    // it. Base: nothing runs free.
    virtual void passSilence(uint32_t /*frameCount*/) noexcept {}
    // Whether passSilence moves anything. Base: no.
    virtual bool runsInSilence() const noexcept { return false; }
    // Processes `frameCount` frames of the prepared channels. Does nothing before `prepare`.
    virtual void process(const float* const* input, float* const* output, uint32_t frameCount) noexcept = 0;
    // `process` with the parameter ramp: while values are on their way, in steps of a few frames, each taking
    // the values one step further.
    void render(const float* const* input, float* const* output, uint32_t frameCount) noexcept;

    // How long a writable parameter that glides takes to reach a new value, in seconds; 0 (the default) takes it at
    // once, and so does a parameter that steps (a choice or a count).
    // Otherwise the value moves there in a straight line (a frequency in equal ratios) from wherever it is, also
    // when it was on its way to another value. An effect at rest holds no sound to glide: it takes values at once.
    void setParameterRamp(double seconds) noexcept;
    // Render thread: the values set so far are taken at once by the next `render`, with no ramp: for a change made
    // while nothing sounds, which has no step in the sound to mend.
    void takeValuesAtOnce() noexcept { valuesAtOnce_ = true; }
    double parameterRamp() const noexcept { return rampSeconds_.load(std::memory_order_relaxed); }

    // Writes a parameter, clamped to its range. False, and nothing changes, for an unknown or read-only id or NaN.
    bool setParameter(uint32_t id, float value) noexcept;
    // The parameter's current value (meters included); none for an unknown id.
    std::optional<float> parameter(uint32_t id) const noexcept;
    // The unit's parameters in identifier order.
    std::span<const BuiltInParameter> parameters() const noexcept { return table_; }

    double sampleRate() const noexcept { return sampleRate_.load(std::memory_order_relaxed); }
    uint32_t channelCount() const noexcept { return channels_; }
    uint32_t maximumFrames() const noexcept { return maxFrames_; }

protected:
    // Decaying state this small is silence: flushing it keeps long tails out of the slow subnormal range.
    static constexpr float kSilence = 1e-20f;

    explicit BuiltInEffect(std::span<const BuiltInParameter> table);

    // Allocation and state clearing of the subclass, run by `prepare` after the rate and channels are stored.
    virtual void allocate() = 0;
    // The range a value is clamped to; by default the table's. Units whose range depends on the rate narrow it.
    virtual float clampValue(const BuiltInParameter& info, float value) const noexcept;

    // Value of the parameter at `index` in the table (not the id), for the render thread: where its ramp has got to.
    float value(std::size_t index) const noexcept {
        return ramped_ && table_[index].writable ? ramps_[index].value : values_[index].load(std::memory_order_relaxed);
    }
    // Meters: written by the render thread, read by anyone.
    void setMeter(std::size_t index, float v) noexcept { values_[index].store(v, std::memory_order_relaxed); }
    // True once per change of any writable parameter (or step of a ramp) since the last call; the render thread
    // recomputes then.
    bool takeParameterChange() noexcept;
    // Re-clamps every stored value, for ranges that moved with the rate.
    void reclampAll() noexcept;

private:
    // One parameter on its way, in the unit it moves in (the logarithm for a frequency).
    struct Ramp {
        float value = 0;  // what the effect uses
        float target = 0;
        double position = 0;
        double step = 0;  // per frame
        uint32_t framesLeft = 0;
    };
    // Frames between two steps of a ramp.
    static constexpr uint32_t kRampStepFrames = 8;

    std::optional<std::size_t> indexOf(uint32_t id) const noexcept;
    bool rampsInLogarithm(std::size_t index) const noexcept;
    // Render thread: starts the ramps of values changed since the last call; true while any ramp runs.
    bool startRamps(uint32_t rampFrames) noexcept;
    // Render thread: moves the running ramps `frames` on; true while any still runs.
    bool stepRamps(uint32_t frames) noexcept;

    std::span<const BuiltInParameter> table_;
    std::unique_ptr<std::atomic<float>[]> values_;
    std::atomic<uint32_t> changeCount_{1};
    uint32_t seenChangeCount_ = 0;
    std::atomic<double> rampSeconds_{0};
    std::unique_ptr<Ramp[]> ramps_;  // render thread (and prepare)
    bool ramped_ = false;            // the ramps hold the values in use
    bool rampStepped_ = false;
    bool valuesAtOnce_ = false;      // takeValuesAtOnce was asked
    std::atomic<double> sampleRate_{0};  // read by parameter writers on any thread for rate-dependent ranges
    uint32_t maxFrames_ = 0;
    uint32_t channels_ = 0;
};
