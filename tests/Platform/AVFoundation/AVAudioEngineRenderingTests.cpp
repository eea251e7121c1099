/*
 * These tests run small graphs through the engine and judge the samples that come out: level,
 * frequency, onset and silence. Most connect their nodes, call `startOffline` and then pull frames
 * with `renderOffline`. Others start the engine normally and run device cycles by hand with
 * `pump`. The signal usually comes from a sine unit of known level and frequency, so expected
 * values follow from the gains along its path. Other cases cover errors, taps, notifications and
 * the pace of the device.
 */
#include "AUEventTimeScope.h"
#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "MusicDevice.h"
#include "NSException.h"
#include "NotificationCenter.h"
#include "NullAudioDevice.h"
#include "OSLog.h"
#include "OSStatusError.h"
#include "SignalAnalysis.h"
#include "TestAudioUnits.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cmath>
#include <thread>

using namespace TestAudioUnits;

namespace {

constexpr double kEngineRate = 48000;

// The device is pumped by hand, so no cycle runs behind a test's back and sample times can be
// checked exactly. The format uses the device's rate, so no rate conversion colours the results.
class EngineRendering : public ::testing::Test {
protected:
    void SetUp() override {
        registerAll();
        device = std::make_shared<NullAudioDevice>(kEngineRate, 256);
        device->setManualPumping(true);
        engine = AVAudioEngine::make(device);
    }
    // Returns the node and the audio unit inside it, cast to the wanted class. The cast gives null
    // if the unit is of another class. Both refer to the same unit, so a test can read its
    // counters after rendering through the node.
    template <typename T = AUAudioUnit>
    std::pair<std::shared_ptr<AVAudioUnit>, std::shared_ptr<T>> attach(const AudioComponentDescription& d) {
        std::shared_ptr<AVAudioUnit> node;
        AVAudioUnit::instantiate(d, 0, [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
        engine->attach(node);
        return {node, std::dynamic_pointer_cast<T>(node->auAudioUnit())};
    }
    // Manual rendering has to be enabled before the start, since it replaces the device as the
    // driver of the cycles.
    void startOffline(AVAudioFrameCount maxFrames = 4096) {
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, maxFrames);
        engine->start();
    }
    // Renders `frames` in calls of at most the maximum; returns the left and right channels.
    std::pair<std::vector<float>, std::vector<float>> renderOffline(std::size_t frames,
                                                                    std::vector<AVAudioFrameCount>* calls = nullptr) {
        auto buffer = AVAudioPCMBuffer::make(engine->manualRenderingFormat(), engine->manualRenderingMaximumFrameCount());
        std::vector<float> left, right;
        // Each pass takes the smaller of the buffer's capacity and what is left: 10240 frames at a
        // maximum of 4096 become 4096, 4096 and 2048. The loop adds n frames even after a failed
        // call, so it always ends.
        while (left.size() < frames) {
            auto n = AVAudioFrameCount(std::min<std::size_t>(buffer->frameCapacity(), frames - left.size()));
            EXPECT_EQ(engine->renderOffline(n, *buffer), AVAudioEngineManualRenderingStatus::success);
            // Records the length the engine reported rather than the one asked for, so a test can
            // compare the two.
            if (calls) calls->push_back(buffer->frameLength());
            left.insert(left.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + n);
            right.insert(right.end(), buffer->floatChannelData()[1], buffer->floatChannelData()[1] + n);
        }
        return {left, right};
    }

    std::shared_ptr<NullAudioDevice> device;
    std::shared_ptr<AVAudioEngine> engine;
    AVAudioFormat format = stereo(kEngineRate);
};

TEST_F(EngineRendering, ManualRenderingOfASineThroughAMixer) {
    auto [sineNode, sine] = attach<SineUnit>(sineDescription());
    // Address 0 is the sine's frequency and address 1 its level. With the input volume of 0.5 set
    // below, the expected peak is 0.8 × 0.5 = 0.4.
    sine->parameterTree()->parameterWithAddress(0)->setValue(1000);
    sine->parameterTree()->parameterWithAddress(1)->setValue(0.8f);
    auto mixer = AVAudioMixerNode::make();
    engine->attach(mixer);
    engine->connect(sineNode, mixer, format);
    engine->connect(mixer, engine->outputNode(), 0, 0, format);
    mixer->inputSettings(0)->setVolume(0.5f);
    startOffline(4096);

    std::vector<AVAudioFrameCount> calls;
    auto [left, right] = renderOffline(10240, &calls);
    EXPECT_EQ(calls, (std::vector<AVAudioFrameCount>{4096, 4096, 2048}));
    ASSERT_EQ(left.size(), 10240u);
    EXPECT_EQ(engine->manualRenderingSampleTime(), 10240);
    // The RMS of a sine is its peak divided by √2, here about 0.283.
    EXPECT_NEAR(SignalAnalysis::rms(left), 0.4 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(SignalAnalysis::peak(right), 0.4, 0.005);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(left, kEngineRate), 1000, 3);
    // The fallback of 99 makes the check fail when there is no sound at all.
    EXPECT_EQ(SignalAnalysis::onset(left, 1e-3).value_or(99), 1u);  // sin(0) = 0, then sound at once
    EXPECT_EQ(left, right);
    // Phase runs on across calls: no click at the seams of the render calls.
    double step = 2 * M_PI * 1000 / kEngineRate;
    // Sample 4096 is the first of the second call. A 1000 Hz period lasts 48 samples, and 4096 is
    // 16 past a whole number of periods, so the expected value is 0.4 × sin(120°), about 0.346. A
    // phase restarted at the seam would give 0.
    EXPECT_NEAR(left[4096], 0.4 * std::sin(4096 * step), 1e-3);
    // Rendering flushed denormals only while it ran: the calling thread still computes them.
    volatile float tiny = 1e-38f;
    // The quotient, about 1e-40, can only be held as a denormal float and would become 0 if
    // flushing were still on. The variable is volatile so that the division happens at run time,
    // under the thread's current mode.
    EXPECT_GT(tiny / 100.0f, 0.0f);
}

TEST_F(EngineRendering, FanOutRendersTheSourceOncePerCycle) {
    auto [sineNode, sine] = attach<SineUnit>(sineDescription());
    auto [aNode, a] = attach<PassThroughUnit>(passThroughDescription());
    auto [bNode, b] = attach<PassThroughUnit>(passThroughDescription());
    auto mixer = AVAudioMixerNode::make();
    engine->attach(mixer);
    engine->connect(sineNode, {AVAudioConnectionPoint(aNode, 0), AVAudioConnectionPoint(bNode, 0)}, 0, format);
    engine->connect(aNode, mixer, format);
    engine->connect(bNode, mixer, format);
    engine->connect(mixer, engine->outputNode(), 0, 0, format);
    startOffline(512);

    auto [left, right] = renderOffline(512 * 8);
    // Eight calls of 512 frames make eight cycles. A source pulled once for each branch would show
    // 16 here, and each branch would get different stretches of the sine.
    EXPECT_EQ(sine->renderCount.load(), 8u);
    EXPECT_EQ(a->renderCount.load(), 8u);
    EXPECT_EQ(b->renderCount.load(), 8u);
    // Both branches carry the same, continuous sine: twice its level.
    EXPECT_NEAR(SignalAnalysis::peak(left), 1.0, 0.01);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(left, kEngineRate), 440, 3);
}

TEST_F(EngineRendering, MixerPanVolumeAndMonoToStereo) {
    struct Case {
        const char* name;
        float pan, volume, outputVolume;
        double left, right;  // expected peaks, of a 0.5 sine arriving mono
    };
    // Panning lowers the far side and leaves the near side at full level: at 0.5 to the right, the
    // left channel gets 0.5 × (1 - 0.5) = 0.25 and the right keeps 0.5. The centre position leaves
    // both sides unchanged.
    const Case cases[] = {
        {"centre", 0, 1, 1, 0.5, 0.5},
        {"hard left", -1, 1, 1, 0.5, 0.0},
        {"half right", 0.5, 1, 1, 0.25, 0.5},
        {"input volume", 0, 0.5, 1, 0.25, 0.25},
        {"output volume", 0, 1, 0.5, 0.25, 0.25},
        {"muted", 0, 1, 0, 0, 0},
    };
    auto mono = *AVAudioFormat::standardFormat(kEngineRate, 1);
    auto [sineNode, sine] = attach<SineUnit>(sineDescription());
    auto sub = AVAudioMixerNode::make();  // a mixing source: its pan and volume reach its destination
    auto mixer = AVAudioMixerNode::make();
    engine->attach(sub);
    engine->attach(mixer);
    engine->connect(sineNode, sub, 0, 0, mono);
    engine->connect(sub, mixer, 0, 0, mono);
    engine->connect(mixer, engine->outputNode(), 0, 0, format);
    startOffline(1024);
    // The cases share one running engine, so each starts from the settings of the one before and
    // sets all three values again. The peak covers all 2048 frames, so a setting that arrived late
    // would show up as leftover level.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sub->setPan(c.pan);
        sub->setVolume(c.volume);
        mixer->setOutputVolume(c.outputVolume);
        EXPECT_FLOAT_EQ(sub->destinationForMixer(mixer, 0)->pan(), c.pan);
        auto [left, right] = renderOffline(2048);
        EXPECT_NEAR(SignalAnalysis::peak(left), c.left, 0.01);
        EXPECT_NEAR(SignalAnalysis::peak(right), c.right, 0.01);
    }
    // `sub` has no direct connection to the output node, so there is no destination to return.
    EXPECT_EQ(sub->destinationForMixer(engine->outputNode(), 0), nullptr);
}

