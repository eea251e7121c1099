#include "AVAudioNodeTap.h"

#include "AVAudioFormat.h"
#include "CoreAudioTypes.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

struct Delivery {
    int64_t sampleTime;
    std::vector<float> samples;
};

// A consumer that falls behind: while the tap's thread is held in the block, the render goes on writing, the
// ring fills and frames are dropped. Every buffer delivered afterwards carries the true sample time of its first
// frame (here each sample holds its own sample time), and none holds frames from both sides of the gap.
TEST(AVAudioNodeTap, AfterADropTheStampsStayTrueAndNoBufferSpansTheGap) {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    std::vector<Delivery> deliveries;
    AVAudioNodeTap tap(256, *AVAudioFormat::standardFormat(48000, 1),
                       [&](std::shared_ptr<AVAudioPCMBuffer> buffer, std::shared_ptr<AVAudioTime> when) {
                           std::unique_lock lock(mutex);
                           const float* samples = buffer->floatChannelData()[0];
                           deliveries.push_back({when->sampleTime(), {samples, samples + buffer->frameLength()}});
                           held = true;
                           changed.notify_all();
                           if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; }))
                               ADD_FAILURE() << "the handler was never let go";
                       });
    std::vector<float> cycle(512);
    AudioBufferListStorage list(1);
    int64_t time = 1000;  // the render clock does not start at 0
    auto render = [&] {
        for (std::size_t i = 0; i < cycle.size(); ++i) cycle[i] = float(time + int64_t(i));
        list.list()->mBuffers[0] = {1, UInt32(cycle.size() * sizeof(float)), cycle.data()};
        tap.write(list.list(), uint32_t(cycle.size()), time);
        time += int64_t(cycle.size());
    };

    render();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; }))
            << "the handler never got the first delivery";
    }
    for (int i = 0; i < 40; ++i) render();  // far more than the ring holds
    ASSERT_GT(tap.droppedFrames(), 0u);
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Everything written either arrives or was dropped.
    auto allAccountedFor = [&] {
        std::lock_guard lock(mutex);
        uint64_t delivered = 0;
        for (const auto& d : deliveries) delivered += d.samples.size();
        return delivered + tap.droppedFrames() == uint64_t(time - 1000);
    };
    ASSERT_TRUE(waitFor(allAccountedFor)) << "not every frame written was delivered or counted dropped";  // the consumer caught up
    for (int i = 0; i < 10; ++i) render();
    ASSERT_TRUE(waitFor(allAccountedFor)) << "not every frame written after the drops was delivered or counted dropped";

    std::lock_guard lock(mutex);
    int64_t expected = 1000, gaps = 0;
    for (const auto& d : deliveries) {
        for (std::size_t i = 0; i < d.samples.size(); ++i) ASSERT_EQ(d.samples[i], float(d.sampleTime + int64_t(i)));
        ASSERT_GE(d.sampleTime, expected);
        gaps += d.sampleTime - expected;
        expected = d.sampleTime + int64_t(d.samples.size());
    }
    EXPECT_EQ(uint64_t(gaps), tap.droppedFrames());  // the time lost is exactly the frames dropped
}

}  // namespace
