// A host's run that brings more MIDI than the unit takes in one render: every event still acts, in order, at its
// frame or as soon after it as the unit takes it, and the instance writes its host's frames and no more.
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"
#include "TemporaryHome.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// `frames` floats that end where a page the process may not touch begins: a write past them ends the process.
class GuardedOutput {
public:
    explicit GuardedOutput(std::size_t frames) {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t used = (frames * sizeof(float) + page - 1) / page * page;
        bytes_ = used + page;
        void* memory = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        base_ = static_cast<char*>(memory);
        if (::mprotect(base_ + used, page, PROT_NONE) != 0) return;
        data_ = reinterpret_cast<float*>(base_ + used) - frames;
    }
    ~GuardedOutput() {
        if (base_) ::munmap(base_, bytes_);
    }
    GuardedOutput(const GuardedOutput&) = delete;
    GuardedOutput& operator=(const GuardedOutput&) = delete;

    // None when the pages could not be had.
    float* data() const { return data_; }

private:
    char* base_ = nullptr;
    std::size_t bytes_ = 0;
    float* data_ = nullptr;
};

// The unit's renders as the instance makes them, on its clock: each must start where the last ended and stay
// within the host's run. One that would pass the run is told on standard error before it writes, so that the log
// says where and why should the write past the outputs end the process.
struct RenderWatch {
    std::string what;
    int64_t runEnd = 0;  // on the host's clock, which the instance's starts at
    int64_t next = 0;    // where the next render is to start
    int faults = 0;

    static OSStatus notify(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32,
                           UInt32 frames, AudioBufferList*) {
        auto& watch = *static_cast<RenderWatch*>(self);
        if (!(*flags & kAudioUnitRenderAction_PreRender)) return noErr;
        const auto at = int64_t(time->mSampleTime);
        if (at != watch.next || at + int64_t(frames) > watch.runEnd) {
            ++watch.faults;
            std::fprintf(stderr, "%s: a render of frames [%lld, %lld) where the host's run ends at %lld and the last "
                         "render ended at %lld\n", watch.what.c_str(), static_cast<long long>(at),
                         static_cast<long long>(at + frames), static_cast<long long>(watch.runEnd),
                         static_cast<long long>(watch.next));
        }
        watch.next = at + int64_t(frames);
        return noErr;
    }
};

class SubhowlPluginMIDIFloodTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kRun = 8192;
    // Where the flood begins in its run, and where the event that follows it falls, 125 ms in.
    static constexpr int64_t kFloodStart = 100;
    static constexpr int64_t kAfter = 6000;

    TemporaryHome home{"plugin-midi-flood"};  // no controller learned by whoever runs the tests
};

// A run holds thousands of controller messages, then one event: the flood acts from its own first frame, not
// before, and the event at its frame, not at the run's start nor never. The wheel, swept up and down, moves only
// the vibrato; a learned controller brings the volume up from none.
TEST_F(SubhowlPluginMIDIFloodTest, AnEventAfterThousandsInOneRunActsAtItsFrame) {
    using namespace SignalAnalysis;
    constexpr uint8_t kLearned = 20, kWheel = 1;
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> before;  // in the run before the flood's
        std::vector<std::vector<uint8_t>> first;   // at the flood run's first frame
        uint8_t flooded;                           // the controller of the flood
        std::vector<uint8_t> after;                // at kAfter
        bool soundsBefore, soundsAfter;
    };
    const std::vector<Case> cases{
        {"the pedal let up after a note-off it holds", {{0x90, 36, 127}, {0xB0, 64, 127}}, {{0x80, 36, 0}}, kWheel,
         {0xB0, 64, 0}, true, false},
        {"a note-off", {{0x90, 36, 127}}, {}, kWheel, {0x80, 36, 0}, true, false},
        {"Reset All Controllers after a note-off the pedal holds", {{0x90, 36, 127}, {0xB0, 64, 127}},
         {{0x80, 36, 0}}, kWheel, {0xB0, 121, 0}, true, false},
        {"a learned controller to no volume", {{0x90, 36, 127}}, {}, kWheel, {0xB0, kLearned, 0}, true, false},
        {"a note-on", {}, {}, kWheel, {0x90, 36, 127}, false, true},
        {"a learned controller to no volume after its flood from none", {{0x90, 36, 127}, {0xB0, kLearned, 0}}, {},
         kLearned, {0xB0, kLearned, 0}, true, false},
    };
    for (const int flood : {1021, 1100, 4100, 5000}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " after " << flood << " messages of controller "
                                            << int(c.flooded));
            auto rig = makeRig(kRate);
            ASSERT_TRUE(rig->instance);
            rig->midi.resize(std::size_t(1) << 15);  // room for 5000 events
            rig->instance->connectPort(0, rig->midi.data());
            rig->clearMIDI();
            unitOf(*rig).conductor()->volumeMasterControl()->setMidiControllers({kLearned});
            rig->controls[portOf(P::modDepth)] = 0;            // the note holds its pitch
            rig->controls[portOf(P::superSustainEnable)] = 1;  // and its level until released
            rig->controls[portOf(P::release)] = 0;
            for (const auto& bytes : c.before) rig->add(0, bytes);
            playLeft(*rig, kRun, kRun);
            for (const auto& bytes : c.first) rig->add(0, bytes);
            for (int i = 0; i < flood; ++i)
                rig->add(kFloodStart + int64_t(i) * (kAfter - 2 * kFloodStart) / flood,
                         {0xB0, c.flooded, c.flooded == kWheel ? uint8_t(i % 128) : uint8_t(127)});
            rig->add(kAfter, c.after);
            auto heard = playLeft(*rig, kRun, kRun);
            const auto next = playLeft(*rig, kRun, kRun);
            heard.insert(heard.end(), next.begin(), next.end());

            if (c.flooded == kLearned) {
                EXPECT_EQ(peak(slice(heard, 0, kFloodStart)), 0.0) << "the flood acts before its first frame";
            }
            // Up to its frame, and once a release has ended.
            const float before = peak(slice(heard, 0, kAfter));
            const float last = peak(slice(heard, kAfter - 240, 240));
            EXPECT_EQ(before > 0.05f, c.soundsBefore) << "before its frame: " << before;
            if (c.soundsBefore) {
                EXPECT_GT(last, 0.9f * before) << "ended before its frame";
            }
            const float after = peak(slice(heard, kAfter + 2400, heard.size() - kAfter - 2400));
            EXPECT_EQ(after > 0.05f, c.soundsAfter) << "after its frame: " << after;
            if (c.soundsAfter) {
                std::size_t onset = 0;
                while (onset < heard.size() && heard[onset] == 0.0f) ++onset;
                EXPECT_EQ(onset, std::size_t(kAfter)) << "the note does not start at its frame";
            }
            EXPECT_EQ(unitOf(*rig).droppedScheduledEventCount(), 0u);
        }
    }
}