// A volume set within a time scope (a source's controller) takes effect at the scope's frame, not at the start of
// the cycle that renders it.
TEST_F(EngineRendering, AnOutputVolumeSetInATimeScopeTakesEffectAtItsFrame) {
    auto [sineNode, sine] = attach<SineUnit>(sineDescription());
    // Raises the level so that the peak of 0.8 clears the 0.7 threshold below.
    sine->parameterTree()->parameterWithAddress(1)->setValue(0.8f);
    auto mixer = AVAudioMixerNode::make();
    engine->attach(mixer);
    engine->connect(sineNode, mixer, format);
    engine->connect(mixer, engine->outputNode(), 0, 0, format);
    startOffline(1024);
    // Moves the timeline off zero. The scope's frame is then 1024 + 300 = 1324, which tells an
    // absolute sample time from an offset within the cycle.
    renderOffline(1024);
    {
        const AUEventTimeScope scope(engine->manualRenderingSampleTime() + 300);
        mixer->setOutputVolume(0);
    }
    // Frame 1324 is index 300 of this call. Everything from there on must be silent, so the volume
    // has to drop at once, without a fade.
    auto [left, right] = renderOffline(1024);
    EXPECT_GT(SignalAnalysis::peak(std::vector<float>(left.begin(), left.begin() + 300)), 0.7) << "before its frame";
    EXPECT_TRUE(SignalAnalysis::isSilent(std::vector<float>(left.begin() + 300, left.end()))) << "from its frame";
    EXPECT_EQ(mixer->outputVolume(), 0.0f);
}

