/*
 * Builds the fader's parameter tree and supplies its kernel. The constructor creates seven
 * parameters, puts them in a tree and then gives each its starting value; initDSPWithSampleRate
 * makes the kernel separately, for the channel count and sample rate it is given.
 */
#include "SXFaderAudioUnit.h"

#include "AUParameterHelpers.h"
#include "SXFader.h"
#include "SXFaderDSP.h"

SXFaderAudioUnit::SXFaderAudioUnit(const AudioComponentDescription& description,
                                   AudioComponentInstantiationOptions options)
    : SXAudioUnitBase(description, options) {
    // Read once for both channels, so a later setGainRange leaves the bounds of this unit as they
    // are.
    const ClosedRange<double> gains = SXFader::gainRange();
    const auto flags = kSXParameterOptionsDefault;
    std::vector<std::shared_ptr<AUParameter>> parameters{
        parameterWithIdentifier("leftGain", "Left Gain", SXFaderDSP::leftGainAddress, AUValue(gains.lowerBound),
                                AUValue(gains.upperBound), kAudioUnitParameterUnit_LinearGain, flags),
        parameterWithIdentifier("rightGain", "Right Gain", SXFaderDSP::rightGainAddress, AUValue(gains.lowerBound),
                                AUValue(gains.upperBound), kAudioUnitParameterUnit_LinearGain, flags),
        parameterWithIdentifier("taper", "Taper", SXFaderDSP::taperAddress, 0.1f, 10, kAudioUnitParameterUnit_Generic,
                                flags),
        parameterWithIdentifier("skew", "Skew", SXFaderDSP::skewAddress, 0, 1, kAudioUnitParameterUnit_Generic, flags),
        parameterWithIdentifier("offset", "Offset", SXFaderDSP::offsetAddress, 0, 1000000000,
                                kAudioUnitParameterUnit_Generic, flags),
        parameterWithIdentifier("flipStereo", "Flip Stereo", SXFaderDSP::flipStereoAddress, 0, 1,
                                kAudioUnitParameterUnit_Boolean, flags),
        parameterWithIdentifier("mixToMono", "Mix To Mono", SXFaderDSP::mixToMonoAddress, 0, 1,
                                kAudioUnitParameterUnit_Boolean, flags),
    };
    setParameterTree(treeWithChildren(parameters));
    // Matched to the vector by position: both gains and the taper start at 1, the other four at 0.
    // The loop runs to the size of the vector, so a parameter added there needs an entry here as
    // well, or the read goes past the end of this array.
    const AUValue initial[] = {1, 1, 1, 0, 0, 0, 0};
    for (std::size_t address = 0; address < parameters.size(); ++address) parameters[address]->setValue(initial[address]);
}

SXDSPBase* SXFaderAudioUnit::initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) {
    return createFaderDSP(int32_t(channelCount), sampleRate);
}
