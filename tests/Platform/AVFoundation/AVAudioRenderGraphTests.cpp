#include "AVAudioEngine.h"
#include "AVAudioMixerNode.h"
#include "AVAudioUnit.h"
#include "MusicDevice.h"
#include "NullAudioDevice.h"
#include "TestAudioUnits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr AVAudioFrameCount kCycle = 64;

// A generator whose oscillator runs on while it is silent: a note-on opens its gate at the event's frame, a
// note-off closes it. Closed, it says its silence lasts; it may rest through a cycle when `mayRest`, moving its
// phase on exactly as rendering silence would.
class GatedSineUnit : public AUAudioUnit {
public:
    GatedSineUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o) : AUAudioUnit(d, o) {
        outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                             {AUAudioUnitBus::make(*AVAudioFormat::standardFormat(kRate, 2))});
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
    std::atomic<uint64_t> renders{0}, rests{0};

protected:
    bool kernelCanRest(AUAudioFrameCount) override { return mayRest.load() && !open_; }
    void restKernelThrough(const AudioTimeStamp&, AUAudioFrameCount frames) override {
        rests.fetch_add(1, std::memory_order_relaxed);
        for (AUAudioFrameCount f = 0; f < frames; ++f) step();
    }

private:
    void step() { phase_ = std::fmod(phase_ + 2 * M_PI * 110.0 / kRate, 2 * M_PI); }

    std::shared_ptr<AUAudioUnitBusArray> outputs_;
    double phase_ = 0;
    bool open_ = false;
};

AudioComponentDescription gatedSineDescription() {
    return {kAudioUnitType_MusicDevice, 'gsin', 'Test', 0, 0};
}

// One engine rendering offline: the gated sine into a mixer into the output.
struct RestingGraph {
    explicit RestingGraph(bool mayRest, bool pullsElsewhere = false) {
        AUAudioUnit::registerSubclass<GatedSineUnit>(gatedSineDescription(), "Test: GatedSine", 1);
        auto device = std::make_shared<NullAudioDevice>(kRate, kCycle);
        device->setManualPumping(true);
        engine = AVAudioEngine::make(device);
        AVAudioUnit::instantiate(gatedSineDescription(), 0,
                                 [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
        sine = std::dynamic_pointer_cast<GatedSineUnit>(node->auAudioUnit());
        sine->mayRest = mayRest;
        sine->pullsElsewhere = pullsElsewhere;
        auto mixer = AVAudioMixerNode::make();
        const auto format = *AVAudioFormat::standardFormat(kRate, 2);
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

}  // namespace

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
