#include "AUArrivalCount.h"
#include "AVAudioEngine.h"
#include "AVAudioMixerNode.h"
#include "AVAudioRenderGraph.h"
#include "AVAudioUnit.h"
#include "DenormalsFlushed.h"
#include "MusicDevice.h"
#include "NullAudioDevice.h"
#include "TestAudioUnits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr double kGraphRate = 48000;
constexpr AVAudioFrameCount kCycle = 64;

// A generator whose oscillator runs on while it is silent: a note-on opens its gate at the event's frame, a
// note-off closes it. Closed, it says its silence lasts; it may rest through a cycle when `mayRest`, moving its
// phase on exactly as rendering silence would.
class GatedSineUnit : public AUAudioUnit {
public:
    GatedSineUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o) : AUAudioUnit(d, o) {
        outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                             {AUAudioUnitBus::make(*AVAudioFormat::standardFormat(kGraphRate, 2))});
    }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    AUInternalRenderBlock internalRenderBlock() override {
        return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, AUAudioFrameCount frames, int64_t,
                      AudioBufferList* out, const AURenderEvent* events, const AURenderPullInputBlock&) -> OSStatus {
            renders.fetch_add(1, std::memory_order_relaxed);
            const auto start = int64_t(ts->mSampleTime);
            bool heard = false;
            for (AUAudioFrameCount f = 0; f < frames; ++f) {
                for (; events && events->head.eventSampleTime <= start + int64_t(f); events = events->head.next)
                    if (events->head.eventType == AURenderEventType::MIDI)
                        open_ = (events->MIDI.data[0] & 0xF0) == 0x90 && events->MIDI.data[2] > 0;
                const float sample = open_ ? 0.5f * float(std::sin(phase_)) : 0.0f;
                for (UInt32 b = 0; b < out->mNumberBuffers; ++b) static_cast<float*>(out->mBuffers[b].mData)[f] = sample;
                heard = heard || open_;
                step();
            }
            if (!heard && !open_ && flags) *flags |= kAudioUnitRenderAction_OutputIsSilence;
            return noErr;
        };
    }
    bool pullsOnOtherThreads() const override { return pullsElsewhere.load(); }
    std::atomic<bool> mayRest{true};
    std::atomic<bool> pullsElsewhere{false};  // read when the graph is built
    std::atomic<uint64_t> renders{0}, rests{0}, asks{0};

protected:
    bool kernelCanRest(AUAudioFrameCount) override {
        asks.fetch_add(1, std::memory_order_relaxed);
        return mayRest.load() && !open_;
    }
    void restKernelThrough(const AudioTimeStamp&, AUAudioFrameCount frames) override {
        rests.fetch_add(1, std::memory_order_relaxed);
        for (AUAudioFrameCount f = 0; f < frames; ++f) step();
    }

private:
    void step() { phase_ = std::fmod(phase_ + 2 * M_PI * 110.0 / kGraphRate, 2 * M_PI); }

    std::shared_ptr<AUAudioUnitBusArray> outputs_;
    double phase_ = 0;
    bool open_ = false;
};

AudioComponentDescription gatedSineDescription() {
    return {kAudioUnitType_MusicDevice, fourCharCode("gsin"), fourCharCode("Test"), 0, 0};
}

