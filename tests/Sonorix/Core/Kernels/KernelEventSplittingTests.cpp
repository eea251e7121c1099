#include "DSPKernel.h"
#include "KernelBuffers.h"
#include "SXAmplitudeEnvelopeDSP.h"
#include "SXAutoPannerDSP.h"
#include "SXBoosterDSP.h"
#include "SXDSPBase.h"
#include "SXDynaRageCompressorDSPKernel.h"
#include "SXFaderDSP.h"
#include "SXLowPassButterworthFilterDSP.h"
#include "SXModulatedDelayDSP.h"
#include "SXOscillatorDSP.h"
#include "SXPannerDSP.h"
#include "SXPhaserDSP.h"
#include "SXRhinoGuitarProcessorDSPKernel.h"
#include "SXSamplerDSP.h"
#include "SXStereoDelayDSP.h"
#include "SXStereoFieldLimiterDSP.h"
#include "SXTable.h"
#include "SXTremoloDSP.h"
#include "SamplerTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kCycleStart = 1000;
constexpr uint32_t kGlideCallFrames = 512;

// One render event of a hand-made list.
struct EventSpec {
    AURenderEventType type;
    int64_t time;
    uint8_t tag;  // the parameter address, or the MIDI status byte
};

std::vector<AURenderEvent> makeEvents(const std::vector<EventSpec>& specs) {
    std::vector<AURenderEvent> events(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        AURenderEvent& e = events[i];
        e = AURenderEvent{};
        e.head.eventType = specs[i].type;
        e.head.eventSampleTime = specs[i].time;
        if (specs[i].type == AURenderEventType::MIDI || specs[i].type == AURenderEventType::MIDISysEx) {
            e.MIDI.length = 3;
            e.MIDI.data[0] = specs[i].tag;
        } else {
            e.parameter.parameterAddress = specs[i].tag;
            e.parameter.value = 0.5f;
            e.parameter.rampDurationSampleFrames = 7;
        }
    }
    for (std::size_t i = 0; i + 1 < events.size(); ++i) events[i].head.next = &events[i + 1];
    return events;
}

// Kernels of both families that log what the split asks of them: "P<frames>+<offset>" for a segment,
// "R<address>" for a ramp, "M<status>" for MIDI.
class LoggingDSP : public SXDSPBase {
public:
    std::vector<std::string> log;
    std::vector<int64_t> segmentStarts;
    void process(uint32_t frames, uint32_t offset) override {
        log.push_back("P" + std::to_string(frames) + "+" + std::to_string(offset));
        segmentStarts.push_back(now);
    }
    void startRamp(AUParameterAddress address, float, uint32_t) override { log.push_back("R" + std::to_string(address)); }
    void handleMIDIEvent(const AUMIDIEvent& e) override { log.push_back("M" + std::to_string(e.data[0])); }
};

class LoggingKernel : public DSPKernel {
public:
    std::vector<std::string> log;
    void process(uint32_t frames, uint32_t offset) override {
        log.push_back("P" + std::to_string(frames) + "+" + std::to_string(offset));
    }
    void startRamp(AUParameterAddress address, float, uint32_t) override { log.push_back("R" + std::to_string(address)); }
    void handleMIDIEvent(const AUMIDIEvent& e) override { log.push_back("M" + std::to_string(e.data[0])); }
};

struct SplitCase {
    const char* name;
    uint32_t frames;
    std::vector<EventSpec> events;
    std::vector<std::string> expected;
};

const auto P = AURenderEventType::Parameter;
const auto PR = AURenderEventType::ParameterRamp;
const auto MIDI = AURenderEventType::MIDI;
const auto SYSEX = AURenderEventType::MIDISysEx;

