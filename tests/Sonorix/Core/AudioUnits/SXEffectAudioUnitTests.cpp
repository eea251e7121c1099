#include "SXAmplitudeTracker.h"
#include "SXAmplitudeTrackerAudioUnit.h"
#include "SXDynaRageCompressor.h"
#include "SXDynaRageCompressorAudioUnit.h"
#include "SXRhinoGuitarProcessor.h"
#include "SXRhinoGuitarProcessorAudioUnit.h"

#include "AUEventTimeScope.h"
#include "OSStatusError.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using SXEffectAudioUnitTest = SonorixEngineFixture;

// The older effect-style units, which share one render block.
struct UnitKind {
    const char* name;
    std::function<std::shared_ptr<SXAudioUnit>()> make;
};

const UnitKind kUnitKinds[] = {
    {"amplitude tracker",
     [] { return std::make_shared<SXAmplitudeTrackerAudioUnit>(SXAmplitudeTracker::ComponentDescription(), 0); }},
    {"guitar processor",
     [] {
         return std::make_shared<SXRhinoGuitarProcessorAudioUnit>(SXRhinoGuitarProcessor::ComponentDescription(), 0);
     }},
};

constexpr AUAudioFrameCount kFrames = 64;

// Two output channels, with memory holding 7s or with none.
struct Output {
    explicit Output(bool withMemory) : list(2) {
        for (UInt32 c = 0; c < 2; ++c)
            list.list()->mBuffers[c] = {1, kFrames * 4, withMemory ? memory[c].data() : nullptr};
    }
    float sample(UInt32 channel, std::size_t frame) const {
        return static_cast<const float*>(list.list()->mBuffers[channel].mData)[frame];
    }
    std::vector<float> memory[2] = {std::vector<float>(kFrames, 7.0f), std::vector<float>(kFrames, 7.0f)};
    AudioBufferListStorage list;
};

OSStatus renderEffect(SXAudioUnit& unit, Output& out, const AURenderPullInputBlock& pull) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts{};
    return unit.render(&flags, &ts, kFrames, 0, out.list.list(), pull);
}

OSStatus rampIn(AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n, int64_t,
                AudioBufferList* in) {
    for (UInt32 c = 0; c < in->mNumberBuffers; ++c)
        for (AUAudioFrameCount f = 0; f < n; ++f) static_cast<float*>(in->mBuffers[c].mData)[f] = 0.01f * float(f + c);
    return noErr;
}

TEST_F(SXEffectAudioUnitTest, AFailedPullIsReturnedAndTheOutputLeftAsGiven) {
    struct Case {
        const char* name;
        AURenderPullInputBlock pull;
        OSStatus expected;
    };
    const Case cases[] = {
        {"no pull block", nullptr, kAudioUnitErr_NoConnection},
        {"failing pull",
         [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, int64_t, AudioBufferList*)
             -> OSStatus { return -50; },
         -50},
    };
    for (const auto& kind : kUnitKinds)
        for (const auto& c : cases) {
            auto unit = kind.make();
            unit->allocateRenderResources();
            Output out(true);
            EXPECT_EQ(renderEffect(*unit, out, c.pull), c.expected) << kind.name << ", " << c.name;
            EXPECT_EQ(out.memory[0], std::vector<float>(kFrames, 7.0f)) << kind.name << ", " << c.name;
            EXPECT_EQ(out.memory[1], std::vector<float>(kFrames, 7.0f)) << kind.name << ", " << c.name;
        }
}

// Without output memory the result is left in the unit's input buffers and handed back as the output: the
// same samples as a twin unit renders into memory of its own.
TEST_F(SXEffectAudioUnitTest, OutputWithoutMemoryIsRenderedInPlace) {
    for (const auto& kind : kUnitKinds) {
        auto inPlace = kind.make(), twin = kind.make();
        inPlace->allocateRenderResources();
        twin->allocateRenderResources();
        Output none(false), given(true);
        ASSERT_EQ(renderEffect(*inPlace, none, rampIn), noErr) << kind.name;
        ASSERT_EQ(renderEffect(*twin, given, rampIn), noErr) << kind.name;
        for (UInt32 c = 0; c < 2; ++c) {
            ASSERT_NE(none.list.list()->mBuffers[c].mData, nullptr) << kind.name;
            for (std::size_t f = 0; f < kFrames; ++f) ASSERT_EQ(none.sample(c, f), given.sample(c, f)) << kind.name;
        }
        EXPECT_NE(none.list.list()->mBuffers[0].mData, none.list.list()->mBuffers[1].mData) << kind.name;
    }
}

