#include "SXFilterAudioUnit.h"

#include <limits>

#include "AUParameterHelpers.h"

SXFilterAudioUnit::SXFilterAudioUnit(const AudioComponentDescription& description,
                                     AudioComponentInstantiationOptions options,
                                     std::span<const SXFilterParameter> parameters, KernelFactory factory)
    : SXAudioUnitBase(description, options, kParameterScheduledEventCapacity), factory_(factory) {
    publishParameters(*this, parameters);
}

void SXFilterAudioUnit::publishParameters(SXAudioUnitBase& unit, std::span<const SXFilterParameter> parameters) {
    std::vector<std::shared_ptr<AUParameter>> children;
    children.reserve(parameters.size());
    for (std::size_t address = 0; address < parameters.size(); ++address) {
        const SXFilterParameter& p = parameters[address];
        children.push_back(parameterWithIdentifier(p.identifier, p.displayName, address, p.range(), p.unit,
                                                   kSXParameterOptionsDefault));
    }
    unit.setParameterTree(treeWithChildren(children));
    for (std::size_t address = 0; address < parameters.size(); ++address)
        children[address]->setValue(AUValue(parameters[address].defaultValue));
}

SXDSPBase* SXFilterAudioUnit::initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) {
    // A count the kernel's int cannot hold makes no kernel (and so no unit) rather than a wrapped one.
    if (channelCount > AVAudioChannelCount(std::numeric_limits<int>::max())) return nullptr;
    return factory_(int(channelCount), sampleRate);
}
