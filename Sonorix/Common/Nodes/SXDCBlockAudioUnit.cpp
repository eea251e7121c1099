/*
 * Sets up a unit with an empty parameter tree and a DC blocking kernel made for the given channel
 * count and sample rate.
 */
#include "SXDCBlockAudioUnit.h"

#include "AUParameterHelpers.h"
#include "SXDCBlockDSP.h"

SXDCBlockAudioUnit::SXDCBlockAudioUnit(const AudioComponentDescription& description,
                                       AudioComponentInstantiationOptions options)
    : SXAudioUnitBase(description, options, kParameterScheduledEventCapacity) {
    setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameter>>{}));
}

SXDSPBase* SXDCBlockAudioUnit::initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) {
    // The new kernel is already initialised and passes to the caller.
    return createDCBlockDSP(int(channelCount), sampleRate);
}
