#pragma once

#include "SXInput.h"
#include "SXNode.h"
#include "SXTesterAudioUnit.h"
#include "SXToggleable.h"

#include <cstdint>
#include <memory>
#include <string>

// Records the first `samples` samples of its input (channels interleaved, frame by frame) and gives their MD5
// digest, to compare a chain's output with a known one. It outputs silence and records from its first rendered
// frame; stop() pauses the recording and start() resumes it. The digest is "" without a unit, while a render is
// still recording, and once render resources are released.
class SXTester final : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXTesterAudioUnit;
    static AudioComponentDescription ComponentDescription();  // aufx/tstr/Snrx

    explicit SXTester(int64_t samples) : totalSamples_(samples) {}
    // Registers and instantiates the unit, feeds it the input (when given) and sets the count to record. A count
    // outside 0 ... 2147483647, or one whose recording cannot be made, is refused with a log line: nothing is
    // recorded then.
    static std::shared_ptr<SXTester> make(const std::shared_ptr<SXNode>& input, int64_t samples);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXTesterAudioUnit>& internalAU() const { return internalAU_; }
    int64_t totalSamples() const { return totalSamples_; }

    std::string MD5() const { return internalAU_ ? internalAU_->md5() : std::string(); }
    // While fewer than the total are recorded.
    bool isStarted() const override { return internalAU_ && internalAU_->samples() < totalSamples_; }
    void start() override;
    void stop() override;

private:
    std::shared_ptr<SXTesterAudioUnit> internalAU_;
    int64_t totalSamples_;
};
