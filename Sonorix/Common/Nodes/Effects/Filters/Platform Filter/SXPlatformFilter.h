#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "AUWrapper.h"
#include "AVAudioUnit.h"
#include "ClosedRange.h"
#include "SXInput.h"
#include "SXMixer.h"
#include "SXNode.h"
#include "SXToggleable.h"

// One of the platform's two-parameter filter units with a dry/wet crossfade around it:
//   input(s) → inputMixer → inputGain (1 - mix) → mixer            (dry)
//   inputMixer → effectGain (mix) → platform unit → mixer          (wet)
// Parameters 0 and 1 go straight to the unit (global scope, element 0), without a ramp. The setters clamp to
// the member's ranges; the initialiser's values are stored and sent as given. Stopping bypasses (mix 0), it
// does not mute.
//
// The two parameters (under the member's keys), "dryWetMix" and "isStarted" are published by key; every write
// tells the key's observers once. "isStarted" written by key goes through start and stop, so that the mix
// always matches it.
//
// Threads: every value is an atomic, so a setter may run on any one thread while others read.
class SXPlatformFilter : public SXNode, public SXInput, public SXToggleable {
public:
    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    // Connections to the filter land on the input mixer.
    std::shared_ptr<AVAudioNode> inputNode() const override { return inputMixer_->avAudioNode(); }

    const AUWrapper& au() const { return au_; }
    const std::shared_ptr<SXMixer>& mixer() const { return mixer_; }
    const std::shared_ptr<SXMixer>& inputGain() const { return inputGain_; }
    const std::shared_ptr<SXMixer>& effectGain() const { return effectGain_; }
    const std::shared_ptr<SXMixer>& inputMixer() const { return inputMixer_; }
    const std::shared_ptr<AVAudioUnitEffect>& internalEffect() const { return internalEffect_; }

    // 0 only the input, 1 only the filtered signal; clamped to 0 ... 1 (not a number is dry only).
    double dryWetMix() const { return dryWetMix_.load(std::memory_order_relaxed); }
    void setDryWetMix(double mix);
    double lastKnownMix() const { return lastKnownMix_.load(std::memory_order_relaxed); }

    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    // The flag alone: the mix stays as it is.
    void setIsStarted(bool started);
    void start() override;
    void stop() override;

    // Stops, then takes the inner mixers and the unit out of the engine. A second call finds nothing attached
    // and does nothing.
    void detach() override;

protected:
    // One of the unit's two parameters: the key it is published under and the range its setter clamps to.
    struct Parameter {
        const char* key;
        ClosedRange<double> range;
    };

    // The unit's parameters 0 and 1 and their first values, sent to the unit in `sendOrder`.
    SXPlatformFilter(const AudioComponentDescription& unitDescription, const std::shared_ptr<SXNode>& input,
                     std::array<Parameter, 2> parameters, std::array<double, 2> values,
                     std::array<AudioUnitParameterID, 2> sendOrder = {0, 1});

    double parameterValue(AudioUnitParameterID parameter) const {
        return values_[parameter].load(std::memory_order_relaxed);
    }
    // Clamps, stores and sends, also when the value is unchanged.
    void setParameterValue(AudioUnitParameterID parameter, double value);

private:
    std::array<Parameter, 2> parameters_;
    std::array<std::atomic<double>, 2> values_;
    AUWrapper au_;
    std::shared_ptr<SXMixer> mixer_;
    std::atomic<double> dryWetMix_{1};
    std::atomic<double> lastKnownMix_{1};
    std::shared_ptr<SXMixer> inputGain_;
    std::shared_ptr<SXMixer> effectGain_;
    std::shared_ptr<SXMixer> inputMixer_;
    std::shared_ptr<AVAudioUnitEffect> internalEffect_;
    std::atomic<bool> isStarted_{true};
};