// One engine rendering offline: the gated sine into a mixer into the output.
struct RestingGraph {
    explicit RestingGraph(bool mayRest, bool pullsElsewhere = false) {
        AUAudioUnit::registerSubclass<GatedSineUnit>(gatedSineDescription(), "Test: GatedSine", 1);
        auto device = std::make_shared<NullAudioDevice>(kGraphRate, kCycle);
        device->setManualPumping(true);
        engine = AVAudioEngine::make(device);
        AVAudioUnit::instantiate(gatedSineDescription(), 0,
                                 [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
        sine = std::dynamic_pointer_cast<GatedSineUnit>(node->auAudioUnit());
        sine->mayRest = mayRest;
        sine->pullsElsewhere = pullsElsewhere;
        auto mixer = AVAudioMixerNode::make();
        const auto format = *AVAudioFormat::standardFormat(kGraphRate, 2);
        engine->attach(node);
        engine->attach(mixer);
        engine->connect(node, mixer, format);
        engine->connect(mixer, engine->outputNode(), format);
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, kCycle);
        engine->start();
        buffer = AVAudioPCMBuffer::make(engine->manualRenderingFormat(), kCycle);
    }
    // Renders whole cycles, appending the left channel.
    void render(int cycles) {
        for (int i = 0; i < cycles; ++i) {
            EXPECT_EQ(engine->renderOffline(kCycle, *buffer), AVAudioEngineManualRenderingStatus::success);
            left.insert(left.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + kCycle);
        }
    }
    // A note message at `frame` frames into the next cycle.
    void note(uint8_t status, uint8_t velocity, uint32_t frame) {
        MusicDeviceMIDIEvent(sine->audioUnit(), status, 45, velocity, frame);
    }

    std::shared_ptr<AVAudioEngine> engine;
    std::shared_ptr<AVAudioUnit> node;
    std::shared_ptr<GatedSineUnit> sine;
    std::shared_ptr<AVAudioPCMBuffer> buffer;
    std::vector<float> left;
};

// A generator playing a fixed pattern over and over, the right channel the left's negation (so -0 where the left
// has +0); or, when `silent`, zeros flagged as silence, +0 on the left and -0 on the right.
class PatternUnit : public AUAudioUnit {
public:
    PatternUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o) : AUAudioUnit(d, o) {
        outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                             {AUAudioUnitBus::make(*AVAudioFormat::standardFormat(kGraphRate, 2))});
    }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    AUInternalRenderBlock internalRenderBlock() override {
        return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, AUAudioFrameCount frames, int64_t,
                      AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock&) -> OSStatus {
            for (AUAudioFrameCount f = 0; f < frames; ++f) {
                const float left = silent ? 0.0f : sample(int64_t(ts->mSampleTime) + f);
                static_cast<float*>(out->mBuffers[0].mData)[f] = left;
                static_cast<float*>(out->mBuffers[1].mData)[f] = -left;
            }
            if (silent && flags) *flags |= kAudioUnitRenderAction_OutputIsSilence;
            return noErr;
        };
    }
    float sample(int64_t time) const { return pattern[std::size_t(time) % pattern.size()]; }

    std::vector<float> pattern{1.0f};
    bool silent = false;

private:
    std::shared_ptr<AUAudioUnitBusArray> outputs_;
};

AudioComponentDescription patternDescription() {
    return {kAudioUnitType_Generator, fourCharCode("patt"), fourCharCode("Test"), 0, 0};
}

struct MixerInput {
    std::vector<float> pattern;
    float volume = 1, pan = 0;
    bool silent = false;
};

uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

}  // namespace