TEST_F(EngineRendering, AUnitWhoseAllocationFailsIsNotRenderedAndTheLogSaysWhy) {
    OSLogCapture log;
    // Differs from a working pass-through only in its failing allocation, so the silence below can
    // have no other cause in the unit.
    struct Failing : PassThroughUnit {
        using PassThroughUnit::PassThroughUnit;
        void allocateRenderResources() override { throw OSStatusError(kAudioUnitErr_FailedInitialization); }
    };
    // The instance is created directly and wrapped by `make`, so the test needs no registered
    // component for it.
    auto failing = std::make_shared<Failing>(passThroughDescription(), 0);
    auto failingNode = AVAudioUnit::make(failing);
    auto [sineNode, sine] = attach<SineUnit>(sineDescription());
    engine->attach(failingNode);
    engine->connect(sineNode, failingNode, 0, 0, format);
    engine->connect(failingNode, engine->outputNode(), 0, 0, format);
    // The start must not throw even though one unit cannot allocate. The helper also expects every
    // render call to report success, so the failure shows only as silence and in the log.
    startOffline(512);
    EXPECT_TRUE(sine->renderResourcesAllocated());  // allocated before rendering
    auto [left, right] = renderOffline(1024);
    EXPECT_TRUE(SignalAnalysis::isSilent(left));
    // The unit must not be rendered even once, because its resources were never set up.
    EXPECT_EQ(failing->renderCount.load(), 0u);
    const auto entries = log.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const OSLogEntry& e) {
        return e.type == OSLogType::error && e.text.find("could not allocate its render resources") != std::string::npos;
    })) << "the silence has no log line";
}

