#pragma once

#include "SXBandPassButterworthFilterDSP.h"
#include "SXBandRejectButterworthFilterDSP.h"
#include "SXEqualizerFilterDSP.h"
#include "SXFormantFilterDSP.h"
#include "SXHighPassButterworthFilterDSP.h"
#include "SXHighShelfParametricEqualizerFilterDSP.h"
#include "SXKorgLowPassFilterDSP.h"
#include "SXLowPassButterworthFilterDSP.h"
#include "SXLowShelfParametricEqualizerFilterDSP.h"
#include "SXModalResonanceFilterDSP.h"
#include "SXMoogLadderDSP.h"
#include "SXPeakingParametricEqualizerFilterDSP.h"
#include "SXResonantFilterDSP.h"
#include "SXRolandTB303FilterDSP.h"
#include "SXStringResonatorDSP.h"
#include "SXThreePoleLowpassFilterDSP.h"
#include "SXToneComplementFilterDSP.h"
#include "SXToneFilterDSP.h"

#include <string>
#include <vector>

// Every member of the filter family's kernels: its factory and its parameters' ranges and defaults in address
// order, as the tests expect them.
struct FilterKernelMember {
    std::string name;
    SXDSPBase* (*create)(int channelCount, double sampleRate);
    std::vector<SXFilterParameter> parameters;
};

inline const std::vector<FilterKernelMember>& filterKernelMembers() {
    static const std::vector<FilterKernelMember> members = {
        {"MoogLadder", createMoogLadderDSP, {{12, 22050, 1000}, {0, 2, 0.5f}}},
        {"KorgLowPassFilter", createKorgLowPassFilterDSP, {{0, 22050, 1000}, {0, 2, 1}, {0, 10, 0}}},
        {"RolandTB303Filter", createRolandTB303FilterDSP, {{12, 20000, 500}, {0, 2, 0.5f}, {0, 4, 2}, {0, 1, 0.5f}}},
        {"ThreePoleLowpassFilter", createThreePoleLowpassFilterDSP, {{0, 2, 0.5f}, {12, 20000, 1500}, {0, 2, 0.5f}}},
        {"ResonantFilter", createResonantFilterDSP, {{100, 20000, 4000}, {0, 10000, 1000}}},
        {"ToneFilter", createToneFilterDSP, {{12, 20000, 1000}}},
        {"ToneComplementFilter", createToneComplementFilterDSP, {{12, 20000, 1000}}},
        {"LowShelfParametricEqualizerFilter", createLowShelfParametricEqualizerFilterDSP,
         {{12, 20000, 1000}, {0, 10, 1}, {0, 2, 0.707f}}},
        {"HighShelfParametricEqualizerFilter", createHighShelfParametricEqualizerFilterDSP,
         {{12, 20000, 1000}, {0, 10, 1}, {0, 2, 0.707f}}},
        {"PeakingParametricEqualizerFilter", createPeakingParametricEqualizerFilterDSP,
         {{12, 20000, 1000}, {0, 10, 1}, {0, 2, 0.707f}}},
        {"EqualizerFilter", createEqualizerFilterDSP, {{12, 20000, 1000}, {0, 20000, 100}, {0, 10, 10}}},
        {"LowPassButterworthFilter", createLowPassButterworthFilterDSP, {{12, 20000, 1000}}},
        {"HighPassButterworthFilter", createHighPassButterworthFilterDSP, {{12, 20000, 500}}},
        {"BandPassButterworthFilter", createBandPassButterworthFilterDSP, {{12, 20000, 2000}, {0, 20000, 100}}},
        {"BandRejectButterworthFilter", createBandRejectButterworthFilterDSP, {{12, 20000, 3000}, {0, 20000, 2000}}},
        {"FormantFilter", createFormantFilterDSP, {{12, 20000, 1000}, {0, 0.1f, 0.007f}, {0, 0.1f, 0.04f}}},
        {"ModalResonanceFilter", createModalResonanceFilterDSP, {{12, 20000, 500}, {0, 100, 50}}},
        {"StringResonator", createStringResonatorDSP, {{12, 10000, 100}, {0, 1, 0.95f}}},
    };
    return members;
}