std::vector<SplitCase> splitCases() {
    return {
        {"no events: one call at offset 0", 64, {}, {"P64+0"}},
        {"event at the first frame: handled before any frame", 64, {{P, kCycleStart, 3}}, {"R3", "P64+0"}},
        {"event at frame k: two segments", 64, {{PR, kCycleStart + 10, 1}}, {"P10+0", "R1", "P54+10"}},
        {"event at the last frame", 64, {{MIDI, kCycleStart + 63, 0x90}}, {"P63+0", "M144", "P1+63"}},
        {"two events at one time: list order, between the same segments",
         64,
         {{P, kCycleStart + 20, 1}, {MIDI, kCycleStart + 20, 0x80}},
         {"P20+0", "R1", "M128", "P44+20"}},
        {"events at three times",
         64,
         {{P, kCycleStart + 8, 0}, {P, kCycleStart + 16, 1}, {P, kCycleStart + 40, 2}},
         {"P8+0", "R0", "P8+8", "R1", "P24+16", "R2", "P24+40"}},
        {"event before the call: handled at once", 64, {{P, kCycleStart - 10, 4}}, {"R4", "P64+0"}},
        {"late event after an earlier one: handled before further frames",
         64,
         {{P, kCycleStart + 10, 1}, {P, kCycleStart - 5, 2}},
         {"P10+0", "R1", "R2", "P54+10"}},
        {"system exclusive: splits but changes nothing", 64, {{SYSEX, kCycleStart + 10, 0xF0}}, {"P10+0", "P54+10"}},
        // The segment before an event timed after the call is capped at the frames that remain; the event is
        // handled after the last frame rather than lost.
        {"event after the call: capped segment, handled after the last frame",
         64,
         {{P, kCycleStart + 500, 5}},
         {"P64+0", "R5"}},
        {"several events after the call: all handled, in order",
         64,
         {{P, kCycleStart + 30, 1}, {P, kCycleStart + 64, 2}, {MIDI, kCycleStart + 900, 0x90}},
         {"P30+0", "R1", "P34+30", "R2", "M144"}},
    };
}

AudioTimeStamp stampAt(int64_t sampleTime) {
    AudioTimeStamp ts;
    ts.mSampleTime = double(sampleTime);
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    return ts;
}

TEST(KernelEventSplitting, BothFamiliesSplitRenderCallsAtEventTimes) {
    for (const auto& c : splitCases()) {
        SCOPED_TRACE(c.name);
        auto events = makeEvents(c.events);
        const AURenderEvent* first = events.empty() ? nullptr : &events[0];
        const AudioTimeStamp ts = stampAt(kCycleStart);

        LoggingDSP dsp;
        dsp.processWithEvents(&ts, c.frames, first);
        EXPECT_EQ(dsp.log, c.expected) << "newer family";

        LoggingKernel kernel;
        kernel.processWithEvents(&ts, c.frames, first);
        EXPECT_EQ(kernel.log, c.expected) << "older family";
    }
}

TEST(KernelEventSplitting, NowIsTheSampleTimeOfEachSegmentsFirstFrame) {
    auto events = makeEvents({{P, kCycleStart + 10, 0}, {P, kCycleStart + 25, 1}});
    LoggingDSP dsp;
    // A fractional sample time is truncated toward zero.
    AudioTimeStamp ts = stampAt(kCycleStart);
    ts.mSampleTime += 0.75;
    dsp.processWithEvents(&ts, 64, &events[0]);
    EXPECT_EQ(dsp.segmentStarts, (std::vector<int64_t>{kCycleStart, kCycleStart + 10, kCycleStart + 25}));
}

TEST(KernelEventSplitting, AnEmptyCallRendersAndHandlesNothing) {
    auto events = makeEvents({{P, kCycleStart, 0}});
    const AudioTimeStamp ts = stampAt(kCycleStart);
    LoggingDSP dsp;
    dsp.processWithEvents(&ts, 0, &events[0]);
    LoggingKernel kernel;
    kernel.processWithEvents(&ts, 0, &events[0]);
    EXPECT_TRUE(dsp.log.empty());
    EXPECT_TRUE(kernel.log.empty());
}

