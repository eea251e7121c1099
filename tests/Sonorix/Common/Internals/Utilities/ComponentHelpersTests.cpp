/*
 * Checks the helpers that describe, register and instantiate audio components and that build their
 * parameters. Four-byte codes are packed into the descriptions, a description together with a unit
 * type makes a node type registrable, and instantiation looks the registered unit up and attaches
 * it to an engine before passing it on. The engine provider, the manager and the audio input
 * setting are shared by the whole process, so the instantiation test resets them as it goes.
 */
#include "AUParameterHelpers.h"
#include "AVAudioEngine.h"
#include "AudioComponentDescriptions.h"
#include "NullAudioDevice.h"
#include "SXAudioUnitInstantiation.h"
#include "SXManager.h"
#include "SXComponent.h"
#include "SXSettings.h"
#include "TestGainGeneratorUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(FourCC, PacksFourBytesFirstByteHighest) {
    // The letters a, u, f, x are the bytes 61, 75, 66, 78, and the first one lands in the top
    // byte.
    EXPECT_EQ(fourCC("aufx"), 0x61756678u);
    EXPECT_EQ(fourCC("aumu"), 0x61756D75u);
    EXPECT_EQ(fourCC("Snrx"), 0x536E7278u);
    // Anything but four bytes is outside the contract and gives 0 rather than stopping the program.
    EXPECT_EQ(fourCC(""), 0u);
    EXPECT_EQ(fourCC("abc"), 0u);
    EXPECT_EQ(fourCC("abcde"), 0u);
    EXPECT_EQ(fourCC("é12"), 0xC3A93132u);  // four UTF-8 bytes
}

TEST(AudioComponentDescriptions, EachInitialiserFillsItsFields) {
    struct Case {
        const char* name;
        AudioComponentDescription description;
        const char* type;
        uint32_t subType;
        const char* manufacturer;
        uint32_t flags;
    };
    // The subtype can be given as a four-character string or as a plain number. The framework's
    // own descriptions share one manufacturer code and one flags value; the platform effect
    // differs in both.
    const std::vector<Case> cases = {
        {"effect by code", AUDescription::effect("mgld"), "aufx", fourCC("mgld"), "Snrx", 2},
        {"effect by number", AUDescription::effect(0x1234u), "aufx", 0x1234, "Snrx", 2},
        {"mixer", AUDescription::mixer("bala"), "aumx", fourCC("bala"), "Snrx", 2},
        {"generator", AUDescription::generator("oscl"), "augn", fourCC("oscl"), "Snrx", 2},
        {"instrument", AUDescription::instrument("SXss"), "aumu", fourCC("SXss"), "Snrx", 2},
        {"type and subtype", AUDescription::typeSubType(fourCC("aumf"), 7), "aumf", 7, "Snrx", 2},
        {"platform effect", AUDescription::appleEffect(fourCC("dely")), "aufx", fourCC("dely"), "appl", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.description.componentType, fourCC(c.type));
        EXPECT_EQ(c.description.componentSubType, c.subType);
        EXPECT_EQ(c.description.componentManufacturer, fourCC(c.manufacturer));
        EXPECT_EQ(c.description.componentFlags, c.flags);
        EXPECT_EQ(c.description.componentFlagsMask, 0u);
    }
}

// A node declaration of the shape the framework's nodes have.
struct SXDCBlock {
    // Here the description is a static object, in SXNestedNode a static function; SXComponent has
    // to accept both forms.
    static inline const AudioComponentDescription ComponentDescription = AUDescription::effect("dcbk");
    using SXAudioUnitType = TestGainGeneratorUnit;
};
namespace Outer {
struct SXNestedNode {
    static AudioComponentDescription ComponentDescription() { return AUDescription::effect("nest"); }
    using SXAudioUnitType = TestGainGeneratorUnit;
};
}  // namespace Outer

