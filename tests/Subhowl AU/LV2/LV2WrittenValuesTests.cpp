// The interface's writes awaited by the render thread, written on one thread while another hands them back.
#include "LV2WrittenValues.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The interface writes a drag of many steps and the host's port follows it at its own pace, always holding one
// of the latest writes: every value the render thread finds on the port is taken for the interface's own. The
// interface stays within half the writes remembered ahead of the host, as a drag does: a render thread held up
// for longer than a drag of that many steps would lose the oldest, by design.
TEST(LV2WrittenValuesThreads, EveryValueThePortTakesFromTheInterfaceIsKnownAsItsWrite) {
    LV2WrittenValues written;
    std::atomic<float> port{-1.0f};
    std::atomic<bool> done{false}, stuck{false};
    std::atomic<int> caughtUp{0};
    constexpr int kWrites = 20000;
    constexpr int kLead = int(LV2WrittenValues::kCapacity / 2);
    std::thread interface([&] {
        for (int i = 0; i < kWrites && !stuck.load(); ++i) {
            if (!spinUntil([&] { return i - caughtUp.load() <= kLead || stuck.load(); })) stuck = true;
            const float value = float(i) / kWrites;
            written.written(value);
            port.store(value, std::memory_order_release);
        }
        done = true;
    });
    int seen = 0, unknown = 0;
    float last = -1.0f;
    // Each write of the interface's, in turn, as the host's port takes it.
    const bool followed = spinUntil([&] {
        if (done.load() && port.load() == last) return true;
        const float value = port.load(std::memory_order_acquire);
        if (value != last) {
            last = value;
            ++seen;
            if (!written.handedBack(value)) ++unknown;
            caughtUp = int(std::lround(value * kWrites));
        }
        return false;
    });
    if (!followed) stuck = true;
    interface.join();
    ASSERT_FALSE(stuck.load()) << "waited in vain for the port to follow the interface's writes: it took write "
                               << caughtUp.load() << " of " << kWrites << ", " << kLead << " behind at most";
    EXPECT_GT(seen, 0);
    EXPECT_EQ(unknown, 0);
    // Once handed back, the value and every older write are done with: seen again, it is the host's own.
    EXPECT_FALSE(written.handedBack(last));
}
