/*
 * Checks how outputs are wired to inputs: which bus a connection lands on, whether a call adds to
 * the output's connections or replaces them, and what a disconnect leaves behind. Most tests build
 * bare sources, effects and mixers, wire them with `>>`, connect or setOutput, and compare the
 * output's connection points with points built by hand. The order of calls matters, because a
 * mixer's next free bus depends on what has been wired to it before. Where platform nodes take
 * part directly, the engine is asked for the connections instead.
 */
#include "SXConnectionOperator.h"

#include "AVAudioEngine.h"
#include "SXInputConnection.h"
#include "SXMixer.h"
#include "SXNode.h"
#include "SonorixEngineFixture.h"

namespace {

// An effect-like node whose inputs land on an inner mixer, as the compressor's do.
class InnerMixerNode : public SXNode, public SXInput {
public:
    InnerMixerNode() : SXNode(std::shared_ptr<AVAudioUnit>(AVAudioUnitSampler::make()), true) {}
    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    // Input goes to inputMixer's node while outputNode() stays with SXNode's, so the two ends of
    // this node are different platform nodes. A connection sent to the output side by mistake
    // would therefore show up as a different point.
    std::shared_ptr<AVAudioNode> inputNode() const override { return inputMixer->avAudioNode(); }
    std::shared_ptr<SXMixer> inputMixer = SXMixer::make();
};

// A plain effect: input on its own node (bus 0 only).
class Effect : public SXNode, public SXInput {
public:
    Effect() : SXNode(std::shared_ptr<AVAudioNode>(AVAudioNode::make()), false) {}
    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
};

class SXConnectionTest : public SonorixEngineFixture {
protected:
    // Gives a new, unconnected node on every call, so no case inherits connections from another.
    static std::shared_ptr<SXNode> source() { return std::make_shared<SXNode>(AVAudioNode::make(), false); }
    // Builds the expected point from the input's inputNode(), so comparing points checks both the
    // node and the bus.
    static AVAudioConnectionPoint point(const std::shared_ptr<SXInput>& input, AVAudioNodeBus bus) {
        return AVAudioConnectionPoint(input->inputNode(), bus);
    }
    // Searches the output's points for the input's node and returns the first match, so a second
    // connection to the same input goes unseen. With no match it records a failure and returns 99,
    // a bus that no test here expects, so the caller's comparison fails as well.
    static AVAudioNodeBus busOf(const std::shared_ptr<SXOutput>& output, const std::shared_ptr<SXInput>& input) {
        for (auto& p : output->connectionPoints())
            if (p.node() == input->inputNode()) return p.bus();
        ADD_FAILURE() << "not connected";
        return 99;
    }
};

TEST_F(SXConnectionTest, OperatorAddsToTheNextFreeBusAndChains) {
    auto mixer = SXMixer::make();
    auto a = source(), b = source();
    // Naming the result type makes the compiler check that `>>` hands back its right operand as an
    // SXMixer, not as a bare input.
    std::shared_ptr<SXMixer> result = a >> mixer;
    EXPECT_EQ(result, mixer);
    b >> mixer;
    EXPECT_EQ(busOf(a, mixer), 0u);
    EXPECT_EQ(busOf(b, mixer), 1u);

    // A list of outputs: each takes the next free bus at its turn.
    auto c = source(), d = source();
    std::vector<std::shared_ptr<SXOutput>>{c, d} >> mixer;
    EXPECT_EQ(busOf(c, mixer), 2u);
    EXPECT_EQ(busOf(d, mixer), 3u);

    // A chain: source, effect, mixer.
    auto effect = std::make_shared<Effect>();
    auto e = source();
    // `>>` groups from the left: e is wired to effect first, and the effect handed back is then
    // wired to the mixer. Buses 0 to 3 belong to a, b, c and d by now, so effect lands on 4.
    e >> effect >> mixer;
    EXPECT_EQ(busOf(e, effect), 0u);
    EXPECT_EQ(busOf(effect, mixer), 4u);
}

TEST_F(SXConnectionTest, OneOutputFansOutInTheOrderOfConnection) {
    auto a = source();
    auto first = std::make_shared<Effect>(), second = std::make_shared<Effect>();
    a >> first;
    a >> second;
    EXPECT_EQ(a->connectionPoints(), (std::vector{point(first, 0), point(second, 0)}));

    // The list form picks every bus before connecting: one mixer named twice gets one bus.
    auto mixer = SXMixer::make();
    auto b = source();
    // The returned list keeps the duplicate, hence two entries although both name the same mixer
    // and bus.
    auto inputs = b >> std::vector<std::shared_ptr<SXInput>>{mixer, mixer};
    EXPECT_EQ(inputs.size(), 2u);
    EXPECT_EQ(busOf(b, mixer), 0u);
    EXPECT_EQ(mixer->mixerAU()->nextAvailableInputBus(), 1u);  // both points named bus 0
}

TEST_F(SXConnectionTest, EveryConnectFormAddsRatherThanReplaces) {
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<SXOutput>&, const std::shared_ptr<SXMixer>&)> connect;
        AVAudioNodeBus bus;
    };
    // The rows that name a bus use one other than 0, so a form that dropped its bus and took the
    // next free one would be caught. The rows without a bus expect 0, the first free bus of an
    // empty mixer.
    const Case cases[] = {
        {"connect(to:)", [](auto& o, auto& m) { o->connect(m->sharedInput()); }, 0},
        {"connect(to:bus:)", [](auto& o, auto& m) { o->connect(m->sharedInput(), 5); }, 5},
        {"connect(to: connection)", [](auto& o, auto& m) { o->connect(m->input(2)); }, 2},
        {"connect(to: list)", [](auto& o, auto& m) { o->connect(std::vector{m->sharedInput()}); }, 0},
        {"connect(toInputs:)", [](auto& o, auto& m) { o->connect(std::vector{m->input(3)}); }, 3},
        {"connect(to: point)", [](auto& o, auto& m) { o->connect(AVAudioConnectionPoint(m->avAudioNode(), 4)); }, 4},
        {">> connection", [](auto& o, auto& m) { o >> m->input(6); }, 6},
        {">> connections", [](auto& o, auto& m) { o >> std::vector{m->input(7)}; }, 7},
        {">> point", [](auto& o, auto& m) { o >> AVAudioConnectionPoint(m->avAudioNode(), 1); }, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto output = source();
        // This connection tells adding from replacing: a form that replaced would leave only the
        // mixer's point in the list.
        auto earlier = std::make_shared<Effect>();
        output >> earlier;
        auto mixer = SXMixer::make();
        c.connect(output, mixer);
        EXPECT_EQ(output->connectionPoints(), (std::vector{point(earlier, 0), point(mixer, c.bus)}));
    }
}

