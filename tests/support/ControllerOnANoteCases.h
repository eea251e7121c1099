#pragma once
// Every continuous parameter, moved by a learned controller just before a note while nothing sounds: the values it
// moves between and the settings that make it heard. The app's and the plug-in's tests play the same cases.
#include "BaseParameter.h"

#include <utility>
#include <vector>

struct ControllerOnANoteCase {
    BaseParameter parameter;
    float from, to;                                      // the controller's values, as parameter values 0...1
    std::vector<std::pair<BaseParameter, float>> setting;  // what makes the parameter heard
    bool clocked = false;  // a clock that runs free through silence places the wave: only the level can match

    // The gaps, in frames, between the controller and the note it comes with.
    static std::vector<int64_t> gaps() { return {0, 1, 64, 200}; }

    static std::vector<ControllerOnANoteCase> all() {
        using P = BaseParameter;
        return {
            {P::volume, 0.2f, 1.0f, {}},
            {P::volume, 1.0f, 0.2f, {}},
            {P::length, 0.0f, 1.0f, {{P::superSustainEnable, 0.0f}}},
            {P::modDepth, 0.0f, 1.0f, {}},
            {P::modTime, 0.1f, 1.0f, {{P::modDepth, 0.5f}}},
            {P::attack, 0.0f, 0.5f, {}},
            {P::glide, 0.0f, 1.0f, {}},
            {P::crushRate, 0.0f, 1.0f, {{P::crushEnable, 1.0f}}, true},
            {P::crushRate, 1.0f, 0.0f, {{P::crushEnable, 1.0f}}, true},
            {P::tuningSemi, 0.5f, 1.0f, {}},
            {P::distortAmount, 0.0f, 1.0f, {{P::distortEnable, 1.0f}}},
            {P::cutoff, 1.0f, 0.1f, {}},
            {P::cutoff, 0.1f, 1.0f, {}},
            {P::resonance, 0.0f, 1.0f, {{P::cutoff, 0.2f}}},
            {P::smashAmount, 1.0f, 0.0f, {{P::smashToggle, 1.0f}}},
            {P::smashAmount, 0.0f, 1.0f, {{P::smashToggle, 1.0f}}},
        };
    }
};