// A mixer's output against the plain sum, bit for bit: a cleared sum, each input added in bus order as
// gain × sample (volume, and the far side faded by pan), the output volume last. Signed zeros, infinities, NaN
// and denormals pass through it as through that sum, cycles of any length; an input flagged silent, which the
// mixer leaves out wherever it stands, changes no bit of it unless its gain makes NaN of its zeros.
TEST(AVAudioRenderGraphMixer, SumsBitForBitAsAPlainLoop) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> awkward{1.5f, -0.0f, 0.0f, kInf, -kInf, nan, 1e-40f, -3.25f, 3.4e38f, 7.0f, -1e-3f};
    const std::vector<float> plain{0.25f, -0.5f, 2.0f, 0.0f, -0.0f, 0.125f, 1e20f};
    struct Case {
        const char* name;
        std::vector<MixerInput> inputs;
        float outputVolume;
    };
    const std::vector<Case> cases{
        {"one input at volume 1: a copy but for -0", {{awkward}}, 1.0f},
        {"one input at volume 0", {{awkward, 0.0f}}, 1.0f},
        {"two inputs, volumes and pans", {{awkward, 0.5f, -0.5f}, {plain, 1.0f, 0.7f}}, 1.0f},
        {"a silent input between two, output volume", {{plain, 0.75f}, {awkward, 1.0f, 0.0f, true}, {awkward, 1.0f, 1.0f}}, 0.25f},
        {"output volume 0", {{plain}, {awkward, 2.0f}}, 0.0f},
        {"only silent inputs", {{awkward, 1.0f, 0.0f, true}}, 3.0f},
        {"silent first, then infinities and NaN", {{plain, 0.5f, 0.0f, true}, {awkward, 1.0f, 0.3f}, {plain}}, 1.0f},
        {"silent last", {{awkward, 0.5f}, {plain, 2.0f, -0.2f}, {plain, 1.0f, 0.0f, true}}, 0.5f},
        {"silent first and last around one input", {{plain, 1.0f, 0.0f, true}, {awkward, -1.0f}, {plain, 3.0f, 0.0f, true}},
         1.0f},
        {"silent under a negative volume", {{awkward}, {plain, -2.0f, 0.5f, true}}, 1.0f},
        {"silent under an infinite volume makes NaN", {{plain}, {plain, kInf, 0.0f, true}}, 1.0f},
        {"silent under a NaN pan", {{plain, 1.0f, 0.0f, true}, {awkward, 1.0f, nan, true}, {plain}}, 1.0f},
    };
    AUAudioUnit::registerSubclass<PatternUnit>(patternDescription(), "Test: Pattern", 1);
    const auto format = *AVAudioFormat::standardFormat(kGraphRate, 2);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto device = std::make_shared<NullAudioDevice>(kGraphRate, kCycle);
        device->setManualPumping(true);
        auto engine = AVAudioEngine::make(device);
        auto mixer = AVAudioMixerNode::make();
        engine->attach(mixer);
        std::vector<std::shared_ptr<PatternUnit>> units;
        for (std::size_t bus = 0; bus < test.inputs.size(); ++bus) {
            std::shared_ptr<AVAudioUnit> node;
            AVAudioUnit::instantiate(patternDescription(), 0,
                                     [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
            auto unit = std::dynamic_pointer_cast<PatternUnit>(node->auAudioUnit());
            unit->pattern = test.inputs[bus].pattern;
            unit->silent = test.inputs[bus].silent;
            units.push_back(unit);
            engine->attach(node);
            engine->connect(node, mixer, 0, AVAudioNodeBus(bus), format);
            mixer->inputSettings(AVAudioNodeBus(bus))->setVolume(test.inputs[bus].volume);
            mixer->inputSettings(AVAudioNodeBus(bus))->setPan(test.inputs[bus].pan);
        }
        mixer->setOutputVolume(test.outputVolume);
        engine->connect(mixer, engine->outputNode(), format);
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, kCycle);
        engine->start();
        auto buffer = AVAudioPCMBuffer::make(engine->manualRenderingFormat(), kCycle);

        int64_t time = 0;
        for (AVAudioFrameCount frames : {AVAudioFrameCount(kCycle), AVAudioFrameCount(61), AVAudioFrameCount(3)}) {
            ASSERT_EQ(engine->renderOffline(frames, *buffer), AVAudioEngineManualRenderingStatus::success);
            const DenormalsFlushed flushed;  // as the render computes
            for (int c = 0; c < 2; ++c)
                for (AVAudioFrameCount f = 0; f < frames; ++f) {
                    float sum = 0.0f;
                    for (std::size_t bus = 0; bus < test.inputs.size(); ++bus) {
                        const MixerInput& input = test.inputs[bus];
                        const float left = input.silent ? 0.0f : units[bus]->sample(time + f);
                        const float sample = c == 0 ? left : -left;
                        const float pan = std::clamp(input.pan, -1.0f, 1.0f);
                        const float gain =
                            input.volume * (c == 0 ? std::min(1.0f, 1.0f - pan) : std::min(1.0f, 1.0f + pan));
                        sum += gain * sample;
                    }
                    sum *= test.outputVolume;
                    ASSERT_EQ(bitsOf(buffer->floatChannelData()[c][f]), bitsOf(sum))
                        << "channel " << c << " frame " << f << " of a cycle of " << frames;
                }
            time += frames;
        }
    }
}

// A mixer that sounded and falls silent gives exact +0, in cycles longer than its last silent one too: silence it
// knows it holds is not written again, silence it does not know is.
TEST(AVAudioRenderGraphMixer, SilenceAfterSoundIsExactZeroAtAnyCycleLength) {
    RestingGraph graph(false);
    graph.note(0x90, 100, 0);
    graph.render(2);
    graph.note(0x80, 0, 0);
    const std::size_t sounded = graph.left.size();
    std::vector<float> right;
    for (AVAudioFrameCount frames : {AVAudioFrameCount(16), AVAudioFrameCount(8), AVAudioFrameCount(kCycle)}) {
        ASSERT_EQ(graph.engine->renderOffline(frames, *graph.buffer), AVAudioEngineManualRenderingStatus::success);
        for (int c = 0; c < 2; ++c)
            for (AVAudioFrameCount f = 0; f < frames; ++f)
                ASSERT_EQ(bitsOf(graph.buffer->floatChannelData()[c][f]), 0u) << "channel " << c << " frame " << f;
    }
    EXPECT_GT(std::fabs(graph.left[sounded - 1]), 0.0f);  // it sounded up to the note-off
}