TEST_F(EngineRendering, ScheduledEventsReachAUnitInTheEngineAtTheirOffsets) {
    auto [node, recorder] = attach<RecorderUnit>(recorderDescription());
    engine->connect(node, engine->outputNode(), 0, 0, format);
    startOffline(256);
    // One cycle goes by first, so the event's offset of 100 and its absolute time of 356 are
    // different numbers and can be checked apart.
    renderOffline(256);
    MusicDeviceMIDIEvent(node->audioUnit(), 0x90, 64, 127, 100);
    auto [left, right] = renderOffline(256);
    // The fallback of 0 cannot match 100, so a missing sound fails the check.
    EXPECT_EQ(SignalAnalysis::onset(left, 0.5).value_or(0), 100u);
    auto records = recorder->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sampleTime, 256 + 100);
}

TEST_F(EngineRendering, ManualRenderingLimitsAndStatuses) {
    auto [sineNode, sine] = attach<SineUnit>(sineDescription());
    engine->connect(sineNode, engine->outputNode(), 0, 0, format);
    auto buffer = AVAudioPCMBuffer::make(format, 1024);
    EXPECT_THROW(engine->renderOffline(256, *buffer), OSStatusError);  // not in manual mode
    engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, 512);
    EXPECT_EQ(engine->renderOffline(256, *buffer), AVAudioEngineManualRenderingStatus::error);  // not started
    engine->start();
    // The buffer has room for 1024 frames, so it is the engine's maximum of 512 that refuses this
    // call.
    EXPECT_THROW(engine->renderOffline(513, *buffer), OSStatusError);
    EXPECT_EQ(engine->renderOffline(512, *buffer), AVAudioEngineManualRenderingStatus::success);
    EXPECT_EQ(buffer->frameLength(), 512u);

    // The block form, with buffers that bring no memory: the engine lends its own.
    auto block = engine->manualRenderingBlock();
    AudioBufferListStorage list(2);
    // Starts as a nonzero value, so finding `noErr` afterwards proves that the block wrote to it.
    OSStatus error = 1;
    EXPECT_EQ(block(300, list.list(), &error), AVAudioEngineManualRenderingStatus::success);
    EXPECT_EQ(error, noErr);
    ASSERT_NE(list.list()->mBuffers[0].mData, nullptr);
    // Copies the lent samples out before the block is called again, so the check does not depend
    // on how long that memory keeps its contents.
    std::vector<float> left(static_cast<float*>(list.list()->mBuffers[0].mData),
                            static_cast<float*>(list.list()->mBuffers[0].mData) + 300);
    EXPECT_NEAR(SignalAnalysis::peak(left), 0.5, 0.01);
    // Too many frames make `renderOffline` throw, while the block returns an error status and
    // gives the code through its last argument.
    EXPECT_EQ(block(513, list.list(), &error), AVAudioEngineManualRenderingStatus::error);
    EXPECT_EQ(error, kAudioUnitErr_TooManyFramesToProcess);

    engine->stop();
    engine->disableManualRenderingMode();
    EXPECT_FALSE(engine->isInManualRenderingMode());
}