TEST_F(SXEffectAudioUnitTest, UnequalChannelCountsFailTheAllocationWith10875) {
    struct Case {
        AVAudioChannelCount output, input;
    };
    for (const auto& kind : kUnitKinds)
        for (const auto& c : {Case{1, 2}, Case{2, 1}, Case{2, 8}}) {
            auto unit = kind.make();
            unit->outputBus()->setFormat(*AVAudioFormat::standardFormat(44100, c.output));
            (*unit->inputBusses())[0]->setFormat(*AVAudioFormat::standardFormat(44100, c.input));
            try {
                unit->allocateRenderResources();
                ADD_FAILURE() << kind.name << ": " << c.output << " out, " << c.input << " in allocated";
            } catch (const OSStatusError& e) {
                EXPECT_EQ(e.status(), -10875) << kind.name;
                EXPECT_EQ(e.domain(), NSOSStatusErrorDomain) << kind.name;
                EXPECT_TRUE(e.userInfo().empty()) << kind.name;
            }
            EXPECT_FALSE(unit->renderResourcesAllocated()) << kind.name;
            Output out(true);
            EXPECT_EQ(renderEffect(*unit, out, rampIn), kAudioUnitErr_Uninitialized) << kind.name;

            // Matching counts allocate, and the unit renders.
            unit->outputBus()->setFormat(*AVAudioFormat::standardFormat(44100, c.input));
            EXPECT_NO_THROW(unit->allocateRenderResources()) << kind.name;
            EXPECT_TRUE(unit->renderResourcesAllocated()) << kind.name;
        }
}

// An effect's tree changes reach its render through the unit's queue of parameter changes, which holds a cycle's
// worth of them. A drag through the tree of many more, while the unit is not rendered or between two renders, loses
// none of them and ends every parameter at its last value: they wait for the next cycle (the kernel plays on with the
// values from before the drag), which takes them all at its first frame, in order, and sounds as a twin's given only
// the last two values, which glides from the one before the last as the dragged unit does.
TEST_F(SXEffectAudioUnitTest, ChangesBeyondWhatTheQueueHoldsEndAtTheLastValues) {
    const UnitKind kinds[] = {
        kUnitKinds[1],
        {"tube compressor",
         [] {
             return std::make_shared<SXDynaRageCompressorAudioUnit>(SXDynaRageCompressor::ComponentDescription(), 0);
         }},
    };
    for (const auto& kind : kinds)
        for (const bool renderedBefore : {false, true}) {
            const std::string name = std::string(kind.name) + (renderedBefore ? ", between renders" : ", unrendered");
            auto dragged = kind.make(), twin = kind.make();
            dragged->allocateRenderResources();
            twin->allocateRenderResources();
            dragged->setRampDuration(0.02);
            twin->setRampDuration(0.02);
            Output draggedOut(true), twinOut(true);
            if (renderedBefore) {
                ASSERT_EQ(renderEffect(*dragged, draggedOut, rampIn), noErr) << name;
                ASSERT_EQ(renderEffect(*twin, twinOut, rampIn), noErr) << name;
            }
            const auto parameters = dragged->parameterTree()->allParameters();
            const auto twinParameters = twin->parameterTree()->allParameters();
            ASSERT_FALSE(parameters.empty()) << name;
            auto valueAt = [](const AUParameter& p, double fraction) {
                return AUValue(double(p.minValue()) + fraction * double(p.maxValue() - p.minValue()));
            };
            std::vector<AUValue> beforeTheDrag;
            for (const auto& p : parameters) beforeTheDrag.push_back(p->value());
            const std::size_t changes = 3 * AUAudioUnit::kParameterScheduledEventCapacity;
            for (std::size_t i = 0; i < changes; ++i)
                for (const auto& p : parameters) p->setValue(valueAt(*p, double(i) / double(changes)));
            const double last = double(changes - 1) / double(changes);
            const double beforeLast = double(changes - 2) / double(changes);
            for (const auto& p : twinParameters) p->setValue(valueAt(*p, beforeLast));
            for (const auto& p : twinParameters) p->setValue(valueAt(*p, last));
            for (std::size_t i = 0; i < parameters.size(); ++i)
                EXPECT_EQ(parameters[i]->value(), beforeTheDrag[i])
                    << name << ", " << parameters[i]->identifier() << ": taken before the next cycle";

            ASSERT_EQ(renderEffect(*dragged, draggedOut, rampIn), noErr) << name;
            ASSERT_EQ(renderEffect(*twin, twinOut, rampIn), noErr) << name;
            for (const auto& p : parameters) EXPECT_EQ(p->value(), valueAt(*p, last)) << name << ", " << p->identifier();
            EXPECT_EQ(draggedOut.memory[0], twinOut.memory[0]) << name;
            EXPECT_EQ(draggedOut.memory[1], twinOut.memory[1]) << name;
        }
}

}  // namespace