TEST_F(SXConnectionTest, ConnectingToNoInputsWritesTheCurrentListBack) {
    auto a = source();
    auto effect = std::make_shared<Effect>();
    a >> effect;
    // The element type is spelled out because connect also takes a list of inputs, and this test
    // is about the list of connections.
    auto nodes = a->connect(std::vector<std::shared_ptr<SXInputConnection>>{});
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(a->connectionPoints(), std::vector{point(effect, 0)});
}

TEST_F(SXConnectionTest, InputsLandOnTheInputNodeTheyName) {
    auto node = std::make_shared<InnerMixerNode>();
    auto a = source();
    a >> node;
    EXPECT_EQ(a->connectionPoints(), std::vector{AVAudioConnectionPoint(node->inputMixer->avAudioNode(), 0)});
}

TEST_F(SXConnectionTest, DisconnectOutputFromOneInputKeepsTheOthers) {
    auto a = source();
    auto first = std::make_shared<Effect>(), second = std::make_shared<Effect>();
    a >> first;
    a >> second;
    a->disconnectOutput(first);
    EXPECT_EQ(a->connectionPoints(), std::vector{point(second, 0)});
    a->disconnectOutput(second);
    EXPECT_TRUE(a->connectionPoints().empty());

    // Wired again so that the call without an argument has a connection to drop.
    a >> first;
    a->disconnectOutput();
    EXPECT_TRUE(a->connectionPoints().empty());
}

