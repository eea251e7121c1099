// run() with the instrument's interface open, under Xvfb: for every kind of host event it allocates and locks
// exactly as it does without an interface, while the interface's idle turns run between the calls.
#include "BuildTreePaths.h"
#include "SubhowlInterfaceHome.h"
#include "SubhowlValidatorEvents.h"

#include <gtest/gtest.h>

#include "XTestClient.h"  // after the test framework, whose headers Xlib's macros would break

#include <chrono>
#include <thread>

namespace {

struct Counts {
    std::size_t allocations = 0, locks = 0;
};

class SubhowlInterfaceValidatorTest : public XDisplayTest {
protected:
    static void SetUpTestSuite() { SubhowlInterfaceHome::make(); }
    static void TearDownTestSuite() { SubhowlInterfaceHome::remove(); }
    void SetUp() override {
        XDisplayTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_NE(host.plugin(), nullptr) << "bundle not found in " << SX_SUBHOWL_BUNDLE;
        const int screen = DefaultScreen(client.display);
        parent = XCreateSimpleWindow(client.display, RootWindow(client.display, screen), 0, 0, 1024, 768, 0, 0, 0);
        XMapWindow(client.display, parent);
        XSync(client.display, False);
    }
    void TearDown() override {
        if (parent) XDestroyWindow(client.display, parent);
        XSync(client.display, False);
    }

    // Each kind of event's second run, counted; the interface, when there is one, turns before every run.
    std::vector<Counts> countEvents(LV2TestInstance& synth, LV2TestInterface* ui) {
        auto turn = [&] {
            if (!ui) return;
            EXPECT_EQ(ui->idle(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        synth.noteOn(0, 36);
        for (int b = 0; b < 8; ++b) {
            turn();
            synth.runInPlace(SubhowlValidatorEvents::kFrames);
        }
        std::vector<Counts> counts;
        for (const auto& change : SubhowlValidatorEvents::changes(synth)) {
            change.prepare();
            turn();
            synth.runInPlace(SubhowlValidatorEvents::kFrames);  // the first call with this kind of event
            turn();
            Counts c;
            c.allocations = SubhowlValidatorEvents::allocationsOfOneRun(synth, change.prepare, &c.locks);
            counts.push_back(c);
        }
        turn();
        return counts;
    }

    LV2TestHost host{SX_SUBHOWL_BUNDLE, "urn:subhowl:instrument"};
    Window parent = 0;
};

TEST_F(SubhowlInterfaceValidatorTest, RunAllocatesTheSameWithAnInterfaceOpenAsWithout) {
    LV2TestInstance plain(host, 48000), shown(host, 48000);
    ASSERT_TRUE(plain.valid() && shown.valid());
    const auto without = countEvents(plain, nullptr);

    LV2TestInterface ui(host, shown, parent);
    ASSERT_TRUE(ui.valid());
    for (int turn = 0; turn < 10; ++turn) {
        ASSERT_EQ(ui.idle(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    const auto with = countEvents(shown, &ui);

    const auto names = SubhowlValidatorEvents::changes(plain);
    ASSERT_EQ(with.size(), names.size());
    ASSERT_EQ(without.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].name);
        EXPECT_EQ(with[i].allocations, without[i].allocations);
        EXPECT_EQ(with[i].allocations, 0u);
        if (LockCounter::countsLocks()) { EXPECT_EQ(with[i].locks, without[i].locks); }
    }
}

}  // namespace