TEST(KernelEventSplitting, EventsReachTheKernelWithTheirValues) {
    struct Seen : SXDSPBase {
        AUParameterAddress address = 0;
        float value = 0;
        uint32_t duration = 0;
        uint8_t bytes[3] = {};
        void process(uint32_t, uint32_t) override {}
        void startRamp(AUParameterAddress a, float v, uint32_t d) override { address = a, value = v, duration = d; }
        void handleMIDIEvent(const AUMIDIEvent& e) override { std::copy(e.data, e.data + 3, bytes); }
    } dsp;
    auto events = makeEvents({{PR, kCycleStart, 9}, {MIDI, kCycleStart + 1, 0x90}});
    events[1].MIDI.data[1] = 60;
    events[1].MIDI.data[2] = 100;
    const AudioTimeStamp ts = stampAt(kCycleStart);
    dsp.processWithEvents(&ts, 16, &events[0]);
    EXPECT_EQ(dsp.address, 9u);
    EXPECT_EQ(dsp.value, 0.5f);
    EXPECT_EQ(dsp.duration, 7u);
    EXPECT_EQ(dsp.bytes[0], 0x90);
    EXPECT_EQ(dsp.bytes[1], 60);
    EXPECT_EQ(dsp.bytes[2], 100);
}

// A kernel with a glide under way, rendered one call at a time into buffers of its own (the output cleared
// before each call, as a unit clears it for a sampler). Kernels of both families render through `render`.
struct GlideRig {
    std::shared_ptr<void> kernel;
    std::function<void(GlideRig&, const AudioTimeStamp&, const AURenderEvent*)> render;
    KernelBuffers buffers{2, kGlideCallFrames};
    std::vector<float> recording;

    void renderCall(const AudioTimeStamp& ts, const AURenderEvent* events) {
        for (auto& channel : buffers.out) std::fill(channel.begin(), channel.end(), 0.0f);
        render(*this, ts, events);
    }
};

// A rig rendering the kernel (owned by it) on a 330 Hz sine on the left and a 550 Hz one on the right.
template <typename Kernel>
std::unique_ptr<GlideRig> glideRigFor(Kernel* kernel) {
    auto rig = std::make_unique<GlideRig>();
    rig->kernel = std::shared_ptr<Kernel>(kernel);
    rig->render = [kernel](GlideRig& r, const AudioTimeStamp& ts, const AURenderEvent* events) {
        kernel->setBuffers(r.buffers.inList(), r.buffers.outList());
        kernel->processWithEvents(&ts, kGlideCallFrames, events);
    };
    for (uint32_t i = 0; i < kGlideCallFrames; ++i) {
        rig->buffers.in[0][i] = 0.5f * std::sin(2.0f * 3.14159265f * 330.0f * float(i) / 44100.0f);
        rig->buffers.in[1][i] = 0.5f * std::sin(2.0f * 3.14159265f * 550.0f * float(i) / 44100.0f);
    }
    return rig;
}

// A sampler holding a saw note while its volume glides from 1 to 0.2 over 0.2 s.
std::unique_ptr<GlideRig> samplerWithVolumeGlide() {
    auto* sampler = new SonorixCore::SXSamplerDSP();
    auto rig = glideRigFor(sampler);
    sampler->init(2, 44100);
    rig->recording = SamplerTestSignals::saw(110.0, 44100.0, 44100);
    SXSampleDataDescriptor data{SamplerTestSignals::descriptor(45, 110.0f), 44100.0f, false, 1,
                                int(rig->recording.size()), rig->recording.data()};
    sampler->core().loadSampleData(data);
    sampler->core().buildSimpleKeyMap();
    sampler->playNote(45, 100, 0);
    sampler->setParameter(SonorixCore::rampDurationAddress, 0.2f, false);
    sampler->setParameter(SonorixCore::masterVolumeAddress, 0.2f, false);
    return rig;
}

// Hands a kernel that reads a table the positive sine, value by value.
void giveTable(SXDSPBase& dsp) {
    const SXTable table(SXTableType::positiveSine, 0, 4096);
    dsp.setupWaveform(uint32_t(table.count()));
    for (int64_t i = 0; i < table.count(); ++i) dsp.setWaveformValue(uint32_t(i), table[i]);
}

