/*
 * Builds one constant table that pairs each filter kernel's factory with the parameter list it is
 * expected to expose. The values are written out by hand rather than read from the kernel classes,
 * so a range or default changed in a kernel no longer agrees with its row here. The table is
 * created on the first call and handed out by reference afterwards. Rows are looked up by name:
 * FilterNodeMember::kernel() in the node table finds a node's row this way, so both tables have to
 * spell a name alike.
 */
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

// Every member of the filter family's kernels: its factory and its parameters in address order (identifier,
// display name, unit, range, default), as the tests expect them.
struct FilterKernelMember {
    // The row's key, compared whole and case-sensitively. It has to stay unique, because the
    // lookup stops at the first match and a second row of the same name would never be found.
    std::string name;
    // A plain function pointer, so a factory must have exactly this signature. The caller picks
    // the channel count and sample rate; the table holds neither.
    SXDSPBase* (*create)(int channelCount, double sampleRate);
    // Owned copies, where the effect table's rows hold only a span onto the kernel's own list.
    // Position matters: ThreePoleLowpassFilter lists distortion before cutoffFrequency, while
    // MoogLadder starts with cutoffFrequency, so swapping two entries changes which address each
    // one describes.
    std::vector<SXFilterParameter> parameters;
};

// Inline, so the source files including this header share one table instead of each building its
// own.
inline const std::vector<FilterKernelMember>& filterKernelMembers() {
    // Kept local so that names as short as these do not leak into every file that includes the
    // header. One auto declaration must deduce the same type for each of its names, so a unit
    // constant of another type needs a declaration of its own.
    constexpr auto Hz = kAudioUnitParameterUnit_Hertz, Generic = kAudioUnitParameterUnit_Generic,
                   Percent = kAudioUnitParameterUnit_Percent, Seconds = kAudioUnitParameterUnit_Seconds;
    // Initialized once, on the first call, even if several threads arrive together. The three
    // numbers ending an entry are minimum, maximum and default: MoogLadder's cutoffFrequency runs
    // from 12 to 22050 and starts at 1000. Percent only labels the unit and does not scale the
    // numbers: resonance there runs from 0 to 2, not to 100.
    static const std::vector<FilterKernelMember> members = {
        {"MoogLadder", createMoogLadderDSP, {
            {"cutoffFrequency", "Cutoff Frequency (Hz)", Hz, 12, 22050, 1000},
            {"resonance", "Resonance (%)", Percent, 0, 2, 0.5},
        }},
        {"KorgLowPassFilter", createKorgLowPassFilterDSP, {
            {"cutoffFrequency", "Filter cutoff", Hz, 0, 22050, 1000},
            {"resonance", "Filter resonance (should be between 0-2)", Generic, 0, 2, 1.0},
            {"saturation", "Filter saturation.", Generic, 0, 10, 0.0},
        }},
        {"RolandTB303Filter", createRolandTB303FilterDSP, {
            {"cutoffFrequency", "Cutoff Frequency (Hz)", Hz, 12, 20000, 500},
            {"resonance", "Resonance", Generic, 0, 2, 0.5},
            {"distortion", "Distortion", Generic, 0, 4, 2.0},
            {"resonanceAsymmetry", "Resonance Asymmetry", Generic, 0, 1, 0.5},
        }},
        {"ThreePoleLowpassFilter", createThreePoleLowpassFilterDSP, {
            {"distortion", "Distortion (%)", Percent, 0, 2, 0.5},
            {"cutoffFrequency", "Cutoff Frequency (Hz)", Hz, 12, 20000, 1500},
            {"resonance", "Resonance (%)", Percent, 0, 2, 0.5},
        }},
        {"ResonantFilter", createResonantFilterDSP, {
            {"frequency", "Center frequency of the filter, or frequency position of the peak response.", Hz, 100, 20000, 4000},
            {"bandwidth", "Bandwidth of the filter.", Hz, 0, 10000, 1000},
        }},
        {"ToneFilter", createToneFilterDSP, {
            {"halfPowerPoint", "Half-Power Point (Hz)", Hz, 12, 20000, 1000},
        }},
        {"ToneComplementFilter", createToneComplementFilterDSP, {
            {"halfPowerPoint", "Half-Power Point (Hz)", Hz, 12, 20000, 1000},
        }},
        {"LowShelfParametricEqualizerFilter", createLowShelfParametricEqualizerFilterDSP, {
            {"cornerFrequency", "Corner Frequency (Hz)", Hz, 12, 20000, 1000},
            {"gain", "Gain", Generic, 0, 10, 1},
            {"q", "Q", Generic, 0, 2, 0.707},
        }},
        {"HighShelfParametricEqualizerFilter", createHighShelfParametricEqualizerFilterDSP, {
            {"centerFrequency", "Corner Frequency (Hz)", Hz, 12, 20000, 1000},
            {"gain", "Gain", Generic, 0, 10, 1},
            {"q", "Q", Generic, 0, 2, 0.707},
        }},
        {"PeakingParametricEqualizerFilter", createPeakingParametricEqualizerFilterDSP, {
            {"centerFrequency", "Center Frequency (Hz)", Hz, 12, 20000, 1000},
            {"gain", "Gain", Generic, 0, 10, 1},
            {"q", "Q", Generic, 0, 2, 0.707},
        }},
        {"EqualizerFilter", createEqualizerFilterDSP, {
            {"centerFrequency", "Center Frequency (Hz)", Hz, 12, 20000, 1000},
            {"bandwidth", "Bandwidth (Hz)", Hz, 0, 20000, 100},
            {"gain", "Gain (%)", Percent, 0, 10, 10},
        }},
        {"LowPassButterworthFilter", createLowPassButterworthFilterDSP, {
            {"cutoffFrequency", "Cutoff Frequency (Hz)", Hz, 12, 20000, 1000},
        }},
        {"HighPassButterworthFilter", createHighPassButterworthFilterDSP, {
            {"cutoffFrequency", "Cutoff Frequency (Hz)", Hz, 12, 20000, 500},
        }},
        {"BandPassButterworthFilter", createBandPassButterworthFilterDSP, {
            {"centerFrequency", "Center Frequency (Hz)", Hz, 12, 20000, 2000},
            {"bandwidth", "Bandwidth (Hz)", Hz, 0, 20000, 100},
        }},
        {"BandRejectButterworthFilter", createBandRejectButterworthFilterDSP, {
            {"centerFrequency", "Center Frequency (Hz)", Hz, 12, 20000, 3000},
            {"bandwidth", "Bandwidth (Hz)", Hz, 0, 20000, 2000},
        }},
        {"FormantFilter", createFormantFilterDSP, {
            {"centerFrequency", "Center Frequency (Hz)", Hz, 12, 20000, 1000},
            {"attackDuration", "Impulse response attack time (Seconds)", Seconds, 0, 0.1, 0.007},
            {"decayDuration", "Impulse reponse decay time (Seconds)", Seconds, 0, 0.1, 0.04},
        }},
        {"ModalResonanceFilter", createModalResonanceFilterDSP, {
            {"frequency", "Resonant Frequency (Hz)", Hz, 12, 20000, 500},
            {"qualityFactor", "Quality Factor", Generic, 0, 100, 50},
        }},
        {"StringResonator", createStringResonatorDSP, {
            {"fundamentalFrequency", "Fundamental Frequency (Hz)", Hz, 12, 10000, 100},
            {"feedback", "Feedback (%)", Generic, 0, 1, 0.95},
        }},
    };
    // The vector never changes once built, so references to its rows stay valid until static
    // objects are destroyed at exit; kernel() in the node table hands out such references.
    return members;
}
