// Cost of each of the platform's built-in effect units per stereo frame, set up as the chain uses it, twice: the
// effect alone ("Chain_BuiltIn_…") and through its audio unit's render call, with the input pull and parameter
// events ("Chain_BuiltInUnit_…"). See StereoFrameBench.h for the measure and its reference.

#include "AVAudioUnit.h"
#include "BuiltInDelay.h"
#include "BuiltInDistortion.h"
#include "BuiltInDynamicsProcessor.h"
#include "BuiltInEffectRegistry.h"
#include "BuiltInHighPass.h"
#include "BuiltInHighShelf.h"
#include "BuiltInLowPass.h"
#include "BuiltInLowShelf.h"
#include "MusicDevice.h"
#include "StereoFrameBench.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace StereoFrameBench;

struct Setup {
    std::string name;
    std::function<std::unique_ptr<BuiltInEffect>()> make;
    AudioComponentDescription (*description)();
    std::vector<std::pair<AudioUnitParameterID, float>> settings;
    bool silentInput = false;  // fed silence instead of the tone (the effect alone only)
};

template <typename Effect>
std::unique_ptr<BuiltInEffect> make() {
    return std::make_unique<Effect>();
}

const std::vector<Setup>& setups() {
    using D = BuiltInDistortion;
    using P = BuiltInDynamicsProcessor;
    static const std::vector<Setup> all = {
        // Every stage busy: the unit's defaults plus the ring modulator and rounding.
        {"Distortion_AllStages", make<D>, BuiltInEffectRegistry::distortionDescription,
         {{D::RingModMix, 50}, {D::Rounding, 80}}},
        // As the decimator sets it up: delay, polynomial and ring modulation mixes at 0.
        {"Distortion_AsDecimator", make<D>, BuiltInEffectRegistry::distortionDescription,
         {{D::Decimation, 3.33f}, {D::FinalMix, 100}, {D::PolynomialMix, 0}, {D::RingModMix, 0}, {D::DelayMix, 0}}},
        // As the instrument leaves its crusher and bit-depth degrader: every mix at 0, no decimation, no rounding;
        // fed silence, and (playing) the tone.
        {"Distortion_InstrumentDefault", make<D>, BuiltInEffectRegistry::distortionDescription,
         {{D::Decimation, 0}, {D::Rounding, 0}, {D::FinalMix, 0}, {D::PolynomialMix, 0}, {D::RingModMix, 0},
          {D::DelayMix, 0}},
         true},
        {"Distortion_InstrumentDefaultPlaying", make<D>, BuiltInEffectRegistry::distortionDescription,
         {{D::Decimation, 0}, {D::Rounding, 0}, {D::FinalMix, 0}, {D::PolynomialMix, 0}, {D::RingModMix, 0},
          {D::DelayMix, 0}}},
        {"LowPass", make<BuiltInLowPass>, BuiltInEffectRegistry::lowPassFilterDescription,
         {{BuiltInLowPass::CutoffFrequency, 800}, {BuiltInLowPass::Resonance, 12}}},
        // As the instrument's master low-pass sits by default: wide open.
        {"LowPass_Open", make<BuiltInLowPass>, BuiltInEffectRegistry::lowPassFilterDescription,
         {{BuiltInLowPass::CutoffFrequency, 44100}}},
        {"HighPass", make<BuiltInHighPass>, BuiltInEffectRegistry::highPassFilterDescription,
         {{BuiltInHighPass::CutoffFrequency, 40}, {BuiltInHighPass::Resonance, 6}}},
        {"LowShelf", make<BuiltInLowShelf>, BuiltInEffectRegistry::lowShelfFilterDescription,
         {{BuiltInLowShelf::CutoffFrequency, 80}, {BuiltInLowShelf::Gain, 6}}},
        {"HighShelf", make<BuiltInHighShelf>, BuiltInEffectRegistry::highShelfFilterDescription,
         {{BuiltInHighShelf::CutoffFrequency, 10000}, {BuiltInHighShelf::Gain, -6}}},
        // Compressing all the time (the tone is far above the threshold), the costlier path.
        {"DynamicsProcessor", make<P>, BuiltInEffectRegistry::dynamicsProcessorDescription,
         {{P::Threshold, -20}, {P::HeadRoom, 6}, {P::MasterGain, 20}}},
        // As the instrument's master limiter runs by default, mixed out: its input is silence.
        {"DynamicsProcessor_MixedOut", make<P>, BuiltInEffectRegistry::dynamicsProcessorDescription, {}, true},
        {"Delay", make<BuiltInDelay>, BuiltInEffectRegistry::delayDescription,
         {{BuiltInDelay::DelayTime, 0.04f}, {BuiltInDelay::Feedback, 50}, {BuiltInDelay::WetDryMix, 100}}},
    };
    return all;
}

void alone(benchmark::State& state, const Setup& setup) {
    auto effect = setup.make();
    effect->prepare(kRate, kBlock, 2);
    for (auto [id, value] : setup.settings) effect->setParameter(id, value);
    const std::vector<float> silence(kBlock, 0.0f);
    measure(state, [&](Block& b) {
        const std::array<const float*, 2> in = setup.silentInput
                                                   ? std::array<const float*, 2>{silence.data(), silence.data()}
                                                   : std::array<const float*, 2>{b.input[0].data(), b.input[1].data()};
        const std::array<float*, 2> out{b.output[0].data(), b.output[1].data()};
        effect->process(in.data(), out.data(), kBlock);
    });
}

void throughUnit(benchmark::State& state, const Setup& setup) {
    auto node = std::make_shared<AVAudioUnitEffect>(setup.description());
    auto unit = node->auAudioUnit();
    measureUnitRender(state, *unit, [&] {
        for (auto [id, value] : setup.settings)
            AudioUnitSetParameter(node->audioUnit(), id, kAudioUnitScope_Global, 0, value, 0);
    });
}

// The same unit at rest, as the instrument leaves it between notes: only what runs free moves on.
void distortionPassingSilence(benchmark::State& state) {
    const Setup& setup = *std::find_if(setups().begin(), setups().end(),
                                       [](const Setup& s) { return s.name == "Distortion_InstrumentDefault"; });
    auto effect = setup.make();
    effect->prepare(kRate, kBlock, 2);
    for (auto [id, value] : setup.settings) effect->setParameter(id, value);
    measure(state, [&](Block&) { effect->passSilence(kBlock); });
}

const bool registered = [] {
    for (auto& setup : setups()) {
        benchmark::RegisterBenchmark(("Chain_BuiltIn_" + setup.name).c_str(),
                                     [&setup](benchmark::State& s) { alone(s, setup); });
        if (setup.silentInput) continue;
        benchmark::RegisterBenchmark(("Chain_BuiltInUnit_" + setup.name).c_str(),
                                     [&setup](benchmark::State& s) { throughUnit(s, setup); });
    }
    benchmark::RegisterBenchmark("Chain_BuiltIn_Distortion_InstrumentDefaultAtRest", distortionPassingSilence);
    return true;
}();

}  // namespace