TEST(ComponentRegistration, RegistersAsLocalAndTheNodesUnqualifiedNameWithTheHighestVersion) {
    static_assert(SXComponent<SXDCBlock> && SXComponent<Outer::SXNestedNode>);
    static_assert(!SXComponent<int>);
    registerComponent<SXDCBlock>();
    registerComponent<SXDCBlock>();  // every node construction registers again
    registerComponent<Outer::SXNestedNode>();
    auto unit = AUAudioUnit::instantiate(SXDCBlock::ComponentDescription);
    // The name is the word Local and the bare type name. The enclosing namespaces, the unnamed one
    // and Outer, do not appear in it.
    EXPECT_EQ(unit->componentName(), "Local SXDCBlock");
    EXPECT_EQ(unit->componentVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(AUAudioUnit::instantiate(AUDescription::effect("nest"))->componentName(), "Local SXNestedNode");
}

TEST(ComponentInstantiation, AttachesTheUnitToTheEngineBeforeHandingItOver) {
    // The unit has to be registered first, since an unknown description never reaches the
    // completion.
    registerComponent<TestGainGenerator>();
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    // The lambda holds the engine by shared pointer until the provider is cleared further down.
    SXAudioUnitInstantiation::setEngineProvider([engine] { return engine; });
    // Remembered because the setting is global; it is restored after the loop.
    const bool inputWas = SXSettings::audioInputEnabled();

    struct Case {
        bool audioInput;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.audioInput);
        SXSettings::setAudioInputEnabled(c.audioInput);
        // The callback writes to these locals by reference, so it has to run before instantiate
        // returns.
        std::shared_ptr<AVAudioUnit> handed;
        bool attachedWhenHanded = false;
        SXAudioUnitInstantiation::instantiate(componentDescriptionOf<TestGainGenerator>(),
                                              [&](std::shared_ptr<AVAudioUnit> unit) {
                                                  handed = unit;
                                                  // The attachment is checked inside the callback,
                                                  // since a look after instantiate returned could not
                                                  // tell whether attaching came before the handover.
                                                  auto nodes = engine->attachedNodes();
                                                  attachedWhenHanded =
                                                      std::find(nodes.begin(), nodes.end(), unit) != nodes.end();
                                              });
        ASSERT_NE(handed, nullptr);
        EXPECT_TRUE(attachedWhenHanded);
    }
    // With audio input enabled the engine's input node was made first.
    auto nodes = engine->attachedNodes();
    // The list was copied before inputNode() is called here, so a node created by this very call
    // would not be in it.
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), engine->inputNode()), nodes.end());
    SXSettings::setAudioInputEnabled(inputWas);

    bool called = false;
    SXAudioUnitInstantiation::instantiate(AUDescription::effect("none"), [&](auto) { called = true; });
    EXPECT_FALSE(called);  // a failed instantiation is dropped silently
    SXAudioUnitInstantiation::setEngineProvider(nullptr);

    // With no provider of its own, units join the engine manager's engine.
    SXManager::resetForTesting();
    std::shared_ptr<AVAudioUnit> joined;
    SXAudioUnitInstantiation::instantiate(componentDescriptionOf<TestGainGenerator>(),
                                          [&](std::shared_ptr<AVAudioUnit> unit) { joined = unit; });
    ASSERT_NE(joined, nullptr);
    auto managed = SXManager::engine()->attachedNodes();
    EXPECT_NE(std::find(managed.begin(), managed.end(), joined), managed.end());
    SXManager::resetForTesting();
}

TEST(ParameterHelpers, ParametersCarryTheirOptionWordsAndTreesShowThreeDecimals) {
    // The limits can be passed as two numbers or as a ClosedRange.
    auto ramped = parameterWithIdentifier("cutoff", "Cutoff Frequency", 0, 12, 20000, kAudioUnitParameterUnit_Hertz,
                                          kSXParameterOptionsDefault);
    auto plain = parameterWithIdentifier("resonance", "Resonance", 1, ClosedRange<double>{0, 2},
                                         kAudioUnitParameterUnit_Generic, kSXParameterOptionsNoRamp);
    auto bare = parameterWithIdentifier("mix", "Mix", 2, 0, 1, kAudioUnitParameterUnit_Percent);
    auto direct = createParameter("gain", "Gain", 3, ClosedRange<double>{-20, 20}, kAudioUnitParameterUnit_Decibels,
                                  kSXParameterOptionsDefault);
    // The two option words differ in the single bit 0x02000000, which the default carries and the
    // no-ramp word lacks. Without options the flags stay 0.
    EXPECT_EQ(ramped->flags(), 0xC2000000u);
    EXPECT_EQ(plain->flags(), 0xC0000000u);
    EXPECT_EQ(bare->flags(), 0u);
    EXPECT_EQ(plain->maxValue(), 2.0f);
    EXPECT_EQ(direct->minValue(), -20.0f);
    EXPECT_EQ(ramped->address(), 0u);
    EXPECT_EQ(ramped->unit(), kAudioUnitParameterUnit_Hertz);
    EXPECT_FALSE(ramped->unitName());
    EXPECT_FALSE(ramped->valueStrings());
    EXPECT_FALSE(ramped->dependentParameters());

    auto group = AUParameterTree::createGroup("filter", "Filter", {direct});
    auto tree = treeWithChildren(std::vector<std::shared_ptr<AUParameterNode>>{ramped, plain, bare, group});
    const AUValue half = 0.5f;
    // With a pointer the given value is formatted, without one the parameter's current value. The
    // tree is built first because it supplies the three decimals.
    EXPECT_EQ(plain->stringFromValue(&half), "0.500");
    plain->setValue(1.25f);
    EXPECT_EQ(plain->stringFromValue(), "1.250");

    // A hit returns the same parameter object that was put into the tree, and an unknown key
    // returns null.
    EXPECT_EQ(parameterForKey(*tree, "resonance"), plain);
    EXPECT_EQ(parameterForKey(*tree, "nothing"), nullptr);
    EXPECT_EQ(parameterForKey(*tree, "filter"), nullptr);  // a group, not a parameter
}

}  // namespace
