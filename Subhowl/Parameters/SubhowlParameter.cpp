#include "SubhowlParameter.h"

#include "AUParameterTree.h"

SubhowlParameter::SubhowlParameter(BaseParameter baseParameter)
    : baseParameter_(baseParameter),
      param_(AUParameterTree::createParameter("", "", AUParameterAddress(baseParameter.rawValue()), 0, 1,
                                              kAudioUnitParameterUnit_Generic, std::nullopt, 0)) {}

void SubhowlParameter::makeParameter(float value) {
    const bool isWaveform = baseParameter_ == BaseParameter::waveform;
    param_ = AUParameterTree::createParameter(
        baseParameter_.fullIdentifier(), displayName(), AUParameterAddress(baseParameter_.rawValue()), 0.0f,
        isWaveform ? 127.0f : 1.0f, isWaveform ? kAudioUnitParameterUnit_Indexed : kAudioUnitParameterUnit_Generic,
        std::nullopt, defaultParameterFlags);
    param_->setValue(value);
}
