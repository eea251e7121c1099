#pragma once

#include "ClosedRange.h"
#include "SXNode.h"
#include "SXOscillatorAudioUnit.h"
#include "SXOscillatorDSP.h"
#include "SXSettings.h"
#include "SXTable.h"
#include "SXToggleable.h"

#include <array>
#include <atomic>
#include <memory>

// A generator that reads a waveform table at frequency x detuningMultiplier + detuningOffset (Hz), scaled by
// amplitude, the same signal on every channel. It is silent until start() is called after its unit's render
// resources are allocated (each allocation stops it). The node keeps each value as given; the kernel clamps it
// to its range. The table is copied into the unit when the node is made; an empty one is refused with a log
// line and the node stays silent.
//
// "rampDuration" and the four parameters are published by key: a write by key goes through the setter, and
// every setter write tells the key's observers once. The values are atomics, so a setter may run on any one
// thread while others read.
class SXOscillator final : public SXNode, public SXToggleable {
public:
    using SXAudioUnitType = SXOscillatorAudioUnit;
    static constexpr std::size_t parameterCount = SXOscillatorDSP::parameters.size();
    using Values = std::array<double, parameterCount>;

    static AudioComponentDescription ComponentDescription();  // augn/oscl/Snrx
    static constexpr ClosedRange<double> frequencyRange = SXOscillatorDSP::parameters[0].range();
    static constexpr ClosedRange<double> amplitudeRange = SXOscillatorDSP::parameters[1].range();
    static constexpr ClosedRange<double> detuningOffsetRange = SXOscillatorDSP::parameters[2].range();
    static constexpr ClosedRange<double> detuningMultiplierRange = SXOscillatorDSP::parameters[3].range();
    static constexpr double defaultFrequency = 440;
    static constexpr double defaultAmplitude = 1;
    static constexpr double defaultDetuningOffset = 0;
    static constexpr double defaultDetuningMultiplier = 1;

    explicit SXOscillator(const Values& values);
    // A sine of 4096 values at 440 Hz, amplitude 1, no detuning.
    static std::shared_ptr<SXOscillator> make();
    // Registers and instantiates the unit, copies the table's values into it and sets the four values at once.
    static std::shared_ptr<SXOscillator> make(const std::shared_ptr<SXTable>& waveform, double frequency = defaultFrequency,
                                              double amplitude = defaultAmplitude,
                                              double detuningOffset = defaultDetuningOffset,
                                              double detuningMultiplier = defaultDetuningMultiplier);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXOscillatorAudioUnit>& internalAU() const { return internalAU_; }
    const std::shared_ptr<SXTable>& waveform() const { return waveform_; }
    const std::shared_ptr<AUParameter>& frequencyParameter() const { return parameters_[0]; }
    const std::shared_ptr<AUParameter>& amplitudeParameter() const { return parameters_[1]; }
    const std::shared_ptr<AUParameter>& detuningOffsetParameter() const { return parameters_[2]; }
    const std::shared_ptr<AUParameter>& detuningMultiplierParameter() const { return parameters_[3]; }

    double frequency() const { return parameterValue(0); }
    void setFrequency(double value) { setParameterValue(0, value); }
    double amplitude() const { return parameterValue(1); }
    void setAmplitude(double value) { setParameterValue(1, value); }
    double detuningOffset() const { return parameterValue(2); }
    void setDetuningOffset(double value) { setParameterValue(2, value); }
    double detuningMultiplier() const { return parameterValue(3); }
    void setDetuningMultiplier(double value) { setParameterValue(3, value); }
    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    // Sent every time, also when unchanged, once the unit exists.
    void setRampDuration(double seconds);

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    double parameterValue(std::size_t address) const { return values_[address].load(std::memory_order_relaxed); }
    // A changed value ramps to its clamped target once the unit is set up, else jumps; an equal one sends nothing.
    void setParameterValue(std::size_t address, double value);

    std::shared_ptr<SXOscillatorAudioUnit> internalAU_;
    std::shared_ptr<SXTable> waveform_;
    std::array<std::shared_ptr<AUParameter>, parameterCount> parameters_{};
    std::atomic<double> rampDuration_{SXSettings::rampDuration()};
    std::array<std::atomic<double>, parameterCount> values_{};
};
