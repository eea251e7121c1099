/*
 * Checks the state SXManager shares across the program: the engine, the device rate, the format,
 * the MIDI hub and the end of the graph. A plain output node feeds the final mixer, which feeds
 * the engine's output node, and feederOf() walks that path backwards. Nodes waiting in the
 * internal connections join when a final mixer is set. The state is static and partly fixed at the
 * first read, so settings and device factories are put in place before the engine is first asked
 * for.
 */
#include "SXManager.h"

#include "AVAudioEngine.h"
#include "AVAudioIONode.h"
#include "SXMIDI.h"
#include "SXMixer.h"
#include "SXNode.h"
#include "SonorixEngineFixture.h"

namespace {

using SXManagerTest = SonorixEngineFixture;

// Gives the node connected to the bus, or null if nothing feeds it. The node must be attached,
// because the question goes through its own engine.
std::shared_ptr<AVAudioNode> feederOf(const std::shared_ptr<AVAudioNode>& node, AVAudioNodeBus bus = 0) {
    auto point = node->engine()->inputConnectionPoint(node, bus);
    return point ? point->node() : nullptr;
}

TEST_F(SXManagerTest, EngineIsMadeOnceAndStaysUntilReplaced) {
    auto first = SXManager::engine();
    EXPECT_EQ(SXManager::engine(), first);
    auto other = AVAudioEngine::make();
    SXManager::setEngine(other);
    EXPECT_EQ(SXManager::engine(), other);
}

TEST_F(SXManagerTest, WithAudioInputTheFirstReadMakesTheInputNode) {
    for (bool inputEnabled : {false, true}) {
        SXManager::resetForTesting();
        // Set before engine() is called, since that first read decides whether an input node is
        // made.
        SXSettings::setAudioInputEnabled(inputEnabled);
        auto nodes = SXManager::engine()->attachedNodes();
        bool hasInput = std::any_of(nodes.begin(), nodes.end(), [](auto& n) {
            return std::dynamic_pointer_cast<AVAudioInputNode>(n) != nullptr;
        });
        EXPECT_EQ(hasInput, inputEnabled);
    }
}

TEST_F(SXManagerTest, DeviceRateIsTheEnginesDeviceRateAtTheFirstRead) {
    AudioDevice::setDefaultFactory([] {
        auto device = std::make_shared<NullAudioDevice>(48000);
        device->setManualPumping(true);
        return device;
    });
    EXPECT_EQ(SXManager::deviceSampleRate(), 48000);  // read before anything made the engine
    // The rate was kept at the first read, so new hardware at 96000 leaves it at 48000.
    session()->updateHardware(96000, 256);
    EXPECT_EQ(SXManager::deviceSampleRate(), 48000);
}

TEST_F(SXManagerTest, FormatFollowsTheSettingsAndMIDIIsTheSharedHub) {
    SXSettings::setSampleRate(48000);
    // Each change shows in the next call, so the format is not fixed at the first read.
    EXPECT_EQ(SXManager::format().sampleRate(), 48000);
    SXSettings::setChannelCount(1);
    EXPECT_EQ(SXManager::format().channelCount(), 1u);
    EXPECT_EQ(SXManager::midi(), SXMIDI::shared());
    EXPECT_EQ(SXManager::midi(), SXManager::midi());
}

// --- The graph's end ---

TEST_F(SXManagerTest, OutputPutsAFinalMixerBeforeTheEngineOutput) {
    struct Case {
        const char* name;
        // A function rather than a finished node, so each output is made after its round's reset.
        std::function<std::shared_ptr<SXNode>()> make;
        // A mixer given as output serves as the final mixer itself. For no output or a plain node,
        // the manager makes one.
        bool outputIsFinalMixer;
    };
    const Case cases[] = {
        {"none", [] { return std::shared_ptr<SXNode>(); }, false},
        {"mixer", [] { return std::shared_ptr<SXNode>(SXMixer::make()); }, true},
        {"plain node", [] { return std::make_shared<SXNode>(AVAudioNode::make(), false); }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SXManager::resetForTesting();
        auto output = c.make();
        SXManager::setOutput(output);
        auto finalMixer = SXManager::finalMixer();
        ASSERT_TRUE(finalMixer);
        EXPECT_EQ(SXManager::output(), output);
        EXPECT_EQ(finalMixer == output, c.outputIsFinalMixer);
        auto engine = SXManager::engine();
        EXPECT_EQ(feederOf(engine->outputNode()), finalMixer->avAudioNode());
        if (output && !c.outputIsFinalMixer) {
            EXPECT_EQ(feederOf(finalMixer->avAudioNode(), 0), output->avAudioUnitOrNode());
            // The output took bus 0, so bus 1 is the next free one.
            EXPECT_EQ(finalMixer->mixerAU()->nextAvailableInputBus(), 1u);
        } else {
            EXPECT_EQ(finalMixer->mixerAU()->nextAvailableInputBus(), 0u);  // nothing feeds it
        }
    }
}

TEST_F(SXManagerTest, WaitingNodesJoinTheNextFinalMixerInOrder) {
    auto a = std::make_shared<SXNode>(AVAudioNode::make(), false);
    auto b = std::make_shared<SXNode>(AVAudioNode::make(), false);

    SXManager::setInternalConnections({a, b});
    // Without a mixer there is nothing to join, so both nodes must go on waiting.
    SXManager::setFinalMixer(nullptr);
    EXPECT_EQ(SXManager::internalConnections().size(), 2u);  // none takes nothing

    auto mixer = SXMixer::make();
    SXManager::setFinalMixer(mixer);
    EXPECT_TRUE(SXManager::internalConnections().empty());
    // List order becomes bus order when a mixer is set directly: a on 0, b on 1.
    EXPECT_EQ(feederOf(mixer->avAudioNode(), 0), a->avAudioNode());
    EXPECT_EQ(feederOf(mixer->avAudioNode(), 1), b->avAudioNode());

    // When the output step makes the mixer, the output takes bus 0 first.
    SXManager::resetForTesting();
    auto output = std::make_shared<SXNode>(AVAudioNode::make(), false);
    SXManager::addInternalConnection(a);
    SXManager::addInternalConnection(b);
    SXManager::setOutput(output);
    auto finalNode = SXManager::finalMixer()->avAudioNode();
    EXPECT_EQ(feederOf(finalNode, 0), output->avAudioNode());
    // The output took bus 0 before the waiting nodes joined, so a moves from 0 to 1 and b from 1
    // to 2.
    EXPECT_EQ(feederOf(finalNode, 1), a->avAudioNode());
    EXPECT_EQ(feederOf(finalNode, 2), b->avAudioNode());
}

TEST_F(SXManagerTest, OutputAppliesTheSessionCategoryUnlessDisabledAndSurvivesARefusal) {
    SXSettings::setDisableAVAudioSessionCategoryManagement(true);
    SXManager::setOutput(nullptr);
    EXPECT_TRUE(session()->calls().empty());

    SXSettings::setDisableAVAudioSessionCategoryManagement(false);
    session()->setFailure(AVAudioSession::Operation::setCategory, NSError("test", 7));
    auto node = std::make_shared<SXNode>(AVAudioNode::make(), false);
    SXManager::setOutput(node);
    // The record was still empty before this setOutput(), so its first entry comes from that call.
    EXPECT_EQ(session()->calls().front(), AVAudioSession::Operation::setCategory);
    EXPECT_TRUE(logged("Could not set session category: "));
    EXPECT_EQ(SXManager::output(), node);
    // The refusal is only logged, and the graph is completed all the same.
    EXPECT_EQ(feederOf(SXManager::engine()->outputNode()), SXManager::finalMixer()->avAudioNode());
}

TEST_F(SXManagerTest, DisconnectAllInputsEmptiesTheFinalMixer) {
    SXManager::disconnectAllInputs();  // no final mixer yet: nothing happens
    // Disconnecting must not create a final mixer as a side effect.
    EXPECT_FALSE(SXManager::finalMixer());

    SXManager::setOutput(std::make_shared<SXNode>(AVAudioNode::make(), false));
    SXManager::disconnectAllInputs();
    // The plain node held bus 0, so a next free bus of 0 means it was released.
    EXPECT_EQ(SXManager::finalMixer()->mixerAU()->nextAvailableInputBus(), 0u);
    // Only the inputs go: the mixer stays connected to the engine's output node.
    EXPECT_EQ(feederOf(SXManager::engine()->outputNode()), SXManager::finalMixer()->avAudioNode());
}

}  // namespace