TEST_F(SXConnectionTest, SetOutputFormsReplaceTheConnections) {
    auto first = std::make_shared<Effect>(), second = std::make_shared<Effect>();
    auto mixer = SXMixer::make();
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<SXOutput>&)> set;
        std::function<std::vector<AVAudioConnectionPoint>()> expected;
    };
    // All cases share one mixer, so their order counts. The list case expects bus 0, and before it
    // only bus 2 has been used, so 0 is the next free bus whether or not that earlier source is
    // still attached.
    const Case cases[] = {
        {"setOutput(to:)", [&](auto& o) { o->setOutput(second->sharedInput()); },
         [&] { return std::vector{point(second, 0)}; }},
        {"setOutput(to:bus:format:)", [&](auto& o) { o->setOutput(mixer->sharedInput(), 2, std::nullopt); },
         [&] { return std::vector{point(mixer, 2)}; }},
        {"setOutput(to: list)",
         [&](auto& o) { o->setOutput(std::vector{second->sharedInput(), mixer->sharedInput()}, SXSettings::audioFormat()); },
         [&] { return std::vector{point(second, 0), point(mixer, 0)}; }},
        {"setOutput(toInputs:)", [&](auto& o) { o->setOutput(std::vector{mixer->input(4)}); },
         [&] { return std::vector{point(mixer, 4)}; }},
        {"setOutput(to: point)", [&](auto& o) { o->setOutput(AVAudioConnectionPoint(mixer->avAudioNode(), 1)); },
         [&] { return std::vector{point(mixer, 1)}; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = source();
        // No expected list contains first, so a set that merely added would fail the comparison.
        a >> first;
        c.set(a);
        EXPECT_EQ(a->connectionPoints(), c.expected());
    }
}

TEST_F(SXConnectionTest, InputsGiveFreshConnectionsAndTheNextFreeBus) {
    auto mixer = SXMixer::make();
    auto connection = mixer->input(3);
    auto p1 = connection->avConnection(), p2 = connection->avConnection();
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(p1.node(), mixer->avAudioNode());
    EXPECT_EQ(p1.bus(), 3u);

    // Asking twice without connecting gives the same bus; a non-mixer input always gives 0.
    EXPECT_EQ(mixer->nextInput()->bus(), 0);
    EXPECT_EQ(mixer->nextInput()->bus(), 0);
    // The effect's bus 0 is already taken when nextInput() is asked, and the answer is still 0:
    // outside mixers there is no move to a higher bus.
    auto effect = std::make_shared<Effect>();
    source() >> effect;
    EXPECT_EQ(effect->nextInput()->bus(), 0);

    source() >> mixer;
    source() >> mixer;
    // The two sources take buses 0 and 1. Once bus 0 is freed the next input is 0 again, not 2, so
    // gaps are filled before higher buses.
    mixer->disconnectInput(0);
    EXPECT_EQ(mixer->nextInput()->bus(), 0);
    mixer->disconnectInput();
    EXPECT_EQ(mixer->mixerAU()->nextAvailableInputBus(), 0u);
}

TEST_F(SXConnectionTest, PlatformNodesStandOnEitherSide) {
    auto mixer = SXMixer::make();
    auto platformSource = AVAudioNode::make();
    platformSource >> mixer;
    auto platformMixer = AVAudioMixerNode::make();
    auto a = source();
    a >> platformMixer;
    // The pointer's type is plain AVAudioNode, yet bus 1 is expected below, the next one after
    // a's. The mixer must be recognised from the object, not from the declared type.
    platformSource >> std::shared_ptr<AVAudioNode>(platformMixer);
    auto engine = SXManager::engine();
    EXPECT_EQ(engine->inputConnectionPoint(mixer->avAudioNode(), 0)->node(), platformSource);
    EXPECT_EQ(engine->inputConnectionPoint(platformMixer, 0)->node(), a->avAudioNode());
    EXPECT_EQ(engine->inputConnectionPoint(platformMixer, 1)->node(), platformSource);
    // One point leads to mixer and one to platformMixer, so the second `>>` from a platform node
    // adds as well.
    EXPECT_EQ(engine->outputConnectionPoints(platformSource, 0).size(), 2u);
}

}  // namespace
