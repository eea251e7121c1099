// Open interfaces in a host's windows, under Xvfb, on the test instrument with a plain screen holding a text field:
// who drains the main queue while interfaces come and go, what an embedded window leaves alone, and who answers
// for the clipboard.
#include "LV2PluginInterface.h"

#include <gtest/gtest.h>


#include "DispatchQueue.h"
#include "LV2InstanceRig.h"
#include "LV2MainQueuePump.h"
#include "TestSynthAudioUnit.h"
#include "UIApplication.h"
#include "UITextField.h"
#include "UIViewController.h"
#include "WaitFor.h"
#include "XTestClient.h"

#include <lv2/instance-access/instance-access.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

class LV2PluginInterfaceIntegrationTests : public XDisplayTest {
protected:
    void SetUp() override {
        XDisplayTest::SetUp();
        if (IsSkipped()) return;
        definition = {"urn:test:ui", "UI",
                      [] { return std::static_pointer_cast<AUAudioUnit>(TestSynthAudioUnit::make()); },
                      [this](const std::shared_ptr<AUAudioUnit>&) {
                          auto controller = std::make_shared<UIViewController>();
                          controller->setView(std::make_shared<UIView>(CGRect(0, 0, 320, 200)));
                          fields.push_back(std::make_shared<UITextField>(CGRect(20, 20, 200, 30)));
                          controller->view()->addSubview(fields.back());
                          return controller;
                      }};
        const int screen = DefaultScreen(client.display);
        parent = XCreateSimpleWindow(client.display, RootWindow(client.display, screen), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(client.display, parent);
        XSync(client.display, False);
    }
    void TearDown() override {
        for (auto& field : fields) field->resignFirstResponder();
        if (parent) XDestroyWindow(client.display, parent);
        if (client.display) XSync(client.display, False);
    }
    std::unique_ptr<LV2PluginInterface> open(LV2InstanceRig& rig) {
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(parent))};
        LV2_Feature access{LV2_INSTANCE_ACCESS_URI, rig.instance.get()};
        const LV2_Feature* features[] = {&parentFeature, &access, nullptr};
        LV2UI_Widget widget = nullptr;
        auto ui = LV2PluginInterface::make(definition, "urn:test:ui", "", nullptr, nullptr, &widget, features);
        widgets.push_back(Window(reinterpret_cast<uintptr_t>(widget)));
        return ui;
    }
    // The user copies `text` from the field of the interface opened `index`th: clicks it, types it, Ctrl+A and
    // Ctrl+C, in the host's idle turns (the keys reach the interface only in them). Whether the clipboard then had
    // an owner.
    bool copyInField(LV2PluginInterface& ui, std::size_t index, const std::string& text) {
        const Atom clipboard = XInternAtom(client.display, "CLIPBOARD", False);
        const auto idleUntil = [&](const std::function<bool()>& done) {
            return waitFor([&] {
                ui.idle();
                return done();
            });
        };
        client.click(widgets[index], 100, 35);
        if (!idleUntil([&] { return fields[index]->isFirstResponder(); })) return false;
        fields[index]->setText(text);
        client.key(widgets[index], XK_a, ControlMask);
        client.key(widgets[index], XK_c, ControlMask);
        return idleUntil([&] { return XGetSelectionOwner(client.display, clipboard) != None; });
    }
    static std::size_t clipboardThreads() {
        std::size_t count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            count += name == "clipboard";
        }
        return count;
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
    // Each interface's text field and widget, in the order they opened.
    std::vector<std::shared_ptr<UITextField>> fields;
    std::vector<Window> widgets;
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

// A host whose main thread asks for the clipboard and waits for the answer, as a timer of its interface does,
// makes no idle call meanwhile: the text copied in the plug-in's field comes all the same, in every form offered.
TEST_F(LV2PluginInterfaceIntegrationTests, AHostWaitingOnItsMainThreadGetsTheCopiedTextWithoutAnIdleCall) {
    LV2InstanceRig rig(definition);
    ASSERT_TRUE(rig.instance);
    auto ui = open(rig);
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(copyInField(*ui, 0, "Saw B\u00e4ss")) << "the interface took the clipboard";

    const auto noIdle = [] {};
    EXPECT_EQ(client.clipboardTargets(noIdle), (std::vector<std::string>{"TARGETS", "UTF8_STRING", "STRING"}));
    EXPECT_EQ(client.clipboardText("UTF8_STRING", noIdle), "Saw B\u00e4ss");
    EXPECT_EQ(client.clipboardText("STRING", noIdle), "Saw B\xe4ss");
}

// The clipboard is answered for on a thread of the plug-in's: one for the interfaces open on a display, which the
// last of them to close ends, with its hold on the clipboard. Until then the text copied in a closed one is still
// given.
TEST_F(LV2PluginInterfaceIntegrationTests, TheClipboardsThreadEndsWithTheLastInterface) {
    LV2InstanceRig first(definition), second(definition);
    ASSERT_TRUE(first.instance && second.instance);
    auto a = open(first);
    auto b = open(second);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(copyInField(*a, 0, "Growl")) << "the interface took the clipboard";
    EXPECT_EQ(clipboardThreads(), 1u);

    a.reset();
    EXPECT_EQ(client.clipboardText("UTF8_STRING", [] {}), "Growl");
    b.reset();
    EXPECT_TRUE(waitFor([] { return clipboardThreads() == 0; })) << "the clipboard's thread still runs";
    EXPECT_EQ(XGetSelectionOwner(client.display, XInternAtom(client.display, "CLIPBOARD", False)), Window(None));
}

}  // namespace
