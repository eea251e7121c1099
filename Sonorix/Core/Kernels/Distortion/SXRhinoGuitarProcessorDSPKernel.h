#pragma once

#include "Equalisator.h"
#include "ParameterRamper.h"
#include "RageProcessor.h"
#include "SXBuffered.h"
#include "SXDSPKernel.h"

#include <array>
#include <atomic>
#include <memory>

// The guitar-amp processor's kernel: input gain, two-stage saturation per channel, a three-band equaliser and
// an output gain that compensates for the saturation's drive. It renders the first two channels; a format
// with more passes the others through. Every parameter glides by its own ramper, stepped once per frame, and
// the equaliser follows its band gains frame by frame while they move.
//
// Threads: setParameter and the started flag are single values the render thread reads; the setters that jump
// a value move its ramper and go through the hand-off.
class SXRhinoGuitarProcessorDSPKernel : public SXDSPKernel, public SXBuffered {
public:
    enum ParameterAddress : AUParameterAddress {
        preGainAddress = 0,
        postGainAddress = 1,
        lowGainAddress = 2,
        midGainAddress = 3,
        highGainAddress = 4,
        distortionAddress = 5,
    };
    static constexpr int kParameterCount = 6;

    struct Range {
        float min, max, initial;
    };
    static constexpr std::array<Range, kParameterCount> kRanges{{
        {0, 10, 5},     // preGain
        {0, 1, 0.7f},   // postGain
        {-1, 1, 0},     // lowGain
        {-1, 1, 0},     // midGain
        {-1, 1, 0},     // highGain
        {1, 20, 1},     // distortion
    }};

    // Frames saturated at a time before the filters take them.
    static constexpr uint32_t kRunFrames = 256;

    // The filters and saturation stages of both channels and the values in use this frame.
    struct InternalData {
        std::array<RageProcessor, 2> rageProcessors;
        // Low, mid and high band of channel 0, then of channel 1.
        std::array<Equalisator, 6> equalisers;
        std::array<float, kParameterCount> values{5, 0.7f, 0, 0, 0, 1};
        // Each channel's saturated samples on their way to the filters.
        std::array<std::array<float, kRunFrames>, 2> saturated{};
    };

    SXRhinoGuitarProcessorDSPKernel();

    // Off the render thread: fresh filters and saturation stages for the rate; rampers restart at their ui values.
    void init(int32_t channelCount, double sampleRate) override;
    void start() { started.store(true, std::memory_order_relaxed); }
    void stop() { started.store(false, std::memory_order_relaxed); }
    void reset();
    // Render thread, or while none renders: the saturation and equaliser filters forget the signal they took; the
    // values, their ramps and the designs stay.
    void clearHistory();
    bool isStarted() const { return started.load(std::memory_order_relaxed); }
    bool isResetted() const { return resetted.load(std::memory_order_relaxed); }

    // Clamp, then jump.
    void setPreGain(float value) { setNow(preGainAddress, value); }
    void setPostGain(float value) { setNow(postGainAddress, value); }
    void setLowGain(float value) { setNow(lowGainAddress, value); }
    void setMidGain(float value) { setNow(midGainAddress, value); }
    void setHighGain(float value) { setNow(highGainAddress, value); }
    void setDistortion(float value) { setNow(distortionAddress, value); }

    // Clamp, then the ramper's ui value (taken over at the next init or ramp). Unknown addresses do nothing.
    void setParameter(AUParameterAddress address, float value);
    // The ramper's ui value; 0 for unknown addresses.
    float getParameter(AUParameterAddress address) const;
    // Render thread: clamp, then ramp linearly over `duration` frames; a jump for 0 frames, or while the filters
    // hold no sound (nothing sounds to glide under).
    void startRamp(AUParameterAddress address, float value, uint32_t duration) override;

    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    // No ramp on its way and no history in the saturation and equaliser filters.
    bool isAtRest() const override;
    // Whether the saturation or equaliser filters hold a history: sound has come in and not died away.
    bool holdsSound() const;

    const InternalData& internalData() const { return *data; }
    const ParameterRamper& ramper(AUParameterAddress address) const { return rampers[address]; }

    static float clampValue(AUParameterAddress address, float value);

private:
    void setNow(AUParameterAddress address, float value);
    void updateEqualisers();
    bool rampersAreSettled() const;
    // The first `channels` channels' frames from `first` on, all at the values in place; a stopped kernel copies.
    void render(float* const in[2], float* const out[2], uint32_t channels, uint32_t first, uint32_t frames,
                bool running);

    std::unique_ptr<InternalData> data;
    std::atomic<bool> started{true};
    std::atomic<bool> resetted{false};
    bool equalisersDesigned = false;
    std::array<float, 3> designedBandGains{};
    std::array<ParameterRamper, kParameterCount> rampers;
};
