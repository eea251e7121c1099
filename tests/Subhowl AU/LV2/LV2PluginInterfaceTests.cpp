// What an interface refuses before it touches a display: every missing piece gives no interface, one log line,
// and leaves the main queue with the plug-in's own thread.
#include "LV2PluginInterface.h"

#include "LV2InstanceRig.h"
#include "LV2MainQueuePump.h"
#include "OSLog.h"
#include "TestSynthAudioUnit.h"
#include "UIViewController.h"

#include <lv2/instance-access/instance-access.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LV2PluginDefinition definitionWithInterface() {
    return {"urn:test:ui", "UI", [] { return std::static_pointer_cast<AUAudioUnit>(TestSynthAudioUnit::make()); },
            [](const std::shared_ptr<AUAudioUnit>&) { return std::make_shared<UIViewController>(); }};
}

TEST(LV2PluginInterface, WithoutWhatItNeedsThereIsNoInterfaceAndOneLogLine) {
    const auto withInterface = definitionWithInterface();
    // The copy differs from the complete definition in its interface factory alone, so the first
    // case can only be refused for that.
    LV2PluginDefinition withoutInterface = withInterface;
    withoutInterface.makeInterface = nullptr;
    // The rig supplies a real instance, so the cases that pass it as instance access are refused
    // for what else they lack.
    LV2InstanceRig rig(withInterface);
    ASSERT_TRUE(rig.instance);

    // The parent is a made-up number, not a real window: a refusal has to come before anything
    // uses it as one.
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(0x1234))};
    LV2_Feature access{LV2_INSTANCE_ACCESS_URI, rig.instance.get()};
    LV2_Feature noInstance{LV2_INSTANCE_ACCESS_URI, nullptr};
    const LV2_Feature* everything[] = {&parent, &access, nullptr};
    const LV2_Feature* noParent[] = {&access, nullptr};
    const LV2_Feature* noAccess[] = {&parent, nullptr};
    // Here the feature is listed but carries null data, which a check for the URI alone would let
    // through.
    const LV2_Feature* nullInstance[] = {&parent, &noInstance, nullptr};
    struct Case {
        const char* name;
        const LV2PluginDefinition& definition;
        const char* pluginURI;
        const LV2_Feature* const* features;
    };
    // The first five cases each spoil one thing and leave the rest in order. The last passes a
    // null pointer in place of the feature array, so the array itself must be checked before it is
    // walked.
    const std::vector<Case> cases{
        {"the plug-in has none", withoutInterface, "urn:test:ui", everything},
        {"another plug-in", withInterface, "urn:test:other", everything},
        {"no parent window", withInterface, "urn:test:ui", noParent},
        {"no instance access", withInterface, "urn:test:ui", noAccess},
        {"a null instance", withInterface, "urn:test:ui", nullInstance},
        {"no features at all", withInterface, "urn:test:ui", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the count of one line from adding up over the loop.
        OSLogCapture log;
        LV2UI_Widget widget = nullptr;
        EXPECT_EQ(LV2PluginInterface::make(c.definition, c.pluginURI, "/nowhere/", nullptr, nullptr, &widget,
                                                 c.features), nullptr);
        EXPECT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(widget, nullptr);
        EXPECT_EQ(LV2PluginInterface::openCount(), 0u);
        EXPECT_FALSE(LV2MainQueuePump::shared().isDrainedByHost());
    }
}

}  // namespace
