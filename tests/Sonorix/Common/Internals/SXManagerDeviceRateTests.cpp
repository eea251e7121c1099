// A device that moves to another rate (a JACK server joined at its own): the manager restarts the engine there,
// and every kernel takes the new rate with all it works out from the rate (filter and equaliser coefficients,
// delay lengths, envelope and tracking times, oscillator steps). A node made before the move then renders, sample
// for sample, as the same node made at the new rate from the start; one left at the old rate does not.
#include "SXAudioUnitManager+InternalEffects.h"

#include "DispatchQueue.h"
#include "SXAmplitudeTracker.h"
#include "SXAutoPanner.h"
#include "SXBalancer.h"
#include "SXFrequencyTracker.h"
#include "SXMixer.h"
#include "SXOperationGenerator.h"
#include "SXOscillator.h"
#include "SamplerNodeParameters.h"
#include "SamplerTestSignals.h"
#include "SXStereoFieldLimiter.h"
#include "SXTable.h"
#include "SonorixEngineFixture.h"
#include "TestSineSource.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kFirstRate = 44100, kNewRate = 48000;
constexpr uint32_t kCyclesBefore = 8, kCyclesHeard = 40;

// A node to hear, fed two tones: what reaches the device from it, and, for a node that measures what passes
// through, what it measured.
struct RateCase {
    std::string name;
    std::function<std::shared_ptr<SXNode>(const std::shared_ptr<SXNode>& tones)> make;
    std::function<double(SXNode&)> measured = nullptr;
    // Run each time the node's unit has been allocated (an oscillator stops as it is).
    std::function<void(SXNode&)> allocated = nullptr;
};

struct Heard {
    std::vector<float> left, right;
    double measured = 0;
};

template <typename Node>
std::function<double(SXNode&)> measuredBy(double (Node::*value)() const) {
    return [value](SXNode& node) { return (dynamic_cast<Node&>(node).*value)(); };
}

// Every effect the framework makes by name, and the nodes the by-name list leaves out that keep what they work out
// from the rate: generators, pan and balance followers, trackers.
std::vector<RateCase> rateCases() {
    std::vector<RateCase> cases;
    for (const auto& name : SXAudioUnitManagerInternalEffects::internalAudioUnits()) {
        if (!SXAudioUnitManagerInternalEffects::createInternalEffect(name)) continue;  // a name that builds nothing
        cases.push_back({name, [name](const std::shared_ptr<SXNode>& tones) {
                             auto unit = SXAudioUnitManagerInternalEffects::createInternalEffect(name);
                             SXManager::connect(tones->avAudioNode(), unit, SXSettings::audioFormat());
                             return std::make_shared<SXNode>(unit, false);
                         }});
    }
    const auto started = [](auto node) {
        node->start();
        return std::shared_ptr<SXNode>(node);
    };
    cases.push_back({"oscillator",
                     [](const std::shared_ptr<SXNode>&) {
                         return SXOscillator::make(SXTable::make(SXTableType::sawtooth, 0, 4096), 220, 0.3);
                     },
                     nullptr, [](SXNode& node) { dynamic_cast<SXOscillator&>(node).start(); }});
    // A saw recording at 44100 Hz over the whole keyboard, played an octave up through an envelope and the filter;
    // a note is played again after each allocation, which ends every voice.
    cases.push_back({"sampler",
                     [](const std::shared_ptr<SXNode>&) {
                         auto p = samplerTestParameters();
                         p.attackDuration = 0.05;
                         p.decayDuration = 0.1;
                         p.sustainLevel = 0.5;
                         p.vibratoDepth = 0.5;
                         p.filterEnable = true;
                         auto sampler = SXSampler::make(p);
                         auto saw = SamplerTestSignals::saw(220, kFirstRate, 88200);
                         auto descriptor = SamplerTestSignals::descriptor(57, 220);
                         descriptor.isLooping = true;
                         descriptor.loopEndPoint = 88200;
                         sampler->loadRawSampleData({descriptor, float(kFirstRate), false, 1, int(saw.size()), saw.data()});
                         sampler->buildSimpleKeyMap();
                         return std::shared_ptr<SXNode>(sampler);
                     },
                     nullptr, [](SXNode& node) { dynamic_cast<SXSampler&>(node).play(69, 100, 0, 0.0); }});
    cases.push_back({"operation generator", [started](const std::shared_ptr<SXNode>&) {
                         return started(SXOperationGenerator::make("440 0.5 sine 300 butlp dup"));
                     }});
    cases.push_back({"auto-panner", [started](const std::shared_ptr<SXNode>& tones) {
                         return started(SXAutoPanner::make(tones, 7, 1));
                     }});
    cases.push_back({"balancer", [started](const std::shared_ptr<SXNode>& tones) {
                         return started(SXBalancer::make(tones, makeTestSineSource(0.5f, 300)));
                     }});
    cases.push_back({"stereo field limiter", [started](const std::shared_ptr<SXNode>& tones) {
                         return started(SXStereoFieldLimiter::make(tones, 0.5));
                     }});
    cases.push_back({"amplitude tracker",
                     [started](const std::shared_ptr<SXNode>& tones) {
                         return started(SXAmplitudeTracker::make(tones, 10, 1, nullptr));
                     },
                     measuredBy(&SXAmplitudeTracker::amplitude)});
    cases.push_back({"frequency tracker",
                     [started](const std::shared_ptr<SXNode>& tones) {
                         return started(SXFrequencyTracker::make(tones, 512, 20));
                     },
                     measuredBy(&SXFrequencyTracker::frequency)});
    return cases;
}