TEST_F(EngineRendering, LastRenderTimeAdvancesEveryCycle) {
    auto [sineNode, sine] = attach<SineUnit>(sineDescription());
    engine->connect(sineNode, engine->outputNode(), 0, 0, format);
    // Before the first cycle there is no render time, and the result is null rather than a time of
    // zero.
    EXPECT_EQ(engine->outputNode()->lastRenderTime(), nullptr);
    engine->start();
    device->pump(1);
    auto first = engine->outputNode()->lastRenderTime();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isSampleTimeValid());
    EXPECT_TRUE(first->isHostTimeValid());
    device->pump(3);
    auto later = sineNode->lastRenderTime();
    ASSERT_TRUE(later);
    // The two times come from different nodes, which works because the nodes share one timeline.
    // Three more cycles of 256 frames move it on by 768.
    EXPECT_EQ(later->sampleTime() - first->sampleTime(), 3 * 256);
    EXPECT_GE(later->hostTime(), first->hostTime());
    EXPECT_DOUBLE_EQ(later->sampleRate(), kEngineRate);
    // The device heard the sine.
    EXPECT_NEAR(SignalAnalysis::peak(device->lastOutput()[0]), 0.5, 0.01);
    engine->stop();
}

TEST_F(EngineRendering, TapsDeliverANodesOutputOffTheRenderThread) {
    auto [sineNode, sine] = attach<SineUnit>(sineDescription());
    engine->connect(sineNode, engine->outputNode(), 0, 0, format);
    // Guards the deliveries, which the tap's handler adds from another thread while the test reads
    // them.
    std::mutex mutex;
    std::vector<std::pair<int64_t, double>> deliveries;  // sample time, peak
    std::atomic<bool> onRenderThread{false};
    auto testThread = std::this_thread::get_id();
    sineNode->installTapOnBus(0, 1024, std::nullopt, [&](std::shared_ptr<AVAudioPCMBuffer> buffer,
                                                         std::shared_ptr<AVAudioTime> when) {
        // The test calls `pump` itself, so its own thread is the render thread here. A handler
        // call on it would mean the tap delivers from inside a render cycle.
        if (std::this_thread::get_id() == testThread) onRenderThread = true;
        std::lock_guard lock(mutex);
        deliveries.emplace_back(when->sampleTime(), SignalAnalysis::peak(buffer->floatChannelData()[0], buffer->frameLength()));
    });
    EXPECT_THROW(sineNode->installTapOnBus(0, 1024, std::nullopt, nullptr), NSException);  // one tap per bus
    engine->start();
    device->pump(12);  // 3072 frames: three buffers of 1024
    // Delivery happens on another thread, so the buffers may arrive after `pump` has returned and
    // have to be waited for.
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return deliveries.size() >= 3;
    })) << "the tap's handler was not given the three buffers";
    engine->stop();
    // The tap is removed before the lock is taken for the final checks. The handler takes the same
    // lock, so a removal that waited for it would hang if the test held the lock.
    sineNode->removeTapOnBus(0);
    std::lock_guard lock(mutex);
    ASSERT_EQ(deliveries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The buffers follow one another without gap or overlap, at sample times 0, 1024 and 2048.
        EXPECT_EQ(deliveries[i].first, int64_t(i) * 1024);
        EXPECT_NEAR(deliveries[i].second, 0.5, 0.01);
    }
    EXPECT_FALSE(onRenderThread.load());
    EXPECT_EQ(sineNode->tapOnBus(0), nullptr);
}

