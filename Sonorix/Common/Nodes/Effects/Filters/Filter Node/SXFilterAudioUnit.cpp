#include "SXFilterAudioUnit.h"

#include <limits>

#include "AUParameterHelpers.h"

SXFilterAudioUnit::SXFilterAudioUnit(const AudioComponentDescription& description,
                                     AudioComponentInstantiationOptions options,
                                     std::span<const SXFilterParameter> parameters, KernelFactory factory,
                                     std::span<const SXFilterParameter> trailing)
    : SXAudioUnitBase(description, options, kParameterScheduledEventCapacity), factory_(factory) {
    publishParameters(*this, parameters, trailing);
}

void SXFilterAudioUnit::publishParameters(SXAudioUnitBase& unit, std::span<const SXFilterParameter> parameters,
                                          std::span<const SXFilterParameter> trailing) {
    std::vector<std::shared_ptr<AUParameter>> children;
    std::vector<double> defaults;
    children.reserve(parameters.size() + trailing.size());
    const auto add = [&](const SXFilterParameter& p, AUParameterAddress address) {
        // A switch acts at once: it has nothing to ramp.
        const AudioUnitParameterOptions flags =
            p.unit == kAudioUnitParameterUnit_Boolean ? kSXParameterOptionsNoRamp : kSXParameterOptionsDefault;
        children.push_back(parameterWithIdentifier(p.identifier, p.displayName, address, p.range(), p.unit, flags));
        defaults.push_back(p.defaultValue);
    };
    for (std::size_t address = 0; address < parameters.size(); ++address) add(parameters[address], address);
    // The address after the last parameter is the ramp duration's.
    for (std::size_t i = 0; i < trailing.size(); ++i) add(trailing[i], parameters.size() + 1 + i);
    unit.setParameterTree(treeWithChildren(children));
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->setValue(AUValue(defaults[i]));
}

SXDSPBase* SXFilterAudioUnit::initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) {
    // A count the kernel's int cannot hold makes no kernel (and so no unit) rather than a wrapped one.
    if (channelCount > AVAudioChannelCount(std::numeric_limits<int>::max())) return nullptr;
    return factory_(int(channelCount), sampleRate);
}
