/*
 * Checks three layers in turn: an older-style unit driven through render(), the buses units make
 * for themselves, and the buffers behind those buses. The unit tests use RecordingOlderUnit, which
 * makes no sound and copies the events it is handed, so a test sets a value, renders 64 frames and
 * reads what arrived. Resources are allocated before anything is rendered, and a bus goes through
 * setUp and allocate before it prepares or pulls. The test that changes the shared SXSettings puts
 * the old format back at its end.
 */
#include "AUEventTimeScope.h"
#include "AUParameterHelpers.h"
#include "AudioComponentDescriptions.h"
#include "BufferedAudioUnit.h"
#include "BufferedInputBus.h"
#include "BufferedOutputBus.h"
#include "SXAudioUnit.h"
#include "OSLog.h"
#include "SXSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// An older unit with one parameter, whose render block records the events it is handed.
class RecordingOlderUnit : public SXAudioUnit {
public:
    using SXAudioUnit::SXAudioUnit;
    void createParameters() override {
        // Address 2 is what a recorded event carries as its parameterAddress, and values run from
        // 0 to 1.
        level = parameterWithIdentifier("level", "Level", 2, 0, 1, kAudioUnitParameterUnit_Generic,
                                        kSXParameterOptionsDefault);
        setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameter>>{level}));
    }
    AUInternalRenderBlock internalRenderBlock() override {
        // The block captures a bare this, so it must not be called once the unit is gone.
        return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, int64_t, AudioBufferList*,
                      const AURenderEvent* events, const AURenderPullInputBlock&) {
            // The events form a linked list that ends in null, so a cycle without events records
            // nothing. Each one is read as a parameter event without a look at its type, which
            // holds while parameter changes are all a test sends.
            for (auto* e = events; e; e = e->head.next) seen.push_back(e->parameter);
            return noErr;
        };
    }
    std::shared_ptr<AUParameter> level;
    std::vector<AUParameterEvent> seen;
};

// Clears the record first, so the result holds the events of this one cycle and not those of
// earlier ones.
std::vector<AUParameterEvent> renderOnce(RecordingOlderUnit& unit) {
    unit.seen.clear();
    std::vector<float> l(64), r(64);
    AudioBufferListStorage out(2);
    out.list()->mBuffers[0] = {1, 64 * 4, l.data()};
    out.list()->mBuffers[1] = {1, 64 * 4, r.data()};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts;
    // Event times are absolute: this cycle covers samples 512 to 575, and a change made outside a
    // time scope is expected at 512.
    ts.mSampleTime = 512;
    EXPECT_EQ(unit.render(&flags, &ts, 64, 0, out.list(), nullptr), noErr);
    return unit.seen;
}

TEST(SXAudioUnit, MakesOneOutputBusInTheSettingsFormatAndAnswersNotPlaying) {
    RecordingOlderUnit unit(AUDescription::effect("old1"), 0);
    EXPECT_EQ(unit.defaultFormat(), *AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount()));
    ASSERT_EQ(unit.outputBusses()->count(), 1u);
    EXPECT_EQ((*unit.outputBusses())[0], unit.outputBus());
    EXPECT_EQ(unit.inputBusses()->count(), 0u);
    EXPECT_FALSE(unit.isPlaying());
    EXPECT_FALSE(unit.isSetUp());
    ASSERT_NE(unit.level, nullptr);  // createParameters ran, the subclass's
}

TEST(SXAudioUnit, SchedulesEveryChangeAsARampOfTheRampDuration) {
    auto unit = std::make_shared<RecordingOlderUnit>(AUDescription::effect("old2"), 0);
    (*unit->outputBusses())[0]->setFormat(*AVAudioFormat::standardFormat(44100, 2));
    unit->allocateRenderResources();
    unit->setRampDuration(0.1);
    unit->level->setValue(0.75f);
    auto events = renderOnce(*unit);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventType, AURenderEventType::ParameterRamp);
    EXPECT_EQ(events[0].eventSampleTime, 512);  // the next cycle's first frame
    // 0.1 s at the 44100 Hz given to the output bus. The format is set before the allocation, so
    // the count does not hang on the settings' rate.
    EXPECT_EQ(events[0].rampDurationSampleFrames, 4410u);
    EXPECT_EQ(events[0].parameterAddress, 2u);
    EXPECT_EQ(events[0].value, 0.75f);
    // An event is handed over once, so a second cycle with no new change gets an empty list.
    EXPECT_TRUE(renderOnce(*unit).empty());

    // Made in a time scope (a source's controller): at the scope's frame.
    {
        // Frame 28 of the cycle that starts at 512. The scope has to be alive when the value is
        // set, not when the unit renders.
        const AUEventTimeScope scope(540);
        unit->level->setValue(0.25f);
    }
    events = renderOnce(*unit);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventSampleTime, 540);
    EXPECT_EQ(events[0].value, 0.25f);
}

TEST(SXAudioUnit, SettingTheSameRampDurationAgainKeepsTheObserver) {
    auto unit = std::make_shared<RecordingOlderUnit>(AUDescription::effect("old3"), 0);
    unit->allocateRenderResources();
    unit->setRampDuration(0.1);
    int marked = 0;
    // Takes the place of the observer the unit installed for its ramp. If setting 0.1 again
    // installed that one anew, the count would stay at 0.
    unit->parameterTree()->setImplementorValueObserver([&](AUParameter*, AUValue) { ++marked; });
    unit->setRampDuration(0.1);
    unit->level->setValue(0.5f);
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(unit->setter());
    unit->setRampDuration(0.2);  // a change sets the ramp up again
    unit->level->setValue(0.25f);
    // Still 1, because the new duration put the unit's own observer back in place of the counting
    // one.
    EXPECT_EQ(marked, 1);
    auto events = renderOnce(*unit);
    // Just the 0.25 change: the 0.5 went to the counting observer and never became an event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rampDurationSampleFrames, AUAudioFrameCount(0.2 * SXSettings::sampleRate()));
}

