/*
 * Publishes the tremolo's two parameters as a tree and creates its kernel for a given sample rate
 * and channel count. The constructor installs the tree first and then sets the starting values.
 */
#include "SXTremoloAudioUnit.h"

#include "AUParameterHelpers.h"
#include "SXTremoloDSP.h"

SXTremoloAudioUnit::SXTremoloAudioUnit(const AudioComponentDescription& description,
                                       AudioComponentInstantiationOptions options)
    : SXAudioUnitBase(description, options, kParameterScheduledEventCapacity) {
    auto frequency = parameterWithIdentifier("frequency", "Frequency (Hz)", SXTremoloDSP::frequencyAddress, 0, 100,
                                             kAudioUnitParameterUnit_Hertz, kSXParameterOptionsDefault);
    auto depth = parameterWithIdentifier("depth", "Depth", SXTremoloDSP::depthAddress, 0, 1,
                                         kAudioUnitParameterUnit_Generic, kSXParameterOptionsDefault);
    setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameter>>{frequency, depth}));
    // 10 and 1 equal defaultFrequency and defaultDepth of SXTremolo; keep the two places in step.
    frequency->setValue(10);
    depth->setValue(1);
}

SXDSPBase* SXTremoloAudioUnit::initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) {
    return createTremoloDSP(int(channelCount), sampleRate);
}
