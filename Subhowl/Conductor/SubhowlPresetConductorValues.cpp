// The preset operations that speak of the instrument's parameters and read a conductor's live values. They live
// beside the conductor so that the preset record does not depend on either.
#include "BaseParameter.h"
#include "Conductor.h"
#include "SubhowlPreset.h"

void SubhowlPreset::storeValues(const Conductor& conductor) {
    Pairs pairs;
    for (const auto& parameter : conductor.parameters())
        pairs.push_back(ParameterValuePair::make(parameter->param()->identifier(), parameter->param()->value()));
    parameterValues_ = std::move(pairs);
    modWheelDestination_ = conductor.modwheelDest();
}

bool SubhowlPreset::matchesValues(const Conductor* conductor) const {
    if (!conductor) return true;
    for (const auto& parameter : conductor->parameters())
        if (parameter->param()->value() != value(parameter->baseParameter())) return false;
    return true;
}

float SubhowlPreset::value(BaseParameter which) const {
    const std::string identifier = which.fullIdentifier();
    for (const auto& pair : parameterValues_)
        if (pair && pair->identifier() == identifier) return pair->value();
    return which.defaultValue();
}

bool SubhowlPreset::soundsAs(const SubhowlPreset& other) const {
    if (modWheelDestination_ != other.modWheelDestination_) return false;
    for (BaseParameter which : BaseParameter::parameterOrder())
        if (value(which) != other.value(which)) return false;
    return true;
}
