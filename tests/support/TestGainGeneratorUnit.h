#pragma once

// A small generator on the framework's Audio Unit bases, for tests and benchmarks: a constant signal of 1
// (or a sine, when a frequency is set) times a ramped gain. Header-only, so that any test binary linking the
// framework can use it.

#include "AUParameterHelpers.h"
#include "AudioComponentDescriptions.h"
#include "SXGeneratorAudioUnitBase.h"
#include "SXLinearParameterRamp.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// Parameters: 0 gain (0 ... 2, ramped), 1 frequency (0 ... 20000 Hz; 0 gives the constant signal). Address 2 is
// the ramp duration in seconds. The gain ramp steps every 8 frames of the buffer. A render event reaches
// the gain as a ramp over the kernel's duration, or at once when the event has no duration. With an input
// list the kernel multiplies the input instead of its own signal.
class TestGainDSP : public SXDSPBase {
public:
    enum Address : AUParameterAddress { gainAddress = 0, frequencyAddress = 1, rampDurationAddress = 2 };
    static constexpr ClosedRange<float> gainRange{0.0f, 2.0f};
    static constexpr ClosedRange<float> frequencyRange{0.0f, 20000.0f};
    static constexpr float defaultGain = 1.0f;

    void setParameter(AUParameterAddress address, float value, bool immediate) override {
        switch (address) {
            case gainAddress: setRampTarget(gainRamp, gainRange.clamp(value), immediate); break;
            case frequencyAddress: frequency.store(frequencyRange.clamp(value), std::memory_order_relaxed); break;
            case rampDurationAddress:
                rampDuration = std::max(0.0f, value);
                gainRamp.setDurationInSamples(int64_t(rampDuration * sampleRate));
                break;
            default: break;
        }
    }
    float getParameter(AUParameterAddress address) override {
        switch (address) {
            case gainAddress: return gainRamp.getPendingTarget();
            case frequencyAddress: return frequency.load(std::memory_order_relaxed);
            case rampDurationAddress: return rampDuration;
            default: return 0.0f;
        }
    }
    // Render thread: the ramp is the render thread's own here, so a jump needs no hand-off.
    void startRamp(AUParameterAddress address, float value, uint32_t duration) override {
        if (address == gainAddress)
            gainRamp.setTarget(gainRange.clamp(value), duration == 0);
        else
            setParameter(address, value, false);
    }
    void reset() override { phase = 0; }

    void process(uint32_t frameCount, uint32_t bufferOffset) override {
        const float frequency = this->frequency.load(std::memory_order_relaxed);
        const bool started = isStarted();
        const double increment = 2.0 * M_PI * double(frequency) / sampleRate;
        for (uint32_t i = 0; i < frameCount; ++i) {
            const uint32_t frame = bufferOffset + i;
            if (frame % 8 == 0) gain = gainRamp.valueAtSample(now + i);
            float signal = 1.0f;
            if (frequency > 0) {
                signal = float(std::sin(phase));
                phase = std::fmod(phase + increment, 2.0 * M_PI);
            }
            // The unit base hands one buffer per channel, whatever its host asked for.
            for (int32_t c = 0; c < channelCount; ++c) {
                const float source =
                    inBufferListPtr ? static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[frame] : signal;
                static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[frame] = source * (started ? gain : 1.0f);
            }
        }
    }

    const SXLinearParameterRamp& ramp() const { return gainRamp; }

protected:
    // A gain at rest at 0 makes silence (the sine's phase still runs).
    bool holdsNoSound() override { return gain == 0 && gainRamp.isSettled() && gainRamp.getValue() == 0; }

private:
    SXLinearParameterRamp gainRamp{defaultGain};
    float gain = defaultGain;
    std::atomic<float> frequency{0};
    float rampDuration = 0;
    double phase = 0;
};

inline SXDSPBase* createTestGainDSP(int channelCount, double sampleRate) {
    auto* dsp = new TestGainDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}

// The generator unit: subtype "tggn", registered as "Local TestGainGenerator".
class TestGainGeneratorUnit : public SXGeneratorAudioUnitBase {
public:
    TestGainGeneratorUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o)
        : SXGeneratorAudioUnitBase(d, o) {
        auto gain = parameterWithIdentifier("gain", "Gain", TestGainDSP::gainAddress, ClosedRange<double>{0, 2},
                                            kAudioUnitParameterUnit_LinearGain, kSXParameterOptionsDefault);
        auto frequency = parameterWithIdentifier("frequency", "Frequency", TestGainDSP::frequencyAddress,
                                                 ClosedRange<double>{0, 20000}, kAudioUnitParameterUnit_Hertz,
                                                 kSXParameterOptionsNoRamp);
        setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameter>>{gain, frequency}));
        gain->setValue(TestGainDSP::defaultGain);
        frequency->setValue(0);
    }
    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override {
        return createTestGainDSP(int(channelCount), sampleRate);
    }
    bool canProcessInPlace() const override { return true; }

    TestGainDSP& gainDSP() const { return *static_cast<TestGainDSP*>(kernel()); }
};

// The node-side declaration the registration helper reads.
struct TestGainGenerator {
    static AudioComponentDescription ComponentDescription() { return AUDescription::generator("tggn"); }
    using SXAudioUnitType = TestGainGeneratorUnit;
};