// A run whose events pile up at its last frame (there, past its end, or out of order), from 1 frame to the largest
// block: the instance writes the host's frames and none past them (its outputs end where a protected page begins),
// its clock stays the host's, and what the run's last frame cannot take plays in the runs after it, in order, ahead
// of their own events, none lost.
TEST_F(SubhowlPluginMIDIFloodTest, ARunWritesItsHostsFramesAndNoMoreAndKeepsWhatWaitsInOrder) {
    using namespace SignalAnalysis;
    struct Placement {
        const char* name;
        std::function<int64_t(uint32_t frames, int index)> frame;
    };
    const std::vector<Placement> placements{
        {"on the run's last frame", [](uint32_t frames, int) { return int64_t(frames) - 1; }},
        {"past the run's end", [](uint32_t frames, int i) { return int64_t(frames) + i; }},
        {"out of order from the last frame back", [](uint32_t frames, int i) { return int64_t(frames) - 1 - i; }},
    };
    for (const uint32_t frames : {1u, 64u, 8192u}) {
        for (const int count : {1000, 1537, 1601, 5000, 10000}) {
            for (const auto& placement : placements) {
                RenderWatch watch;
                watch.what = std::to_string(count) + " events " + placement.name + " of a run of " +
                             std::to_string(frames) + " frames";
                SCOPED_TRACE(watch.what);
                auto rig = makeRig(kRate);
                ASSERT_TRUE(rig->instance);
                rig->midi.resize(std::size_t(1) << 16);  // room for 10,000 events
                rig->instance->connectPort(0, rig->midi.data());
                rig->clearMIDI();
                GuardedOutput left(frames), right(frames);
                ASSERT_TRUE(left.data() && right.data());
                rig->instance->connectPort(1, left.data());
                rig->instance->connectPort(2, right.data());
                ASSERT_EQ(rig->instance->unit()->addRenderNotify(RenderWatch::notify, &watch), noErr);
                rig->controls[portOf(P::modDepth)] = 0;            // the wheel moves nothing heard
                rig->controls[portOf(P::superSustainEnable)] = 1;  // a note holds until released
                rig->controls[portOf(P::release)] = 0;

                std::vector<float> heard;
                const auto run = [&] {
                    std::fill(left.data(), left.data() + frames, std::numeric_limits<float>::quiet_NaN());
                    watch.runEnd += frames;
                    rig->run(frames);
                    EXPECT_EQ(watch.faults, 0) << "a render passed the host's run";
                    EXPECT_EQ(watch.next, watch.runEnd) << "the renders did not end where the host's run ends";
                    EXPECT_TRUE(std::none_of(left.data(), left.data() + frames, [](float v) { return std::isnan(v); }))
                        << "a frame of the run left unwritten";
                    heard.insert(heard.end(), left.data(), left.data() + frames);
                    return watch.faults == 0 && watch.next == watch.runEnd;
                };
                // Wheel messages, then a note that the next run's first event lets go: played out of order, the
                // note would hold.
                for (int i = 0; i + 1 < count; ++i) rig->add(placement.frame(frames, i), {0xB0, 1, uint8_t(i % 128)});
                rig->add(placement.frame(frames, count - 1), {0x90, 36, 127});
                if (!run()) continue;
                EXPECT_GT(rig->instance->waitingMIDIEventCount(), 0u) << "nothing waited: the case shows nothing";
                rig->add(0, {0x80, 36, 0});
                bool clean = run();
                for (int runs = 0; clean && rig->instance->waitingMIDIEventCount() > 0 && runs < 100; ++runs)
                    clean = run();
                EXPECT_EQ(rig->instance->waitingMIDIEventCount(), 0u) << "events still wait";
                const std::size_t played = heard.size();
                while (clean && heard.size() < played + std::size_t(0.1 * kRate)) clean = run();
                if (!clean) continue;
                EXPECT_LT(peak(slice(heard, heard.size() - std::size_t(0.02 * kRate), std::size_t(0.02 * kRate))),
                          1e-4)
                    << "the note holds: its note-off came before it";
                EXPECT_EQ(rig->instance->lostMIDIEventCount(), 0u);
                EXPECT_EQ(unitOf(*rig).droppedScheduledEventCount(), 0u);
                rig->instance->unit()->removeRenderNotify(RenderWatch::notify, &watch);
                rig->instance->deactivate();  // before the outputs go
            }
        }
    }
}

}  // namespace
