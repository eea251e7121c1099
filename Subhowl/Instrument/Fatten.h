#pragma once

#include "SXDelay.h"
#include "SXDryWetMixer.h"
#include "SXInput.h"
#include "SXMixer.h"
#include "SXNode.h"
#include "SXPanner.h"

#include <memory>

// A stereo widener: the input goes left, a 40 ms echo of it goes right, and a dry/wet crossfade chooses how
// much of that spread is heard (none at first). The instrument keeps it in reserve; nothing builds one yet.
class Fatten : public SXNode, public SXInput {
public:
    Fatten();
    static std::shared_ptr<Fatten> make() { return std::make_shared<Fatten>(); }

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    // Connections made to the node land on the input mixer.
    std::shared_ptr<AVAudioNode> inputNode() const override { return inputMixer_->avAudioNode(); }

    const std::shared_ptr<SXDryWetMixer>& dryWetMix() const { return dryWetMix_; }
    const std::shared_ptr<SXDelay>& delay() const { return delay_; }
    const std::shared_ptr<SXPanner>& pannedDelay() const { return pannedDelay_; }
    const std::shared_ptr<SXPanner>& pannedSource() const { return pannedSource_; }
    const std::shared_ptr<SXMixer>& wet() const { return wet_; }
    const std::shared_ptr<SXMixer>& inputMixer() const { return inputMixer_; }

private:
    std::shared_ptr<SXMixer> inputMixer_;
    std::shared_ptr<SXDelay> delay_;
    std::shared_ptr<SXPanner> pannedDelay_;
    std::shared_ptr<SXPanner> pannedSource_;
    std::shared_ptr<SXMixer> wet_;
    std::shared_ptr<SXDryWetMixer> dryWetMix_;
};
