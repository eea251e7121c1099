// The preset operations that read a conductor's live values. They live beside the conductor so that the
// preset record does not depend on it.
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
    for (const auto& parameter : conductor->parameters()) {
        const float live = parameter->param()->value();
        const std::string identifier = parameter->baseParameter().fullIdentifier();
        float expected = parameter->baseParameter().defaultValue();
        for (const auto& pair : parameterValues_) {
            if (pair && pair->identifier() == identifier) {
                expected = pair->value();
                break;
            }
        }
        if (live != expected) return false;
    }
    return true;
}