// A kernel of the newer family, initialised, whose parameter glides from `from` to `to` over 0.2 s.
struct NewerGlide {
    SXDSPBase* (*create)(int channelCount, double sampleRate);
    AUParameterAddress address, rampDurationAddress;
    float from, to;
    bool readsTable = false;  // table first, then init
};

std::unique_ptr<GlideRig> newerKernelGliding(const NewerGlide& g) {
    SXDSPBase* dsp = g.create(2, 44100);
    auto rig = glideRigFor(dsp);
    if (g.readsTable) giveTable(*dsp);
    // As a unit allocating its render resources.
    dsp->init(2, 44100);
    dsp->reset();
    dsp->start();
    dsp->setParameter(g.address, g.from, true);
    dsp->setParameter(g.rampDurationAddress, 0.2f, false);
    dsp->setParameter(g.address, g.to, false);
    return rig;
}

// A kernel of the older family whose ramper at `address` glides from its start to `to` over 0.2 s.
template <typename Kernel>
std::unique_ptr<GlideRig> olderKernelGliding(AUParameterAddress address, float to) {
    auto* kernel = new Kernel();
    auto rig = glideRigFor(kernel);
    kernel->init(2, 44100);
    kernel->startRamp(address, to, 8820);
    return rig;
}

// Each segment of a call split by events steps its ramps at its own sample times: a glide rendered in whole
// calls and the same glide in calls split by events (ones the kernel ignores, at a chunk boundary) are equal.
// Every kernel that steps ramps is here.
TEST(KernelEventSplitting, AGlideRunsOnThroughCallsSplitByEvents) {
    struct Case {
        const char* kernel;
        std::function<std::unique_ptr<GlideRig>()> make;
    };
    const auto newer = [](NewerGlide g) { return [g] { return newerKernelGliding(g); }; };
    const std::vector<Case> cases = {
        {"sampler", samplerWithVolumeGlide},
        {"tremolo", newer({createTremoloDSP, SXTremoloDSP::depthAddress, SXTremoloDSP::rampDurationAddress, 0, 1,
                           true})},
        {"stereo delay", newer({createStereoDelayDSP, SXStereoDelayDSP::dryWetMixAddress,
                                SXStereoDelayDSP::rampDurationAddress, 0.5f, 0.1f})},
        {"chorus", newer({createChorusDSP, SXModulatedDelayDSP::dryWetMixAddress,
                          SXModulatedDelayDSP::rampDurationAddress, 0.25f, 1})},
        {"flanger", newer({createFlangerDSP, SXModulatedDelayDSP::depthAddress,
                           SXModulatedDelayDSP::rampDurationAddress, 0.25f, 1})},
        {"oscillator", newer({createOscillatorDSP, SXOscillatorDSP::amplitudeAddress,
                              SXOscillatorDSP::rampDurationAddress, 0.1f, 0.8f, true})},
        {"panner", newer({createPannerDSP, SXPannerDSP::panAddress, SXPannerDSP::rampDurationAddress, -1, 1})},
        {"auto panner", newer({createAutoPannerDSP, SXAutoPannerDSP::depthAddress,
                               SXAutoPannerDSP::rampDurationAddress, 0, 1, true})},
        {"stereo field limiter", newer({createStereoFieldLimiterDSP, SXStereoFieldLimiterDSP::amountAddress,
                                        SXStereoFieldLimiterDSP::rampDurationAddress, 0, 1})},
        {"booster", newer({createBoosterDSP, SXBoosterDSP::leftGainAddress, SXBoosterDSP::rampDurationAddress, 1,
                           0.2f})},
        {"amplitude envelope", newer({createAmplitudeEnvelopeDSP, SXAmplitudeEnvelopeDSP::sustainLevelAddress,
                                      SXAmplitudeEnvelopeDSP::rampDurationAddress, 1, 0.2f})},
        // The filter family's members share one render loop: a filter and a stereo-pair module stand for them.
        {"low-pass filter", newer({createLowPassButterworthFilterDSP,
                                   SXLowPassButterworthFilterDSP::cutoffFrequencyAddress,
                                   SXLowPassButterworthFilterDSP::rampDurationAddress, 200, 5000})},
        {"phaser", newer({createPhaserDSP, 5, SXPhaserDSP::parameters.size(), 0, 1})},
        // Rampers that count frames, started by a ramp as a render event starts them.
        {"fader", [] {
             auto rig = glideRigFor(createFaderDSP(2, 44100));
             static_cast<SXDSPBase*>(rig->kernel.get())->startRamp(SXFaderDSP::leftGainAddress, 0.2f, 8820);
             return rig;
         }},
        {"tube compressor", [] {
             return olderKernelGliding<SXDynaRageCompressorDSPKernel>(SXDynaRageCompressorDSPKernel::thresholdAddress,
                                                                      -30);
         }},
        {"guitar processor", [] {
             return olderKernelGliding<SXRhinoGuitarProcessorDSPKernel>(
                 SXRhinoGuitarProcessorDSPKernel::preGainAddress, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernel);
        auto whole = c.make(), split = c.make();
        bool glided = false;
        for (uint32_t call = 0; call < 24; ++call) {  // past the glide's end
            const int64_t start = kCycleStart + int64_t(call) * kGlideCallFrames;
            auto ignored = makeEvents({{P, start + 208, 99}});
            const AudioTimeStamp ts = stampAt(start);
            const auto before = whole->buffers.out;
            whole->renderCall(ts, nullptr);
            split->renderCall(ts, &ignored[0]);
            glided = glided || (call > 0 && whole->buffers.out != before);
            if (split->buffers.out != whole->buffers.out) {
                ADD_FAILURE() << "the split glide departs from the whole one in call " << call;
                break;
            }
        }
        EXPECT_TRUE(glided) << "the output never changed: nothing glided";
    }
}

}  // namespace

// Requests timed through the hand-off land between the frames and events around them, in the order of their
// times ("T<n>" in the log).
TEST(KernelEventSplitting, TimedRequestsLandAtTheirFramesAmongTheEvents) {
    struct TimedCase {
        const char* name;
        std::vector<std::pair<int64_t, int>> timed;  // sample time, number, in the order asked
        std::vector<EventSpec> events;
        std::vector<std::string> expected;
    };
    const std::vector<TimedCase> cases{
        {"inside the call: two segments", {{kCycleStart + 10, 1}}, {}, {"P10+0", "T1", "P54+10"}},
        {"with an event at the same frame: the event first",
         {{kCycleStart + 20, 1}},
         {{MIDI, kCycleStart + 20, 0x90}},
         {"P20+0", "M144", "T1", "P44+20"}},
        {"between two events",
         {{kCycleStart + 30, 1}},
         {{MIDI, kCycleStart + 10, 0x90}, {MIDI, kCycleStart + 40, 0x80}},
         {"P10+0", "M144", "P20+10", "T1", "P10+30", "M128", "P24+40"}},
        {"late, before an event at the first frame", {{kCycleStart - 10, 1}}, {{MIDI, kCycleStart, 0x90}},
         {"T1", "M144", "P64+0"}},
        {"late, after an event later still", {{kCycleStart - 5, 1}}, {{MIDI, kCycleStart - 10, 0x90}},
         {"M144", "T1", "P64+0"}},
        {"after the call: waits", {{kCycleStart + 64, 1}}, {}, {"P64+0"}},
        {"asked after a later one: lands first, at its own frame",
         {{kCycleStart + 40, 1}, {kCycleStart + 10, 2}},
         {},
         {"P10+0", "T2", "P30+10", "T1", "P24+40"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggingDSP dsp;
        dsp.handOff().setRendering(true);
        for (const auto& [time, number] : c.timed)
            dsp.handOff().performAt(time, [&dsp, number = number] { dsp.log.push_back("T" + std::to_string(number)); });
        auto events = makeEvents(c.events);
        const AudioTimeStamp ts = stampAt(kCycleStart);
        dsp.processWithEvents(&ts, 64, events.empty() ? nullptr : &events[0]);
        EXPECT_EQ(dsp.log, c.expected);
        dsp.handOff().setRendering(false);
    }
}