namespace {

OSStatus renderEffectAt(SXAudioUnit& unit, std::vector<float> (&into)[2], int64_t start, AUAudioFrameCount frames,
                        const AURenderPullInputBlock& pull) {
    std::vector<float> memory[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    AudioBufferListStorage list(2);
    for (UInt32 c = 0; c < 2; ++c) list.list()->mBuffers[c] = {1, frames * 4, memory[c].data()};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts{};
    ts.mSampleTime = double(start);
    const OSStatus status = unit.render(&flags, &ts, frames, 0, list.list(), pull);
    for (UInt32 c = 0; c < 2; ++c) into[c].insert(into[c].end(), memory[c].begin(), memory[c].end());
    return status;
}

// A tone by the render's own timeline, so that calls split anywhere hear the same input.
OSStatus toneIn(AudioUnitRenderActionFlags*, const AudioTimeStamp* ts, AUAudioFrameCount n, int64_t,
                AudioBufferList* in) {
    for (UInt32 c = 0; c < in->mNumberBuffers; ++c)
        for (AUAudioFrameCount f = 0; f < n; ++f)
            static_cast<float*>(in->mBuffers[c].mData)[f] = 0.8f * std::sin(0.05f * float(ts->mSampleTime + f) + float(c));
    return noErr;
}

OSStatus silentIn(AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, AUAudioFrameCount n, int64_t,
                  AudioBufferList* in) {
    for (UInt32 c = 0; c < in->mNumberBuffers; ++c) std::fill_n(static_cast<float*>(in->mBuffers[c].mData), n, 0.0f);
    if (flags) *flags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

}  // namespace

// A change an older kernel takes through its hand-off (the unit's own setters), made in a time scope as a source's
// controller is, lands at the scope's frame in the cycle that renders it: the output is a twin's that had the change
// made between two calls at that frame. Once it is applied nothing waits, and silence brings a kernel that can rest
// to rest.
TEST_F(SXEffectAudioUnitTest, AChangeInATimeScopeLandsAtItsFrameWhileRenderingAndThenNothingWaits) {
    struct Kind {
        const char* name;
        std::function<std::shared_ptr<SXAudioUnit>()> make;
        std::function<void(SXAudioUnit&)> change;
        bool rests;  // a kernel that comes to rest in silence
    };
    const Kind kinds[] = {
        {"tube compressor",
         [] { return std::make_shared<SXDynaRageCompressorAudioUnit>(SXDynaRageCompressor::ComponentDescription(), 0); },
         [](SXAudioUnit& unit) { static_cast<SXDynaRageCompressorAudioUnit&>(unit).kernel().setRageIsOn(false); },
         false},
        {"guitar processor", kUnitKinds[1].make,
         [](SXAudioUnit& unit) { static_cast<SXRhinoGuitarProcessorAudioUnit&>(unit).setPostGain(0.25f); }, true},
    };
    constexpr AUAudioFrameCount kAt = 20;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto timed = kind.make(), twin = kind.make(), unchanged = kind.make();
        std::vector<float> timedOut[2], twinOut[2], unchangedOut[2];
        for (auto* unit : {timed.get(), twin.get(), unchanged.get()}) unit->allocateRenderResources();
        ASSERT_EQ(renderEffectAt(*timed, timedOut, 0, kFrames, toneIn), noErr);
        ASSERT_EQ(renderEffectAt(*twin, twinOut, 0, kFrames, toneIn), noErr);
        ASSERT_EQ(renderEffectAt(*unchanged, unchangedOut, 0, 2 * kFrames, toneIn), noErr);
        {
            const AUEventTimeScope at(kFrames + kAt);
            kind.change(*timed);
        }
        ASSERT_EQ(renderEffectAt(*timed, timedOut, kFrames, kFrames, toneIn), noErr);
        ASSERT_EQ(renderEffectAt(*twin, twinOut, kFrames, kAt, toneIn), noErr);
        kind.change(*twin);
        ASSERT_EQ(renderEffectAt(*twin, twinOut, kFrames + kAt, kFrames - kAt, toneIn), noErr);
        EXPECT_EQ(timedOut[0], twinOut[0]);
        EXPECT_EQ(timedOut[1], twinOut[1]);
        EXPECT_NE(timedOut[0][kFrames + kAt + 1], unchangedOut[0][kFrames + kAt + 1]) << "the change sounds";

        bool rested = false;
        for (int64_t start = 2 * kFrames; start < 400 * kFrames && !rested; start += kFrames) {
            std::vector<float> silence[2];
            ASSERT_EQ(renderEffectAt(*timed, silence, start, kFrames, silentIn), noErr);
            rested = timed->enterRest(kFrames, nullptr);
            if (rested) timed->leaveRest(nullptr, kFrames);
        }
        EXPECT_EQ(rested, kind.rests) << "comes to rest";
    }
}
