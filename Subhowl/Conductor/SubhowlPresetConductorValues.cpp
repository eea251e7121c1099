// The preset operations that speak of the instrument's parameters and read a conductor's live values. They live
// beside the conductor so that the preset record does not depend on either.
#include "BaseParameter.h"
#include "Conductor.h"
#include "SubhowlPreset.h"

namespace {

// The value `pairs` give the parameter: its first pair's, else the parameter's default.
float valueIn(const SubhowlPreset::Pairs& pairs, BaseParameter which) {
    const std::string identifier = which.fullIdentifier();
    for (const auto& pair : pairs)
        if (pair && pair->identifier() == identifier) return pair->value();
    return which.defaultValue();
}

}  // namespace

void SubhowlPreset::storeValues(const Conductor& conductor) {
    Pairs pairs;
    for (const auto& parameter : conductor.parameters())
        pairs.push_back(ParameterValuePair::make(parameter->param()->identifier(), parameter->param()->value()));
    setParameterValues(std::move(pairs));
    setModWheelDestination(conductor.modwheelDest());
}

bool SubhowlPreset::matchesValues(const Conductor* conductor) const {
    if (!conductor) return true;
    const auto pairs = parameterValues();
    for (const auto& parameter : conductor->parameters())
        if (parameter->param()->value() != valueIn(pairs, parameter->baseParameter())) return false;
    return true;
}

float SubhowlPreset::value(BaseParameter which) const { return valueIn(parameterValues(), which); }

bool SubhowlPreset::soundsAs(const SubhowlPreset& other) const {
    if (modWheelDestination() != other.modWheelDestination()) return false;
    const auto mine = parameterValues(), theirs = other.parameterValues();
    for (BaseParameter which : BaseParameter::parameterOrder())
        if (valueIn(mine, which) != valueIn(theirs, which)) return false;
    return true;
}
