// Open interfaces in a host's windows, under Xvfb, on the test instrument with a plain screen: who drains the
// main queue while interfaces come and go, and what an embedded window leaves alone.
#include "LV2PluginInterface.h"

#include <gtest/gtest.h>


#include "DispatchQueue.h"
#include "LV2InstanceRig.h"
#include "LV2MainQueuePump.h"
#include "TestSynthAudioUnit.h"
#include "UIApplication.h"
#include "UIViewController.h"
#include "WaitFor.h"
#include "XTestClient.h"

#include <lv2/instance-access/instance-access.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class LV2PluginInterfaceIntegrationTests : public XDisplayTest {
protected:
    void SetUp() override {
        XDisplayTest::SetUp();
        if (IsSkipped()) return;
        definition = {"urn:test:ui", "UI",
                      [] { return std::static_pointer_cast<AUAudioUnit>(TestSynthAudioUnit::make()); },
                      [](const std::shared_ptr<AUAudioUnit>&) {
                          auto controller = std::make_shared<UIViewController>();
                          controller->setView(std::make_shared<UIView>(CGRect(0, 0, 320, 200)));
                          return controller;
                      }};
        const int screen = DefaultScreen(client.display);
        parent = XCreateSimpleWindow(client.display, RootWindow(client.display, screen), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(client.display, parent);
        XSync(client.display, False);
    }
    void TearDown() override {
        if (parent) XDestroyWindow(client.display, parent);
        if (client.display) XSync(client.display, False);
    }
    std::unique_ptr<LV2PluginInterface> open(LV2InstanceRig& rig) {
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(parent))};
        LV2_Feature access{LV2_INSTANCE_ACCESS_URI, rig.instance.get()};
        const LV2_Feature* features[] = {&parentFeature, &access, nullptr};
        LV2UI_Widget widget = nullptr;
        return LV2PluginInterface::make(definition, "urn:test:ui", "", nullptr, nullptr, &widget, features);
    }
    // Whether main-queue work posted now runs on this thread within the next idle turns of `ui`.
    static bool workRunsInIdle(LV2PluginInterface& ui) {
        std::atomic<bool> ranHere{false};
        const auto self = std::this_thread::get_id();
        DispatchQueue::main().async([&] { ranHere = std::this_thread::get_id() == self; });
        for (int turn = 0; turn < 10 && !ranHere; ++turn) {
            ui.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ranHere;
    }

    LV2PluginDefinition definition;
    Window parent = 0;
};

TEST_F(LV2PluginInterfaceIntegrationTests, OpenInterfacesShareTheMainQueueAndTheLastToCloseHandsItBack) {
    LV2InstanceRig first(definition), second(definition);
    ASSERT_TRUE(first.instance && second.instance);
    ASSERT_FALSE(LV2MainQueuePump::shared().isDrainedByHost());

    auto a = open(first);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(LV2MainQueuePump::shared().isDrainedByHost());
    EXPECT_TRUE(workRunsInIdle(*a));
    auto b = open(second);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(LV2PluginInterface::openCount(), 2u);
    a.reset();
    // The other still draws: the queue stays with the host's interface thread.
    EXPECT_EQ(LV2PluginInterface::openCount(), 1u);
    EXPECT_TRUE(LV2MainQueuePump::shared().isDrainedByHost());
    EXPECT_TRUE(workRunsInIdle(*b));
    b.reset();
    EXPECT_EQ(LV2PluginInterface::openCount(), 0u);
    EXPECT_FALSE(LV2MainQueuePump::shared().isDrainedByHost());
    // The plug-in's own thread drains again.
    std::atomic<bool> ran{false};
    DispatchQueue::main().async([&] { ran = true; });
    EXPECT_TRUE(waitFor([&] { return ran.load(); }, std::chrono::seconds(5))) << "the plug-in's own thread never drained the main queue again";
}

TEST_F(LV2PluginInterfaceIntegrationTests, AnEmbeddedWindowHiddenOrShownLeavesTheApplicationStateAlone) {
    LV2InstanceRig rig(definition);
    ASSERT_TRUE(rig.instance);
    UIApplicationStateProvider::setApplicationState(UIApplicationState::active);
    auto ui = open(rig);
    ASSERT_NE(ui, nullptr);
    Window root = 0, parentOfWidget = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(client.display, parent, &root, &parentOfWidget, &children, &count);
    ASSERT_EQ(count, 1u);
    const Window widget = children[0];
    XFree(children);
    for (bool shown : {false, true, false}) {
        if (shown) XMapWindow(client.display, widget);
        else XUnmapWindow(client.display, widget);
        XSync(client.display, False);
        for (int turn = 0; turn < 5; ++turn) {
            EXPECT_EQ(ui->idle(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(UIApplication::shared().applicationState(), UIApplicationState::active);
    }
}

}  // namespace
