/*
 * Exercises the manager's node wiring: single connections, fan-out to connection points,
 * detaching, and the printed graph. Most tests connect bare nodes through the manager and then ask
 * the engine which node feeds which bus. Temporary sampler inputs are expected only while the
 * engine runs, so those tests start it first. The samplers are found by scanning the engine's
 * attached nodes, so one that was disconnected but not detached still counts.
 */
#include "SXManager.h"

#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "SXMixer.h"
#include "SXNode.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestAudioUnits.h"

#include <cmath>

#include <regex>

namespace {

class SXSafeConnectionsTest : public SonorixEngineFixture {
protected:
    // Keeps the order of attachedNodes(), so back() is the sampler attached last.
    static std::vector<std::shared_ptr<AVAudioNode>> samplers() {
        std::vector<std::shared_ptr<AVAudioNode>> found;
        for (auto& node : SXManager::engine()->attachedNodes())
            if (std::dynamic_pointer_cast<AVAudioUnitSampler>(node)) found.push_back(node);
        return found;
    }
    static bool hasConnections(const std::shared_ptr<AVAudioNode>& node) {
        return !SXManager::engine()->outputConnectionPoints(node, 0).empty();
    }
    // Starts the engine directly, leaving out the session and observer work of SXManager::start().
    // The null output comes first so that a final mixer already feeds the output node.
    static void startRunning() {
        SXManager::setOutput(nullptr);
        SXManager::engine()->start();
    }
};

// A mixer whose bus count never grows, whatever is connected.
class StuckMixer : public AVAudioMixerNode {
public:
    // Bus 3 would need a count of at least 4, so a loop that waits for the count to pass 3 needs a
    // second way to end.
    AVAudioNodeBus numberOfInputs() const override { return 1; }
};

TEST_F(SXSafeConnectionsTest, ConnectingAttachesBothNodesSourceFirst) {
    auto source = AVAudioNode::make(), destination = AVAudioNode::make();
    SXManager::connect(source, destination, SXSettings::audioFormat());
    auto nodes = SXManager::engine()->attachedNodes();
    ASSERT_GE(nodes.size(), 2u);
    // Counted from the back, since the engine may already hold nodes of its own.
    EXPECT_EQ(nodes[nodes.size() - 2], source);
    EXPECT_EQ(nodes.back(), destination);
    EXPECT_EQ(SXManager::engine()->inputConnectionPoint(destination, 0)->node(), source);
}

TEST_F(SXSafeConnectionsTest, AnInputlessMixerSourceGetsATemporaryInputOnlyWhileRunning) {
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        SXManager::resetForTesting();
        if (running) startRunning();
        // Taken after the start, so the difference counts only what connect() adds.
        auto before = samplers().size();
        auto mixer = AVAudioMixerNode::make();
        auto effect = AVAudioNode::make();
        SXManager::connect(mixer, effect, 0, 0, SXSettings::audioFormat());

        auto made = samplers();
        ASSERT_EQ(made.size(), before + (running ? 1 : 0));
        if (running) {
            EXPECT_FALSE(hasConnections(made.back()));  // disconnected, still attached
        }
        EXPECT_EQ(SXManager::engine()->inputConnectionPoint(effect, 0)->node(), mixer);
    }
}

TEST_F(SXSafeConnectionsTest, FanOutToAMissingMixerBusFeedsTheMixerFirst) {
    startRunning();
    auto mixer = AVAudioMixerNode::make();
    SXManager::engine()->attach(mixer);
    auto source = AVAudioNode::make();
    SXManager::connect(source, {AVAudioConnectionPoint(mixer, 3)}, 0, SXSettings::audioFormat());

    // Buses count from 0, so bus 3 exists once the mixer reports at least 4 inputs.
    EXPECT_GT(mixer->numberOfInputs(), 3u);
    auto temporary = samplers();
    EXPECT_EQ(temporary.size(), 4u);  // on buses 0 to 3, one at a time, until the mixer reports bus 3
    for (auto& unit : temporary) EXPECT_FALSE(hasConnections(unit));
    // A temporary sampler sat on this bus too, so finding the source here shows that the sampler
    // made way for it.
    EXPECT_EQ(SXManager::engine()->inputConnectionPoint(mixer, 3)->node(), source);
}

TEST_F(SXSafeConnectionsTest, MissingBusLoopEndsWhenTheMixerNeverGrows) {
    startRunning();
    auto mixer = std::make_shared<StuckMixer>();
    auto source = AVAudioNode::make();
    SXManager::connect(source, {AVAudioConnectionPoint(mixer, 3)}, 0, SXSettings::audioFormat());
    // Reaching this line already shows that the loop ended. Four is the bound of one try for each
    // of buses 0 to 3.
    EXPECT_LE(samplers().size(), 4u);
    EXPECT_EQ(SXManager::engine()->inputConnectionPoint(mixer, 3)->node(), source);
}

