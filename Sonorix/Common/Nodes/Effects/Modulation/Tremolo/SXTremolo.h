#pragma once

#include "ClosedRange.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXSettings.h"
#include "SXTable.h"
#include "SXToggleable.h"
#include "SXTremoloAudioUnit.h"

#include <atomic>
#include <memory>

// Modulates the amplitude of its input with a waveform table: the gain swings between 1 - depth and 1 (with the
// default positive sine) at `frequency` cycles per second. Changes after set-up glide over rampDuration.
// Frequency and depth are sent as given, without clamping.
class SXTremolo : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXTremoloAudioUnit;
    static AudioComponentDescription ComponentDescription();  // aufx/trem/Snrx
    static constexpr ClosedRange<double> frequencyRange{0, 100};
    static constexpr double defaultFrequency = 10;
    static constexpr ClosedRange<double> depthRange{0, 1};
    static constexpr double defaultDepth = 1;
    // A new positive sine of 4096 entries, phase 0.
    static std::shared_ptr<SXTable> defaultWaveform();

    SXTremolo(double frequency, double depth);
    // Registers and instantiates the unit, feeds it the input (when given), copies the waveform's entries into
    // the unit and sets frequency and depth at once. Without a waveform the node passes its input through.
    static std::shared_ptr<SXTremolo> make(const std::shared_ptr<SXNode>& input = nullptr,
                                           double frequency = defaultFrequency, double depth = defaultDepth,
                                           const std::shared_ptr<SXTable>& waveform = defaultWaveform());

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXTremoloAudioUnit>& internalAU() const { return internalAU_; }
    const std::shared_ptr<AUParameter>& frequencyParameter() const { return frequencyParameter_; }
    const std::shared_ptr<AUParameter>& depthParameter() const { return depthParameter_; }

    double frequency() const { return frequency_.load(std::memory_order_relaxed); }
    void setFrequency(double frequency);
    double depth() const { return depth_.load(std::memory_order_relaxed); }
    void setDepth(double depth);
    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    // Sent to the kernel every time, once the unit exists.
    void setRampDuration(double seconds);

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    void send(const std::shared_ptr<AUParameter>& parameter, AUParameterAddress address, double value);

    std::shared_ptr<SXTremoloAudioUnit> internalAU_;
    std::shared_ptr<AUParameter> frequencyParameter_;
    std::shared_ptr<AUParameter> depthParameter_;
    // Set from whatever thread changes a parameter and read from others.
    std::atomic<double> rampDuration_{SXSettings::rampDuration()};
    std::atomic<double> frequency_;
    std::atomic<double> depth_;
};
