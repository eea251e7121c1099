/*
 * Exercises the graph that an engine keeps of its nodes: attaching, connecting by bus, fan-out,
 * disconnecting and the formats that connections carry. Every test gets a new engine over a
 * NullAudioDevice, and its units come from the test components that SetUp registers, so
 * registration has to happen before a unit is made. The connection tests attach nodes, change
 * connections and then read the graph back through inputConnectionPoint and
 * outputConnectionPoints, which see one connection from its two ends. Misuse is expected to raise
 * NSException rather than be ignored.
 */
#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "NSException.h"
#include "NullAudioDevice.h"
#include "TestAudioUnits.h"

#include <gtest/gtest.h>

using namespace TestAudioUnits;

namespace {

class AVAudioEngineTest : public ::testing::Test {
protected:
    // Runs before each test, so registerAll has to bear being called repeatedly in one process.
    // Manual pumping is switched on before the engine receives the device.
    void SetUp() override {
        registerAll();
        device = std::make_shared<NullAudioDevice>();
        device->setManualPumping(true);
        engine = AVAudioEngine::make(device);
    }
    // Relies on instantiate calling its completion before it returns: the lambda writes to the
    // local result by reference, and a later call would find that variable gone. The exception is
    // dropped, so a failed instantiation shows up as a null unit.
    std::shared_ptr<AVAudioUnit> unit(const AudioComponentDescription& d = passThroughDescription()) {
        std::shared_ptr<AVAudioUnit> result;
        AVAudioUnit::instantiate(d, 0, [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { result = u; });
        return result;
    }
    std::shared_ptr<AVAudioUnit> attachedUnit(const AudioComponentDescription& d = passThroughDescription()) {
        auto u = unit(d);
        engine->attach(u);
        return u;
    }
    std::shared_ptr<NullAudioDevice> device;
    std::shared_ptr<AVAudioEngine> engine;
    AVAudioFormat format = stereo();
};

TEST_F(AVAudioEngineTest, AttachAndDetachKeepTheNodesEngine) {
    auto node = unit();
    EXPECT_EQ(node->engine(), nullptr);
    engine->attach(node);
    EXPECT_EQ(node->engine(), engine);
    engine->attach(node);  // again: nothing changes
    // The output node is in the list from the start, so one attached unit makes 2; a repeated
    // attach that added the node again would give 3.
    EXPECT_EQ(engine->attachedNodes().size(), 2u);  // with the output node
    engine->detach(node);
    EXPECT_EQ(node->engine(), nullptr);
}

TEST_F(AVAudioEngineTest, RaisesThePlatformExceptionWhereThePlatformDoes) {
    // Held in a local until the test ends, so that foreign still belongs to a live engine when the
    // fixture's engine refuses it.
    auto other = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    auto foreign = unit();
    other->attach(foreign);
    auto loose = unit();
    auto mine = attachedUnit();

    EXPECT_THROW(engine->connect(loose, mine, 0, 0, format), NSException);   // unattached source
    EXPECT_THROW(engine->connect(mine, loose, 0, 0, format), NSException);   // unattached destination
    EXPECT_THROW(engine->attach(foreign), NSException);                      // another engine's node
    EXPECT_THROW(engine->detach(foreign), NSException);                      // detaching from the wrong engine
    EXPECT_THROW(engine->connect(mine, engine->outputNode(), 0, 0, AVAudioFormat()), NSException);  // bad format
    // Differs from the fixture's format in nothing but the interleaving, which ties the refusals
    // below to the layout and not to the rate, sample type or channel count.
    auto interleaved = *AVAudioFormat::make(AVAudioCommonFormat::pcmFormatFloat32, 44100, 2, true);
    EXPECT_THROW(engine->connect(mine, engine->outputNode(), 0, 0, interleaved), NSException);
    EXPECT_THROW(engine->connect(mine, engine->outputNode(), 3, 0, format), NSException);  // no such output bus
    EXPECT_THROW(engine->connect(mine, engine->outputNode(), 0, 1, format), NSException);  // no such input bus

    // Manual rendering cannot be enabled while the engine runs. It is stopped again before the
    // next check, so that there the interleaved format is the reason for the refusal.
    engine->start();
    EXPECT_THROW(engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, 512), NSException);
    engine->stop();
    EXPECT_THROW(engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, interleaved, 512),
                 NSException);
    // EXPECT_THROW checks just the type, so the call is repeated to look at the name and reason.
    // That it throws at all is already held by the first expectation of this test.
    try {
        engine->connect(loose, mine, 0, 0, format);
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSException::internalInconsistencyException);
        EXPECT_NE(e.reason().find("required condition is false"), std::string::npos);
    }
}