TEST_F(EngineRendering, DeviceFailuresAndConfigurationChanges) {
    // Applies to the next start only. The second start below succeeds, which shows that a failed
    // start leaves the engine usable.
    device->failNextStart(kAudioUnitErr_FailedInitialization);
    EXPECT_THROW(engine->start(), OSStatusError);
    EXPECT_FALSE(engine->isRunning());

    engine->start();
    EXPECT_TRUE(engine->isRunning());
    // Starts as true, so the later check passes only if the observer ran and saw the engine
    // stopped.
    bool runningWhenPosted = true;
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        AVAudioEngineConfigurationChangeNotification, engine.get(), [&](const Notification& n) {
            ++posts;
            runningWhenPosted = engine->isRunning();
            EXPECT_EQ(n.object, engine.get());
        });
    // The count is checked right after this returns, so the notification has to be posted before
    // then.
    device->simulateConfigurationChange();
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(runningWhenPosted);  // the engine stops, then posts

    engine->start();
    // A device that stops by itself also stops the engine, but it is no configuration change, so
    // the count of posts stays at 1.
    device->simulateStopOnItsOwn();
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(posts, 1);
    // The observer refers to local variables of this test, so it must be removed before they go
    // out of scope.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(EngineRendering, TheNullDeviceRendersAtTheRealTimePace) {
    // Unlike the fixture's device, this one is not set to manual pumping and runs its cycles
    // itself. One cycle lasts 480 / 48000 s = 10 ms.
    auto paced = std::make_shared<NullAudioDevice>(kEngineRate, 480);  // 10 ms cycles
    auto realtime = AVAudioEngine::make(paced);
    realtime->start();
    // Returns the count it reached, also when the ten seconds run out, so a stalled device fails
    // the check below instead of hanging the test. It hides the shared helper of the same name.
    auto waitFor = [&](uint64_t cycles) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (paced->cyclesRendered() < cycles && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return paced->cyclesRendered();
    };
    uint64_t first = waitFor(1);
    auto begin = std::chrono::steady_clock::now();
    uint64_t later = waitFor(first + 10);
    auto elapsed = std::chrono::steady_clock::now() - begin;
    realtime->stop();
    EXPECT_GE(later, first + 10);
    // Ten 10 ms cycles; after a stall the device may catch up by at most four cycles at once.
    EXPECT_GE(elapsed, std::chrono::milliseconds(50));
    EXPECT_TRUE(realtime->outputNode()->lastRenderTime());
}

}  // namespace

TEST_F(EngineRendering, SilenceIsPassedOnByPullsAndMixersAndSoundIsNot) {
    // Quiet: an input-less mixer into a pass-through. Sounding: a sine and another input-less mixer into a mixer,
    // then a pass-through. Both reach the output through the main mixer.
    auto [quietNode, quiet] = attach<PassThroughUnit>(passThroughDescription());
    auto [soundingNode, sounding] = attach<PassThroughUnit>(passThroughDescription());
    auto [sineNode, sine] = attach<SineUnit>(sineDescription());
    sine->parameterTree()->parameterWithAddress(1)->setValue(0.5f);
    auto empty = AVAudioMixerNode::make(), alsoEmpty = AVAudioMixerNode::make(), sum = AVAudioMixerNode::make(),
         out = AVAudioMixerNode::make();
    for (const auto& mixer : {empty, alsoEmpty, sum, out}) engine->attach(mixer);
    engine->connect(empty, quietNode, format);
    engine->connect(sineNode, sum, 0, 0, format);
    // The silent mixer shares `sum` with the sine, so `sum` must not report silence merely because
    // one of its inputs is silent.
    engine->connect(alsoEmpty, sum, 0, 1, format);
    engine->connect(sum, soundingNode, format);
    engine->connect(quietNode, out, 0, 0, format);
    engine->connect(soundingNode, out, 0, 1, format);
    engine->connect(out, engine->outputNode(), 0, 0, format);
    startOffline(512);

    auto [left, right] = renderOffline(1024);
    // The pass-through was given silence by a mixer that has no inputs, so the mark has to travel
    // from the mixer through the pull.
    EXPECT_TRUE(quiet->heardSilence());
    EXPECT_FALSE(sounding->heardSilence());
    EXPECT_NEAR(SignalAnalysis::peak(left), 0.5, 0.01);  // the silent inputs took nothing away

    // The input is taken away while the engine runs, and the unit that heard sound before must
    // hear silence in the next cycle. Its own output stays connected, so it is still rendered.
    engine->disconnectNodeInput(soundingNode);  // nothing connected is silence too
    renderOffline(512);
    EXPECT_TRUE(sounding->heardSilence());
}
