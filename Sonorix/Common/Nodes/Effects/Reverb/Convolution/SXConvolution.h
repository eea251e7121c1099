#pragma once

#include "SXConvolutionAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"
#include "URL.h"

#include <cstdint>
#include <memory>

// Convolves its input with an impulse response read from an audio file (one or two channels, any rate, read as
// one channel at the framework's rate) when the node is made: every channel gets the response × 0.05, one
// partition late. The file is outside input: a file that cannot be read, has more than two channels or is
// longer than SXImpulseResponseFile::kLongestResponse frames is refused with a log line, and the node then passes its input.
// The partition length and the file are read once, when the node is made; changing them later, or reading the
// file again, does not change the sound.
class SXConvolution : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXConvolutionAudioUnit;
    static AudioComponentDescription ComponentDescription();

    SXConvolution(URL impulseResponseFileURL, int64_t partitionLength);
    ~SXConvolution() override = default;

    // A partition length that is not a power of two from 4 to 65536 is logged and 2048 is used.
    static std::shared_ptr<SXConvolution> make(const std::shared_ptr<SXNode>& input, const URL& impulseResponseFileURL,
                                               int64_t partitionLength = 2048);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXConvolutionAudioUnit>& internalAU() const { return internalAU_; }

    const URL& impulseResponseFileURL() const { return impulseResponseFileURL_; }
    void setImpulseResponseFileURL(URL url) { impulseResponseFileURL_ = std::move(url); }
    int64_t partitionLength() const { return partitionLength_; }
    void setPartitionLength(int64_t length) { partitionLength_ = length; }

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

    // Reads the file into one channel of floats at the framework's rate and installs it in the kernel. Every
    // failure is logged and installs nothing. The engines keep the response they were set up with.
    void readAudioFile();

private:
    std::shared_ptr<SXConvolutionAudioUnit> internalAU_;
    URL impulseResponseFileURL_;
    int64_t partitionLength_ = 2048;
};