TEST(AudioUnitBusses, ABusThatCannotBeMadeIsLeftOutAndLogged) {
    // A settings format without a sample rate is one no bus takes: each kind of unit goes on without the bus,
    // and the log says why there will be no sound.
    const AVAudioFormat kept = SXSettings::audioFormat();
    SXSettings::setSampleRate(0);
    struct Case {
        const char* name;
        // Builds its unit or bus inside the call, so that whatever it logs falls within the
        // capture opened for that case.
        std::function<bool()> leftOut;
    };
    const Case cases[] = {
        {"older unit", [] { return RecordingOlderUnit(AUDescription::effect("old3"), 0).outputBusses()->count() == 0; }},
        {"buffered unit",
         [] {
             BufferedAudioUnit unit(AUDescription::effect("buf1"), 0);
             return unit.outputBusses()->count() == 0 && unit.inputBusses()->count() == 0;
         }},
        {"render bus",
         [] {
             BufferedOutputBus bus;
             bus.setUp(SXSettings::audioFormat(), 2);
             return bus.bus == nullptr;
         }},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so one case's log line cannot pass for the next one's.
        OSLogCapture log;
        EXPECT_TRUE(c.leftOut()) << c.name;
        const auto entries = log.entries();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const OSLogEntry& e) {
            return e.type == OSLogType::error && e.text.find("Could not make") != std::string::npos;
        })) << c.name << ": no log line";
    }
    // The checks above are EXPECTs, which do not return early, so a failing case still gets here
    // and later tests find the old format.
    SXSettings::setAudioFormat(kept);
}

TEST(RenderBusBuffer, AnOutputBusLendsItsMemoryAndRefusesWhatWouldNotFit) {
    BufferedOutputBus bus;
    bus.setUp(*AVAudioFormat::standardFormat(44100, 2), 8);
    ASSERT_NE(bus.bus, nullptr);
    EXPECT_EQ(bus.bus->maximumChannelCount(), 8u);
    bus.allocate(128);
    ASSERT_NE(bus.originalAudioBufferList, nullptr);

    AudioBufferListStorage out(2);
    std::vector<float> own(64, 3.0f);
    // Buffer 0 is left without memory and buffer 1 brings its own, to show both treatments in one
    // call.
    out.list()->mBuffers[1] = {1, 64 * 4, own.data()};
    // The last argument asks for silence: the caller's own memory goes from 3 to 0.
    ASSERT_EQ(bus.prepareOutputList(out.list(), 64, true), noErr);
    EXPECT_EQ(out.list()->mBuffers[0].mData, bus.originalAudioBufferList->mBuffers[0].mData);
    // The size follows the 64 frames asked for, 256 bytes, not the 128 frames allocated.
    EXPECT_EQ(out.list()->mBuffers[0].mDataByteSize, 64u * 4);
    EXPECT_EQ(own, std::vector<float>(64, 0.0f));

    // One frame more than was allocated.
    EXPECT_EQ(bus.prepareOutputList(out.list(), 129, false), kAudioUnitErr_TooManyFramesToProcess);
    // Three buffers are too many for the stereo format, even though the bus was set up with a
    // maximum of 8 channels.
    AudioBufferListStorage tooMany(3);
    EXPECT_EQ(bus.prepareOutputList(tooMany.list(), 16, false), kAudio_ParamError);
    // Buffer 0 still points at memory lent by the bus, so the list must not be used after this.
    bus.deallocate();
    EXPECT_EQ(bus.mutableAudioBufferList, nullptr);
}

TEST(RenderBusBuffer, AnInputBusPullsIntoItsOwnBuffer) {
    BufferedInputBus bus;
    bus.setUp(*AVAudioFormat::standardFormat(44100, 2), 2);
    bus.allocate(64);
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts;
    // 32 frames would fit, so the missing pull block alone is the reason for the error.
    EXPECT_EQ(bus.pullInputBuffers(&flags, &ts, 32, 0, nullptr), kAudioUnitErr_NoConnection);

    int pulls = 0;
    auto pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, int64_t,
                    AudioBufferList* list) -> OSStatus {
        ++pulls;
        // The list offers the full capacity of 64 frames although 32 are pulled, so a pull block
        // has to go by its frame count and not by the byte size.
        EXPECT_EQ(list->mBuffers[0].mDataByteSize, 64u * 4);
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            for (UInt32 f = 0; f < frames; ++f) static_cast<float*>(list->mBuffers[c].mData)[f] = 0.5f;
        return noErr;
    };
    EXPECT_EQ(bus.pullInputBuffers(&flags, &ts, 65, 0, pull), kAudioUnitErr_TooManyFramesToProcess);
    ASSERT_EQ(bus.pullInputBuffers(&flags, &ts, 32, 0, pull), noErr);
    // The refused call for 65 frames never reached the pull block.
    EXPECT_EQ(pulls, 1);
    // Frame 31 of the second channel is the last sample the pull wrote.
    EXPECT_EQ(bus.pcmBuffer->floatChannelData()[1][31], 0.5f);
}

}  // namespace
