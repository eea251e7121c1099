/*
 * Builds small parameter trees and checks lookup, value passing, text conversion and stored
 * descriptions. Parameters and groups are created first and then handed to a tree, which finds
 * them by identifier, key path or address. Callbacks set on the tree serve the parameters below
 * it, including those inside groups: setting a value calls the observer, reading one asks the
 * provider, and a text callback takes over the formatting.
 */
#include "AUParameterTree.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr auto kFlags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;

// The range is 0 to 10 throughout; tests that set or format values outside it rely on that.
std::shared_ptr<AUParameter> param(const std::string& id, AUParameterAddress address,
                                   std::optional<std::vector<std::string>> strings = std::nullopt) {
    return AUParameterTree::createParameter(id, id + " name", address, 0, 10, kAudioUnitParameterUnit_Generic,
                                            std::nullopt, kFlags, std::move(strings));
}

TEST(AUParameterTree, KeepsChildrenOrderAndFindsByIdentifierAndAddress) {
    auto cutoff = param("cutoff", 7);
    auto inner = param("inner", 3);
    auto group = AUParameterTree::createGroup("filter", "Filter", {inner});
    auto gain = param("gain", 1);
    auto tree = AUParameterTree::createTree({cutoff, group, gain});

    ASSERT_EQ(tree->children().size(), 3u);
    EXPECT_EQ(tree->children()[0], cutoff);
    EXPECT_EQ(tree->children()[1], group);
    EXPECT_EQ(tree->children()[2], gain);
    EXPECT_EQ(tree->valueForKey("cutoff"), cutoff);
    EXPECT_EQ(tree->valueForKey("filter"), group);
    EXPECT_EQ(tree->valueForKey("inner"), nullptr);  // only direct children
    EXPECT_EQ(tree->valueForKey("missing"), nullptr);
    EXPECT_EQ(tree->valueForKeyPath("filter.inner"), inner);
    // The path starts below the root, so the same string leads back to the parameter through
    // valueForKeyPath.
    EXPECT_EQ(inner->keyPath(), "filter.inner");
    EXPECT_EQ(tree->parameterWithAddress(3), inner);
    EXPECT_EQ(tree->parameterWithAddress(1), gain);
    EXPECT_EQ(tree->parameterWithAddress(99), nullptr);

    // Groups are replaced by their contents in place: inner comes between cutoff and gain, where
    // its group stands, and the group itself is not listed.
    auto all = tree->allParameters();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], cutoff);
    EXPECT_EQ(all[1], inner);
    EXPECT_EQ(all[2], gain);
}

TEST(AUParameterTree, ValueGoesThroughTheImplementorsObserverAndProvider) {
    auto a = param("a", 0);
    auto b = param("b", 1);
    auto tree = AUParameterTree::createTree({a, AUParameterTree::createGroup("g", "G", {b})});
    // Indexed by parameter address, so the addresses in this test have to be 0 and 1.
    float stored[2] = {0, 0};
    std::vector<std::pair<AUParameterAddress, AUValue>> observed;
    std::thread::id observerThread;
    tree->setImplementorValueObserver([&](AUParameter* p, AUValue v) {
        observed.emplace_back(p->address(), v);
        // Doubling makes the source of a later read visible: setting 1.5 stores 3, and value()
        // must then give 3, not 1.5.
        stored[p->address()] = v * 2;  // the implementor keeps its own form of the value
        observerThread = std::this_thread::get_id();
    });
    tree->setImplementorValueProvider([&](AUParameter* p) { return stored[p->address()]; });

    std::thread setter([&] { b->setValue(3); });
    // The observer writes to observed and stored without a lock, so the thread has to end before
    // this one touches them.
    setter.join();
    // Has to come before a->setValue, which runs the observer on this thread and overwrites the
    // id.
    EXPECT_NE(observerThread, std::this_thread::get_id());  // called on the setting thread
    a->setValue(1.5f);
    ASSERT_EQ(observed.size(), 2u);
    EXPECT_EQ(observed[0], (std::pair<AUParameterAddress, AUValue>{1, 3}));
    EXPECT_EQ(observed[1], (std::pair<AUParameterAddress, AUValue>{0, 1.5f}));
    EXPECT_FLOAT_EQ(a->value(), 3.0f);  // read from the provider
    EXPECT_FLOAT_EQ(b->value(), 6.0f);

    // Bounds are informational.
    a->setValue(50);
    // 50 lies above the maximum of 10 yet reaches the observer unclamped, which stores 50 * 2 =
    // 100.
    EXPECT_FLOAT_EQ(stored[0], 100);
}

TEST(AUParameterTree, StringFromValue) {
    auto plain = param("plain", 0);
    auto indexed = param("wave", 1, std::vector<std::string>{"sine", "square", "saw"});
    auto tree = AUParameterTree::createTree({plain, indexed});

    // The nearest float to 2.345 lies slightly above it, so two decimals give 2.35.
    plain->setValue(2.345f);
    EXPECT_EQ(plain->stringFromValue(), "2.35");
    AUValue two = 2;
    EXPECT_EQ(indexed->stringFromValue(&two), "saw");
    // The three strings cover indexes 0 to 2; 7 has none and falls back to the number format.
    AUValue outside = 7;
    EXPECT_EQ(indexed->stringFromValue(&outside), "7.00");

    tree->setImplementorStringFromValueCallback([](AUParameter* p, const AUValue* v) {
        return p->identifier() + (v ? "=" + std::to_string(int(*v)) : std::string(" current"));
    });
    AUValue four = 4;
    EXPECT_EQ(plain->stringFromValue(&four), "plain=4");
    // With no argument the callback receives a null pointer, not the current value of 2.345, so it
    // has to handle null itself.
    EXPECT_EQ(plain->stringFromValue(), "plain current");
}

TEST(AUParameterTree, ParameterKeepsItsDescription) {
    auto p = AUParameterTree::createParameter("cutoff", "Cutoff", 4, 10, 22050, kAudioUnitParameterUnit_Hertz, "Hz",
                                              kFlags | kAudioUnitParameterFlag_CanRamp, std::nullopt,
                                              std::vector<AUParameterAddress>{5});
    EXPECT_EQ(p->identifier(), "cutoff");
    EXPECT_EQ(p->displayName(), "Cutoff");
    EXPECT_EQ(p->address(), 4u);
    EXPECT_FLOAT_EQ(p->minValue(), 10);
    EXPECT_FLOAT_EQ(p->maxValue(), 22050);
    EXPECT_EQ(p->unit(), kAudioUnitParameterUnit_Hertz);
    EXPECT_EQ(p->unitName(), "Hz");
    // Readable 0x40000000, writable 0x80000000 and can-ramp 0x02000000 combined.
    EXPECT_EQ(p->flags(), 0xC2000000u);
    ASSERT_TRUE(p->dependentParameters());
    // No parameter with address 5 exists here; the list is kept as given.
    EXPECT_EQ(p->dependentParameters()->front(), 5u);
}

}  // namespace
