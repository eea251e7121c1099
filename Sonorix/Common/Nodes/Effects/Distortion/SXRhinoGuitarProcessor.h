#pragma once

#include "SXInput.h"
#include "SXNode.h"
#include "SXRhinoGuitarProcessorAudioUnit.h"
#include "SXSettings.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// The guitar-amp distortion: input gain, two-stage saturation, a three-band equaliser and an output gain.
// Values are stored as given; the unit clamps them (pre 0 ... 10, post 0 ... 1, bands -1 ... 1, distortion
// 1 ... 20). Before render resources exist a change jumps; afterwards it glides over rampDuration.
// "rampDuration" and the six values are published by key.
class SXRhinoGuitarProcessor : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXRhinoGuitarProcessorAudioUnit;
    static AudioComponentDescription ComponentDescription();

    SXRhinoGuitarProcessor(double preGain, double postGain, double lowGain, double midGain, double highGain,
                           double distortion);
    // Registers and instantiates the unit, feeds it the input (when given) and sets the six values at once.
    static std::shared_ptr<SXRhinoGuitarProcessor> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                        double preGain = 5, double postGain = 0.7,
                                                        double lowGain = 0, double midGain = 0, double highGain = 0,
                                                        double distortion = 1);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXRhinoGuitarProcessorAudioUnit>& internalAU() const { return internalAU_; }
    const std::shared_ptr<AUParameter>& preGainParameter() const { return preGainParameter_; }
    const std::shared_ptr<AUParameter>& postGainParameter() const { return postGainParameter_; }
    const std::shared_ptr<AUParameter>& lowGainParameter() const { return lowGainParameter_; }
    const std::shared_ptr<AUParameter>& midGainParameter() const { return midGainParameter_; }
    const std::shared_ptr<AUParameter>& highGainParameter() const { return highGainParameter_; }
    const std::shared_ptr<AUParameter>& distortionParameter() const { return distortionParameter_; }

    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    void setRampDuration(double seconds);
    double preGain() const { return preGain_.load(std::memory_order_relaxed); }
    void setPreGain(double value);
    double postGain() const { return postGain_.load(std::memory_order_relaxed); }
    void setPostGain(double value);
    double lowGain() const { return lowGain_.load(std::memory_order_relaxed); }
    void setLowGain(double value);
    double midGain() const { return midGain_.load(std::memory_order_relaxed); }
    void setMidGain(double value);
    double highGain() const { return highGain_.load(std::memory_order_relaxed); }
    void setHighGain(double value);
    double distortion() const { return distortion_.load(std::memory_order_relaxed); }
    void setDistortion(double value);

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    using UnitSetter = void (SXRhinoGuitarProcessorAudioUnit::*)(float);
    void send(std::atomic<double>& stored, double value, const std::shared_ptr<AUParameter>& parameter,
              UnitSetter setter, std::string_view key);

    std::shared_ptr<SXRhinoGuitarProcessorAudioUnit> internalAU_;
    std::shared_ptr<AUParameter> preGainParameter_, postGainParameter_, lowGainParameter_, midGainParameter_,
        highGainParameter_, distortionParameter_;
    // Set from whatever thread changes a parameter and read from others.
    std::atomic<double> rampDuration_{SXSettings::rampDuration()};
    std::atomic<double> preGain_, postGain_, lowGain_, midGain_, highGain_, distortion_;
};