// With explicit busses a connection is one to one: making it removes whatever used the source's
// output bus and whatever fed the destination's input bus.
TEST_F(AVAudioEngineTest, ConnectWithBussesReplacesWhatWasOnBothEnds) {
    auto a = attachedUnit(), b = attachedUnit(), c = attachedUnit();
    engine->connect(a, b, 0, 0, format);
    engine->connect(c, b, 0, 0, format);  // b's input bus 0 now hears c
    EXPECT_TRUE(engine->outputConnectionPoints(a, 0).empty());
    // An ASSERT, because the next line dereferences the connection point.
    ASSERT_TRUE(engine->inputConnectionPoint(b, 0));
    EXPECT_EQ(engine->inputConnectionPoint(b, 0)->node(), c);

    engine->connect(c, a, 0, 0, format);  // c's output bus 0 now feeds a only
    ASSERT_EQ(engine->outputConnectionPoints(c, 0).size(), 1u);
    EXPECT_EQ(engine->outputConnectionPoints(c, 0)[0].node(), a);
    EXPECT_FALSE(engine->inputConnectionPoint(b, 0));
}

TEST_F(AVAudioEngineTest, ConnectWithoutBussesTakesTheMixersNextFreeBus) {
    auto mixer = AVAudioMixerNode::make();
    engine->attach(mixer);
    auto a = attachedUnit(), b = attachedUnit(), c = attachedUnit();
    // Bus 0 is free for a; once it is taken, b lands on bus 1.
    engine->connect(a, mixer, format);
    engine->connect(b, mixer, format);
    EXPECT_EQ(engine->inputConnectionPoint(mixer, 0)->node(), a);
    EXPECT_EQ(engine->inputConnectionPoint(mixer, 1)->node(), b);
    engine->connect(c, a, format);  // not a mixer: bus 0
    EXPECT_EQ(engine->inputConnectionPoint(a, 0)->node(), c);
}

// Two numbers are kept apart here: numberOfInputs, which grows with the highest bus connected, and
// nextAvailableInputBus, which finds the lowest gap.
TEST_F(AVAudioEngineTest, MixerBusRules) {
    auto mixer = AVAudioMixerNode::make();
    EXPECT_EQ(mixer->numberOfInputs(), 1u);
    EXPECT_EQ(mixer->nextAvailableInputBus(), 0u);
    engine->attach(mixer);
    std::vector<std::shared_ptr<AVAudioUnit>> sources;
    // The free bus is asked for anew in each round and comes out as 0, 1 and 2. The first
    // connection uses the input the mixer already has, the other two raise the count to 2 and then
    // 3.
    for (int i = 0; i < 3; ++i) {
        sources.push_back(attachedUnit());
        engine->connect(sources.back(), mixer, 0, mixer->nextAvailableInputBus(), format);
    }
    EXPECT_EQ(mixer->numberOfInputs(), 3u);
    EXPECT_EQ(mixer->nextAvailableInputBus(), 3u);
    engine->disconnectNodeInput(mixer, 1);
    EXPECT_EQ(mixer->nextAvailableInputBus(), 1u);  // the lowest free bus
    EXPECT_EQ(mixer->numberOfInputs(), 3u);         // the count does not shrink

    auto far = attachedUnit();
    // Busses 0 to 7 make 8 inputs. Bus 1 is still the lowest gap, although 3 to 6 are now free as
    // well.
    engine->connect(far, mixer, 0, 7, format);  // connecting past the count grows it
    EXPECT_EQ(mixer->numberOfInputs(), 8u);
    EXPECT_EQ(mixer->nextAvailableInputBus(), 1u);
}

TEST_F(AVAudioEngineTest, FanOutToConnectionPoints) {
    auto source = attachedUnit();
    auto mixer = AVAudioMixerNode::make();
    engine->attach(mixer);
    auto a = attachedUnit(), b = attachedUnit(), old = attachedUnit();
    // Sets up one connection at each end for the fan-out to displace: the source's output goes to
    // old, and b's input hears old.
    engine->connect(source, old, 0, 0, format);
    engine->connect(old, b, 0, 0, format);  // b's bus 0 is taken: the fan-out replaces it

    auto gone = unit();  // a point whose node no longer exists is skipped
    // The unit was never attached, so no engine keeps it, and after the reset it lives on only if
    // the point itself held it.
    AVAudioConnectionPoint dangling(gone, 0);
    gone.reset();
    engine->connect(source, {AVAudioConnectionPoint(b, 0), AVAudioConnectionPoint(mixer, 2), dangling,
                             AVAudioConnectionPoint(a, 0)},
                    0, format);
    auto points = engine->outputConnectionPoints(source, 0);
    ASSERT_EQ(points.size(), 3u);  // in connection order
    EXPECT_EQ(points[0], AVAudioConnectionPoint(b, 0));
    EXPECT_EQ(points[1], AVAudioConnectionPoint(mixer, 2));
    EXPECT_EQ(points[2], AVAudioConnectionPoint(a, 0));
    EXPECT_TRUE(engine->outputConnectionPoints(old, 0).empty());
    EXPECT_FALSE(engine->inputConnectionPoint(old, 0));  // the source's old connection went too
    // The point on bus 2 grew the mixer from 1 input to 3, just as a plain connection would.
    EXPECT_EQ(mixer->numberOfInputs(), 3u);

    engine->connect(source, std::vector<AVAudioConnectionPoint>{}, 0, format);  // an empty list disconnects
    EXPECT_TRUE(engine->outputConnectionPoints(source, 0).empty());
}

