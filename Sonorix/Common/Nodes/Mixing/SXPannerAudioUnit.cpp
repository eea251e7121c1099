/*
 * Gives the panner's unit a tree with one parameter, set to centre, and makes its kernel for the
 * given channel count and sample rate.
 */
#include "SXPannerAudioUnit.h"

#include "AUParameterHelpers.h"
#include "SXPannerDSP.h"

SXPannerAudioUnit::SXPannerAudioUnit(const AudioComponentDescription& description,
                                     AudioComponentInstantiationOptions options)
    : SXAudioUnitBase(description, options, kParameterScheduledEventCapacity) {
    // The bounds repeat SXPanner::panRange as literals, so a change to either has to be made in
    // both.
    auto pan = parameterWithIdentifier(
        "pan", "Panning. A value of -1 is hard left, and a value of 1 is hard right, and 0 is center.",
        SXPannerDSP::panAddress, -1, 1, kAudioUnitParameterUnit_Generic, kSXParameterOptionsDefault);
    setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameter>>{pan}));
    pan->setValue(0);
}

SXDSPBase* SXPannerAudioUnit::initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) {
    return createPannerDSP(int(channelCount), sampleRate);
}
