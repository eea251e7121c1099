/*
 * Drives units through the C-style AudioUnit calls and checks what comes back. The notification
 * tests take an allocated recorder unit, register a static callback with an object's address as
 * its ref, render directly and then read what the callback stored in that object. Adding and
 * removing notifications therefore goes on around renders, in one test while another thread is
 * rendering. The last test renders nothing: it reads a bus's stream format as a property and then
 * varies one argument at a time to reach each error code.
 */
#include "AUComponent.h"

#include "DirectUnitRender.h"
#include "TestAudioUnits.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace TestAudioUnits;

namespace {

// Holds copies, because the flags, time stamp and buffers reach the callback as pointers and the
// test compares them after the render has returned.
struct Call {
    AudioUnitRenderActionFlags flags;
    double sampleTime;
    UInt32 frames;
    float firstSample;  // of the output, as the notification sees it
};

// Registered by address and cast back from ref, so it has to stay in place for as long as a render
// may call it.
struct Listener {
    std::vector<Call> calls;
    std::shared_ptr<AUAudioUnit> unit;  // schedules on it before the render when set

    static OSStatus notify(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32,
                           UInt32 frames, AudioBufferList* data) {
        auto* self = static_cast<Listener*>(ref);
        // -1 stands for a missing list or a first buffer without memory, which keeps it apart from
        // the -2 a test writes into the output beforehand.
        const float first = data && data->mBuffers[0].mData ? static_cast<float*>(data->mBuffers[0].mData)[0] : -1;
        self->calls.push_back({*flags, ts->mSampleTime, frames, first});
        // Limited to the pre-render call; scheduling in the post-render call too would queue a
        // second event after the output is already written.
        if (self->unit && (*flags & kAudioUnitRenderAction_PreRender))
            self->unit->scheduleParameter(AUEventSampleTimeImmediate + 5, 0, 0, 0.75f);
        return noErr;
    }
};

// Registration has to precede instantiation, and the resources are allocated here because a unit
// without them refuses to render.
std::shared_ptr<RecorderUnit> allocatedRecorder() {
    registerAll();
    auto unit = std::dynamic_pointer_cast<RecorderUnit>(AUAudioUnit::instantiate(recorderDescription()));
    unit->allocateRenderResources();
    return unit;
}

// Each render is framed by a pre-render call (before the output is written, early enough for what it schedules
// to land in the same cycle) and a post-render call that sees the output.
TEST(AUComponent, NotificationsComeBeforeAndAfterEachRender) {
    auto unit = allocatedRecorder();
    Listener listener;
    listener.unit = unit;
    DirectUnitRender render{unit};
    // A mark left in the output: the pre-render call must still read -2, which shows that the unit
    // has not yet written its frames.
    render.left[0] = -2;
    ASSERT_EQ(AudioUnitAddRenderNotify(unit->audioUnit(), &Listener::notify, &listener), noErr);
    ASSERT_EQ(render(1000, 64), noErr);
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0].flags, kAudioUnitRenderAction_PreRender);
    EXPECT_EQ(listener.calls[0].firstSample, -2);
    EXPECT_EQ(listener.calls[1].flags, kAudioUnitRenderAction_PostRender);
    EXPECT_EQ(listener.calls[1].sampleTime, 1000);
    EXPECT_EQ(listener.calls[1].frames, 64u);
    EXPECT_EQ(render.left[4], 0.0f);
    EXPECT_EQ(render.left[5], 0.75f);  // scheduled in the pre-render call, at frame 5 of this very cycle
    ASSERT_EQ(unit->records().size(), 1u);
    EXPECT_EQ(unit->records()[0].sampleTime, 1005);

    ASSERT_EQ(AudioUnitRemoveRenderNotify(unit->audioUnit(), &Listener::notify, &listener), noErr);
    // The listener still has its unit set, so a leftover registration would show up here as two
    // more calls.
    render(1064, 64);
    EXPECT_EQ(listener.calls.size(), 2u);
    // The pair was removed above, so a second removal finds nothing and reports an error.
    EXPECT_EQ(AudioUnitRemoveRenderNotify(unit->audioUnit(), &Listener::notify, &listener), kAudio_ParamError);
    EXPECT_EQ(AudioUnitAddRenderNotify(nullptr, &Listener::notify, &listener), kAudio_ParamError);
    EXPECT_EQ(AudioUnitAddRenderNotify(unit->audioUnit(), nullptr, &listener), kAudio_ParamError);
}

