/*
 * Builds the booster unit's tree of two linear gain parameters and supplies the DSP kernel that
 * applies them.
 */
#include "SXBoosterAudioUnit.h"

#include "AUParameterHelpers.h"
#include "SXBoosterDSP.h"

SXBoosterAudioUnit::SXBoosterAudioUnit(const AudioComponentDescription& description,
                                       AudioComponentInstantiationOptions options)
    : SXAudioUnitBase(description, options, kParameterScheduledEventCapacity) {
    auto left = parameterWithIdentifier("leftGain", "Left Boosting Amount", SXBoosterDSP::leftGainAddress, 0, 2,
                                        kAudioUnitParameterUnit_LinearGain, kSXParameterOptionsDefault);
    auto right = parameterWithIdentifier("rightGain", "Right Boosting Amount", SXBoosterDSP::rightGainAddress, 0, 2,
                                         kAudioUnitParameterUnit_LinearGain, kSXParameterOptionsDefault);
    setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameter>>{left, right}));
    // Both gains start at unity, the middle of their range: a sample of 0.5 times 1 stays 0.5,
    // while the range's ends would silence or double it.
    left->setValue(1);
    right->setValue(1);
}

SXDSPBase* SXBoosterAudioUnit::initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) {
    // The kernel comes back already initialised; nothing here keeps or deletes it, so it passes to
    // the caller.
    return createBoosterDSP(int(channelCount), sampleRate);
}