class SXManagerDeviceRateTest : public SonorixEngineFixture {
protected:
    // The case's node on the manager's device, heard at the new rate for a while from the engine's start there:
    // `moved`, after playing at the first rate and a move of the device; otherwise made at the new rate.
    Heard hear(const RateCase& c, bool moved) {
        auto device = std::make_shared<NullAudioDevice>(moved ? kFirstRate : kNewRate);
        device->setManualPumping(true);
        AudioDevice::setDefaultFactory([device] { return device; });
        SXSettings::setSampleRate(moved ? kFirstRate : kNewRate);
        SXManager::resetForTesting();
        auto tones = SXMixer::make({makeTestSineSource(0.3f, 441), makeTestSineSource(0.2f, 5000)});
        auto node = c.make(tones);
        SXManager::setOutput(node);
        SXManager::start();
        if (c.allocated) c.allocated(*node);
        if (moved) {
            device->pump(kCyclesBefore);  // whatever is worked out from the rate is worked out at the first one
            device->simulateRateChange(kNewRate);
            DispatchQueue::main().drain();
            if (c.allocated) c.allocated(*node);
        }
        Heard heard;
        for (uint32_t cycle = 0; cycle < kCyclesHeard; ++cycle) {
            device->pump();
            const auto& out = device->lastOutput();
            heard.left.insert(heard.left.end(), out[0].begin(), out[0].end());
            heard.right.insert(heard.right.end(), out[1].begin(), out[1].end());
        }
        if (c.measured) heard.measured = c.measured(*node);
        return heard;
    }
};

TEST_F(SXManagerDeviceRateTest, EveryNodeMadeBeforeAMoveRendersAsOneMadeAtTheNewRate) {
    for (const auto& c : rateCases()) {
        SCOPED_TRACE(c.name);
        const Heard moved = hear(c, true);
        ASSERT_EQ(SXManager::engine()->outputNode()->inputFormat(0).sampleRate(), kNewRate) << "the graph did not move";
        const Heard fresh = hear(c, false);
        ASSERT_EQ(moved.left.size(), fresh.left.size());
        std::size_t first = 0;
        while (first < fresh.left.size() && moved.left[first] == fresh.left[first] &&
               moved.right[first] == fresh.right[first])
            ++first;
        EXPECT_EQ(first, fresh.left.size()) << "from frame " << first << " on, the moved node renders otherwise: "
                                            << moved.left[first] << " against " << fresh.left[first];
        EXPECT_EQ(moved.measured, fresh.measured);
    }
}

}  // namespace