TEST(AUComponent, AUnitHoldsAFixedNumberOfNotifications) {
    auto unit = allocatedRecorder();
    // Sized once, one above the limit, so the addresses given out as refs stay valid; the extra
    // last listener is the one to be refused.
    std::vector<Listener> listeners(AUAudioUnit::kMaxRenderNotifications + 1);
    for (std::size_t i = 0; i < AUAudioUnit::kMaxRenderNotifications; ++i)
        ASSERT_EQ(AudioUnitAddRenderNotify(unit->audioUnit(), &Listener::notify, &listeners[i]), noErr);
    EXPECT_EQ(AudioUnitAddRenderNotify(unit->audioUnit(), &Listener::notify, &listeners.back()), kAudio_ParamError);
    // A freed slot takes the next one.
    ASSERT_EQ(AudioUnitRemoveRenderNotify(unit->audioUnit(), &Listener::notify, &listeners[3]), noErr);
    EXPECT_EQ(AudioUnitAddRenderNotify(unit->audioUnit(), &Listener::notify, &listeners.back()), noErr);
    // One render makes two calls, before and after, to each registered listener; the removed one
    // at index 3 stays at zero.
    DirectUnitRender{unit}(0, 32);
    EXPECT_EQ(listeners[3].calls.size(), 0u);
    EXPECT_EQ(listeners.back().calls.size(), 2u);
    EXPECT_EQ(listeners[0].calls.size(), 2u);
}

// A removal returns only after a render that may be calling the notification has finished with it.
TEST(AUComponentThread, RemovalWaitsOutARenderInProgress) {
    auto unit = allocatedRecorder();
    // Clearing alive plays the part of destroying the object. The memory really stays valid, so a
    // late callback is recorded in touchedDead instead of being undefined behaviour.
    struct Slow {
        std::atomic<bool> inside{false}, alive{true}, touchedDead{false};
        static OSStatus notify(void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                               AudioBufferList*) {
            auto* self = static_cast<Slow*>(ref);
            self->inside = true;
            // Keeps the callback running long enough for the removal to arrive while it is still
            // inside.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!self->alive) self->touchedDead = true;
            self->inside = false;
            return noErr;
        }
    } slow;
    ASSERT_EQ(AudioUnitAddRenderNotify(unit->audioUnit(), &Slow::notify, &slow), noErr);
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        DirectUnitRender render{unit};
        for (double t = 0; !stop; t += 64) render(t, 64);
    });
    // Without this wait the removal could come before the first render and would have nothing to
    // wait for.
    if (!spinUntil([&] { return slow.inside.load(); })) ADD_FAILURE() << "no render ever called the notification";
    ASSERT_EQ(AudioUnitRemoveRenderNotify(unit->audioUnit(), &Slow::notify, &slow), noErr);
    // The callback clears this flag as its last step, so finding it set would mean the removal
    // returned too early.
    EXPECT_FALSE(slow.inside);
    slow.alive = false;
    // Longer than the callback's own 20 ms sleep, so a call wrongly begun around the removal has
    // time to reach its check of alive while rendering goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    renderer.join();
    EXPECT_FALSE(slow.touchedDead);
}

TEST(AUComponent, TheStreamFormatPropertyDescribesABus) {
    registerAll();
    auto unit = AUAudioUnit::instantiate(passThroughDescription());
    AudioStreamBasicDescription asbd;
    UInt32 size = sizeof asbd;
    ASSERT_EQ(AudioUnitGetProperty(unit->audioUnit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &asbd,
                                   &size),
              noErr);
    // One 8-byte sample rate and eight 4-byte fields: 8 + 8 * 4 = 40.
    EXPECT_EQ(size, 40u);
    const auto expected = (*unit->outputBusses())[0]->format();
    EXPECT_EQ(asbd.mSampleRate, expected.sampleRate());
    EXPECT_EQ(asbd.mChannelsPerFrame, expected.channelCount());
    EXPECT_EQ(asbd.mBitsPerChannel, 32u);

    // One byte short of the structure. It is a separate variable so that the calls below still
    // pass the full size and fail for their own reason.
    UInt32 small = 39;
    EXPECT_EQ(AudioUnitGetProperty(unit->audioUnit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &asbd,
                                   &small),
              kAudio_ParamError);
    // The unit has a single output bus, element 0, so element 1 is the first one out of range.
    EXPECT_EQ(AudioUnitGetProperty(unit->audioUnit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, &asbd,
                                   &size),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitGetProperty(unit->audioUnit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, &asbd,
                                   &size),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitGetProperty(unit->audioUnit(), 9999, kAudioUnitScope_Output, 0, &asbd, &size),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(AudioUnitGetProperty(nullptr, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &asbd, &size),
              kAudio_ParamError);
}

}  // namespace