// Silent from the start and again after the note ends, the graph stops rendering: the unit only moves its
// oscillator on. A note wakes it in the very cycle it comes, and what it plays is sample for sample what a
// graph that never rests plays.
TEST(AVAudioRenderGraphRest, ASilentGraphRestsAndWakesWithTheSameSound) {
    RestingGraph resting(true), awake(false);
    for (RestingGraph* graph : {&resting, &awake}) {
        graph->render(20);
        graph->note(0x90, 100, 17);
        graph->render(10);
        graph->note(0x80, 0, 40);
        graph->render(20);
    }
    EXPECT_EQ(resting.left, awake.left);
    ASSERT_EQ(resting.left.size(), std::size_t(50 * kCycle));
    EXPECT_GT(std::fabs(resting.left[20 * kCycle + 30]), 0.0f);  // the note sounded

    // The first cycle renders and finds lasting silence; the other 19 rest. The 11 cycles the note sounds in
    // render, and so does the first silent one after them; the 18 left rest again.
    EXPECT_EQ(resting.sine->renders.load(), 1u + 11u + 1u);
    EXPECT_EQ(resting.sine->rests.load(), 19u + 18u);
    EXPECT_EQ(awake.sine->renders.load(), 50u);
    EXPECT_EQ(awake.sine->rests.load(), 0u);
}

// A unit that pulls its input on another thread as well keeps the graph awake, though all is silent and the unit
// itself would rest: what it pulls may be rendering on that thread.
TEST(AVAudioRenderGraphRest, AGraphWithAUnitPullingElsewhereNeverRests) {
    RestingGraph graph(true, true);
    graph.render(10);
    EXPECT_EQ(graph.sine->renders.load(), 10u);
    EXPECT_EQ(graph.sine->rests.load(), 0u);
}

// Once every unit has said it may rest, a resting graph takes the answers as given until something arrives that
// could turn one (see AUArrivalCount): it only moves the units on. Whatever arrives, on whatever thread, it asks
// again in the next cycle, and rests again if the answers stay yes.
TEST(AVAudioRenderGraphRest, ARestingGraphAsksItsUnitsAgainOnlyWhenSomethingArrives) {
    struct Case {
        const char* name;
        std::function<void(RestingGraph&)> arrive;
    };
    const std::vector<Case> cases{
        {"nothing that changes an answer", [](RestingGraph&) { AUArrivalCount::noteArrival(); }},
        {"a parameter change scheduled", [](RestingGraph& g) { g.sine->scheduleParameter(AUEventSampleTimeImmediate, 0, 0, 1); }},
        {"a reset", [](RestingGraph& g) { g.sine->reset(); }},
        {"a render notification added and removed", [](RestingGraph& g) {
             const AURenderCallback notify = [](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                                UInt32, AudioBufferList*) -> OSStatus { return noErr; };
             g.sine->addRenderNotify(notify, nullptr);
             g.sine->removeRenderNotify(notify, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestingGraph graph(true);
        graph.render(10);
        // The first cycle renders; the second asks; the other eight rest on that answer.
        EXPECT_EQ(graph.sine->renders.load(), 1u);
        EXPECT_EQ(graph.sine->asks.load(), 1u);
        EXPECT_EQ(graph.sine->rests.load(), 9u);
        std::thread(c.arrive, std::ref(graph)).join();
        graph.render(2);
        // The scheduled change and the reset make the unit render once; then it is asked again, and rests.
        const uint64_t rendered = graph.sine->renders.load() - 1;
        EXPECT_LE(rendered, 1u);
        const uint64_t asked = graph.sine->asks.load();
        EXPECT_GT(asked, 1u);
        graph.render(10);
        EXPECT_EQ(graph.sine->asks.load(), asked);
        EXPECT_EQ(graph.sine->renders.load(), 1u + rendered);
        EXPECT_EQ(graph.sine->rests.load(), 9u + 12u - rendered);
    }
}

// With resting on last answers switched off, every resting cycle asks every unit again; the sound is the same.
TEST(AVAudioRenderGraphRest, RestingOnLastAnswersSoundsAsAskingEveryCycle) {
    std::vector<float> sounds[2];
    for (int on = 0; on < 2; ++on) {
        AVAudioRenderGraph::setRestsOnLastAnswers(on == 1);
        RestingGraph graph(true);
        graph.render(20);
        std::thread([&] { graph.note(0x90, 100, 17); }).join();
        graph.render(10);
        std::thread([&] { graph.note(0x80, 0, 40); }).join();
        graph.render(20);
        sounds[on] = graph.left;
        const uint64_t asked = graph.sine->asks.load();
        graph.render(5);
        if (on) {
            EXPECT_EQ(graph.sine->asks.load(), asked);
        } else {
            EXPECT_GE(graph.sine->asks.load() - asked, 5u);
        }
    }
    AVAudioRenderGraph::setRestsOnLastAnswers(true);
    EXPECT_EQ(sounds[0], sounds[1]);
}