TEST_F(AVAudioEngineTest, Disconnects) {
    auto mixer = AVAudioMixerNode::make();
    engine->attach(mixer);
    auto a = attachedUnit(), b = attachedUnit();
    engine->connect(a, mixer, 0, 0, format);
    engine->connect(b, mixer, 0, 1, format);
    engine->connect(mixer, engine->outputNode(), 0, 0, format);

    // Frees only the mixer bus that a was feeding; b on bus 1 is untouched.
    engine->disconnectNodeOutput(a);
    EXPECT_FALSE(engine->inputConnectionPoint(mixer, 0));
    EXPECT_TRUE(engine->inputConnectionPoint(mixer, 1));
    // Without a bus number all inputs of the mixer are cleared, while its output to the output
    // node stays.
    engine->disconnectNodeInput(mixer);
    EXPECT_FALSE(engine->inputConnectionPoint(mixer, 1));
    EXPECT_TRUE(engine->inputConnectionPoint(engine->outputNode(), 0));

    // Gives the mixer an input again, so that detaching it has a connection to drop on both sides.
    engine->connect(a, mixer, 0, 0, format);
    engine->detach(mixer);  // detaching drops every connection of the node
    EXPECT_TRUE(engine->outputConnectionPoints(a, 0).empty());
    EXPECT_FALSE(engine->inputConnectionPoint(engine->outputNode(), 0));
}

TEST_F(AVAudioEngineTest, ConnectionFormatsReachTheUnitsBusses) {
    auto sine = attachedUnit(sineDescription());
    auto effect = attachedUnit();
    // Unlike the stereo default in its channel count and rate, so a bus that kept its old format
    // would be noticed.
    auto mono = *AVAudioFormat::standardFormat(48000, 1);
    engine->connect(sine, effect, 0, 0, mono);
    EXPECT_EQ(sine->outputFormat(0), mono);
    EXPECT_EQ(effect->inputFormat(0), mono);
    // The format has to arrive at the bus of the underlying audio unit too, not just at the node's
    // own answer.
    EXPECT_EQ((*sine->auAudioUnit()->outputBusses())[0]->format(), mono);
    // Connecting the effect's input leaves its output bus as it was; no format travels through the
    // node.
    EXPECT_EQ(effect->outputFormat(0), stereo());
    engine->connect(effect, engine->outputNode(), 0, 0, std::nullopt);  // no format: the source's
    EXPECT_EQ(engine->outputNode()->inputFormat(0), stereo());
}

TEST_F(AVAudioEngineTest, NodeFormsAndDescriptions) {
    auto sampler = AVAudioUnitSampler::make();
    EXPECT_EQ(sampler->name(), "AUSampler");
    EXPECT_EQ(sampler->numberOfInputs(), 0u);
    EXPECT_EQ(sampler->numberOfOutputs(), 1u);
    // The class of the node follows from the component description. The temporary shared_ptr lives
    // to the end of the expression, so the raw pointer is valid for the cast.
    EXPECT_NE(dynamic_cast<AVAudioUnitEffect*>(unit().get()), nullptr);
    EXPECT_NE(dynamic_cast<AVAudioUnitMIDIInstrument*>(unit(recorderDescription()).get()), nullptr);
    EXPECT_NO_THROW(AVAudioUnitEffect effect(passThroughDescription()));
    AudioComponentDescription unknown{kAudioUnitType_Effect, fourCharCode("none"), fourCharCode("Test"), 0, 0};
    EXPECT_THROW(AVAudioUnitEffect effect(unknown), NSException);
    // rfind with position 0 can match only at the start, so this is a prefix test; the address
    // that follows differs from run to run.
    EXPECT_EQ(sampler->description().rfind("<AVAudioUnitSampler 0x", 0), 0u);
    auto text = format.description();
    EXPECT_NE(text.find(":  2 ch,  44100 Hz, Float32, deinterleaved>"), std::string::npos);

    // Becomes true only if the completion is called with a null unit and an exception together.
    bool failed = false;
    AVAudioUnit::instantiate(unknown, 0, [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr e) {
        failed = !u && e;
    });
    EXPECT_TRUE(failed);
}

TEST_F(AVAudioEngineTest, MainMixerAndInputNodeAreMadeOnFirstUse) {
    auto mixer = engine->mainMixerNode();
    // The second call has to return the same mixer, not make another one.
    EXPECT_EQ(engine->mainMixerNode(), mixer);
    // The mixer arrives already connected to the output node, without a connect call by the user.
    EXPECT_EQ(engine->outputConnectionPoints(mixer, 0)[0].node(), engine->outputNode());
    auto input = engine->inputNode();
    EXPECT_EQ(input->engine(), engine);
    EXPECT_EQ(input->outputFormat(0).channelCount(), 2u);
}

}  // namespace