TEST_F(SXSafeConnectionsTest, PointsWithoutANodeAreDropped) {
    auto source = AVAudioNode::make();
    std::vector<AVAudioConnectionPoint> points;
    {
        // The block's end releases the test's only reference to the node, so the point outlives
        // it.
        auto gone = AVAudioNode::make();
        points.emplace_back(gone, 0);
    }
    SXManager::connect(source, points, 0, SXSettings::audioFormat());
    // The source is attached even though no point is left to connect it to.
    EXPECT_EQ(source->engine(), SXManager::engine());
    EXPECT_TRUE(SXManager::engine()->outputConnectionPoints(source, 0).empty());
}

TEST_F(SXSafeConnectionsTest, DetachSkipsNodesInNoEngine) {
    auto attached = AVAudioNode::make(), loose = AVAudioNode::make();
    SXManager::engine()->attach(attached);
    // The loose node comes first, so stumbling over it would leave the attached one undetached.
    EXPECT_NO_THROW(SXManager::detach({loose, attached}));
    EXPECT_FALSE(attached->engine());
}

TEST_F(SXSafeConnectionsTest, ConnectingWhileRunningKeepsTheSoundFlowing) {
    SXManager::setOutput(nullptr);
    SXManager::start();
    device()->pump(2);
    auto mixer = SXMixer::make();
    // A connection made while the engine runs is heard at the next cycle.
    TestAudioUnits::registerAll();
    std::shared_ptr<AVAudioNode> sine;
    AVAudioUnit::instantiate(TestAudioUnits::sineDescription(), 0,
                             [&](std::shared_ptr<AVAudioUnit> unit, std::exception_ptr) { sine = unit; });
    // Checked right after the call, so the completion must have run before instantiate() returned.
    ASSERT_TRUE(sine);
    SXManager::connect(sine, mixer->avAudioNode(), 0, 0, SXSettings::audioFormat());
    mixer->connect(SXManager::finalMixer()->sharedInput());
    device()->pump(2);
    // A sine of amplitude 0.5 has an rms of 0.5 / 1.414 = 0.354, so 0.334 to 0.374 passes.
    EXPECT_NEAR(SignalAnalysis::rms(device()->lastOutput()[0]), 0.5 / std::sqrt(2.0), 0.02);
}

TEST_F(SXSafeConnectionsTest, PrintConnectionsListsTheGraphFeedingTheOutput) {
    SXManager::printConnections();  // nothing feeds the output node
    EXPECT_TRUE(loggedLines().empty());

    auto source = std::make_shared<SXNode>(AVAudioNode::make(), false);
    SXManager::setOutput(source);
    SXManager::printConnections();
    auto lines = loggedLines();
    ASSERT_EQ(lines.size(), 2u);  // source -> final mixer, final mixer -> output node
    // "(i]name<padding> <format> -> (j]name) bus: n"
    std::regex line(
        R"(.*:printConnections\(\):\d+:\(\d\]<\w+ 0x[0-9a-f]+> +<2 ch,  44100 Hz, Float32, deinterleaved> -> \(\d\]<\w+ 0x[0-9a-f]+>\) bus: 0 \(.*\))");
    for (auto& text : lines) EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(SXSafeConnectionsTest, PrintConnectionsPadsLabelsToTheWidthOfTheNodeCount) {
    // Ten sources into a mixer, which is the final mixer: 12 nodes with the output node.
    auto mixer = SXMixer::make();
    for (int i = 0; i < 10; ++i) std::make_shared<SXNode>(AVAudioNode::make(), false)->connect(mixer->sharedInput());
    SXManager::setOutput(mixer);
    // Drops whatever the setup logged, so that only the printed graph is counted.
    capture.clear();
    SXManager::printConnections();
    auto lines = loggedLines();
    // Ten lines for the sources into the mixer and one for the mixer into the output node.
    ASSERT_EQ(lines.size(), 11u);
    // Names are "<Class 0x...>"; the width is taken with "(12]", so a one-digit label ends in a padding
    // blank before the blank that separates it from the format.
    std::regex oneDigit(R"(.*:printConnections\(\):\d+:\(\d\]<\w+ 0x[0-9a-f]+> +<2 ch, .*)");
    // Asks for at least two blanks before the format, where oneDigit is content with one.
    std::regex padded(R"(.*:printConnections\(\):\d+:\(\d\]<\w+ 0x[0-9a-f]+>  +<2 ch, .*)");
    int checked = 0;
    for (auto& text : lines)
        if (std::regex_match(text, oneDigit)) {
            EXPECT_TRUE(std::regex_match(text, padded)) << text;
            ++checked;
        }
    // Without this the test would pass even if no line matched oneDigit and nothing was compared.
    EXPECT_GE(checked, 9);
}

}  // namespace
