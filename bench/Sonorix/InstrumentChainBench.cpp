// Cost per stereo frame of chain nodes made of several engine nodes, and of the instrument's whole chain, each
// rendered offline by the engine from a test generator (see StereoFrameBench.h for the measure and its reference).
// "Chain_Engine_Generator" renders the generator alone: subtract its figure for a node's own cost.

#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "OfflineChainRig.h"
#include "SXAmplitudeTracker.h"
#include "SXBooster.h"
#include "SXCompressor.h"
#include "SXDCBlock.h"
#include "SXDecimator.h"
#include "SXDryWetMixer.h"
#include "SXLowPassFilter.h"
#include "SXMixer.h"
#include "SXRhinoGuitarProcessor.h"
#include "SXTremolo.h"
#include "StereoFrameBench.h"

#include <memory>
#include <vector>

namespace {

using namespace StereoFrameBench;

// Builds the nodes after the source; the last one is the output. All are kept for the run.
using Nodes = std::vector<std::shared_ptr<SXNode>>;
using Build = std::function<Nodes(const std::shared_ptr<SXNode>& source)>;

void renderInEngine(benchmark::State& state, const Build& build) {
    FrameworkSession session;
    OfflineChainRig rig;
    auto source = rig.source(0.9f, 55);
    Nodes nodes = build(source);
    rig.play(nodes.empty() ? source : nodes.back());
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), kBlock);
    measure(state, [&](Block&) { SXManager::engine()->renderOffline(kBlock, *buffer); });
    SXManager::stop();
}

void Chain_Engine_Generator(benchmark::State& state) {
    renderInEngine(state, [](auto&) { return Nodes{}; });
}
BENCHMARK(Chain_Engine_Generator);

// Four mixers and the dynamics processor, compressing all the time.
void Chain_Engine_Compressor(benchmark::State& state) {
    renderInEngine(state, [](auto& source) { return Nodes{SXCompressor::make(source, -20, 6)}; });
}
BENCHMARK(Chain_Engine_Compressor);

// Three mixers and the low-pass unit.
void Chain_Engine_LowPassFilter(benchmark::State& state) {
    renderInEngine(state, [](auto& source) { return Nodes{SXLowPassFilter::make(source, 800, 6)}; });
}
BENCHMARK(Chain_Engine_LowPassFilter);

// The guitar-amp distortion beside the dry path, both heard.
void Chain_Engine_DryWetDistortion(benchmark::State& state) {
    renderInEngine(state, [](auto& source) {
        auto distortion = SXRhinoGuitarProcessor::make(source);
        return Nodes{distortion, SXDryWetMixer::make(source, distortion, 0.5)};
    });
}
BENCHMARK(Chain_Engine_DryWetDistortion);

// The instrument's chain in its order, every stage acting.
void Chain_Engine_WholeChain(benchmark::State& state) {
    renderInEngine(state, [](auto& source) {
        Nodes nodes{SXTremolo::make(source, 5, 0.5)};
        nodes.push_back(SXDecimator::make(nodes.back(), 0.05));
        auto layers = SXMixer::make({nodes.back()});
        auto distortion = SXRhinoGuitarProcessor::make(layers);
        nodes.insert(nodes.end(), {layers, distortion, SXDryWetMixer::make(layers, distortion, 0.5)});
        nodes.push_back(SXLowPassFilter::make(nodes.back(), 2000));
        nodes.push_back(SXCompressor::make(nodes.back(), -20, 6));
        nodes.push_back(SXBooster::make(nodes.back(), 0.8));
        nodes.push_back(SXAmplitudeTracker::make(nodes.back(), 10, 1, nullptr));
        nodes.push_back(SXDCBlock::make(nodes.back()));
        return nodes;
    });
}
BENCHMARK(Chain_Engine_WholeChain);

}  // namespace
