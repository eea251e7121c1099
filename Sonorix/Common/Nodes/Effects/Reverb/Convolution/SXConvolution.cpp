/*
 * Builds the convolution node and loads its impulse response. make has the unit created, and its
 * callback sets the partition length, reads the file into the kernel, builds the engine and starts
 * it, in that order. The engine works from the length and response present when it is built, so
 * both have to come first.
 */
#include "SXConvolution.h"

#include "AudioComponentDescriptions.h"
#include "SXComponent.h"
#include "SXImpulseResponseFile.h"
#include "SXLog.h"
#include "SXNodeUnitInstantiation.h"

AudioComponentDescription SXConvolution::ComponentDescription() {
    static const AudioComponentDescription description = AUDescription::effect("conv");
    return description;
}

SXConvolution::SXConvolution(URL impulseResponseFileURL, int64_t partitionLength)
    : impulseResponseFileURL_(std::move(impulseResponseFileURL)), partitionLength_(partitionLength) {}

std::shared_ptr<SXConvolution> SXConvolution::make(const std::shared_ptr<SXNode>& input,
                                                   const URL& impulseResponseFileURL, int64_t partitionLength) {
    registerComponent<SXConvolution>();
    auto node = std::make_shared<SXConvolution>(impulseResponseFileURL, partitionLength);
    // Weak, so that a stored callback would not keep the node alive.
    std::weak_ptr<SXConvolution> weakNode = node;
    instantiateNodeUnit<SXConvolution, SXConvolutionAudioUnit>(
        node, &SXConvolution::internalAU_, input, [weakNode, partitionLength](SXConvolutionAudioUnit& au) {
            int64_t length = partitionLength;
            // A length of 3000, for example, becomes 2048 for the unit, while partitionLength()
            // still reports 3000.
            if (!SXConvolutionDSP::isValidPartitionLength(length)) {
                SXLog("Partition length", length, "is not a power of two from 4 to",
                      SXConvolutionDSP::kLongestPartitionLength, "; using", SXConvolutionDSP::kDefaultPartitionLength);
                length = SXConvolutionDSP::kDefaultPartitionLength;
            }
            au.setPartitionLength(int32_t(length));
            // readAudioFile installs through internalAU_, not through au, so that member has to be
            // set before this callback runs.
            if (auto self = weakNode.lock()) self->readAudioFile();
            au.initConvolutionEngine();
            au.start();
        });
    // Without a unit the file is still read, its failures logged, and nothing reaches a kernel.
    if (!node->internalAU_) node->readAudioFile();
    return node;
}

void SXConvolution::start() {
    if (internalAU_) internalAU_->start();
}

void SXConvolution::stop() {
    if (internalAU_) internalAU_->stop();
}

void SXConvolution::readAudioFile() {
    auto response = SXImpulseResponseFile::read(impulseResponseFileURL_, SXSettings::audioFormat().sampleRate());
    // release() gives up ownership of the buffer to the unit. It runs only when there is a unit to
    // take it; otherwise the response frees its samples on return.
    if (response && internalAU_) internalAU_->setupAudioFileTable(response->samples.release(), response->frames);
}
