/*
 * Checks how a node wraps an audio unit or a bare engine node, when it joins and leaves the shared
 * engine, and how note entry on a polyphonic node turns a note number into a frequency. Two pieces
 * of process-wide state run through the cases: the manager's engine and the tuning table. Note
 * entry is observed through a recording subclass that overrides the frequency form of play, which
 * the note-number form calls once it has looked the frequency up.
 */
#include "SXNode.h"

#include "AVAudioEngine.h"
#include "SXMixer.h"
#include "SXPolyphonicNode.h"
#include "SXTuningTable.h"
#include "SonorixEngineFixture.h"

#include <cmath>

namespace {

using SXNodeTest = SonorixEngineFixture;

std::shared_ptr<AVAudioUnit> samplerUnit() { return AVAudioUnitSampler::make(); }

TEST_F(SXNodeTest, InitialisersSetTheFieldsAndAttachWhenAsked) {
    // Without a unit, avAudioUnitOrNode() falls back to the node's own AVAudioNode, which exists
    // from the start but belongs to no engine.
    auto plain = std::make_shared<SXNode>();
    EXPECT_FALSE(plain->avAudioUnit());
    EXPECT_EQ(plain->avAudioUnitOrNode(), plain->avAudioNode());
    EXPECT_FALSE(plain->avAudioNode()->engine());

    // The wrapped object is kept in both rounds; attach decides only whether its engine() is the
    // manager's engine or null.
    for (bool attach : {false, true}) {
        SCOPED_TRACE(attach);
        auto unit = samplerUnit();
        auto fromUnit = std::make_shared<SXNode>(unit, attach);
        EXPECT_EQ(fromUnit->avAudioUnit(), unit);
        EXPECT_EQ(fromUnit->avAudioNode(), unit);
        EXPECT_EQ(unit->engine(), attach ? SXManager::engine() : nullptr);

        auto node = AVAudioNode::make();
        auto fromNode = std::make_shared<SXNode>(node, attach);
        EXPECT_FALSE(fromNode->avAudioUnit());
        EXPECT_EQ(fromNode->outputNode(), node);
        EXPECT_EQ(node->engine(), attach ? SXManager::engine() : nullptr);
    }

    // A unit installed later becomes the node's output at once.
    auto unit = samplerUnit();
    plain->setAvAudioUnit(unit);
    EXPECT_EQ(plain->avAudioUnitOrNode(), unit);
    EXPECT_EQ(plain->outputNode(), unit);
}

TEST_F(SXNodeTest, AddConnectionPointKeepsTheExistingConnections) {
    auto source = std::make_shared<SXNode>(samplerUnit(), false);
    auto first = SXMixer::make();
    auto second = SXMixer::make();
    source->addConnectionPoint(first, 0);
    // The second bus number is 3 rather than 0, so a bus lost or defaulted on the way would show
    // in points[1].
    source->addConnectionPoint(second, 3);
    auto points = source->connectionPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], AVAudioConnectionPoint(first->avAudioNode(), 0));
    EXPECT_EQ(points[1], AVAudioConnectionPoint(second->avAudioNode(), 3));
    EXPECT_EQ(source->avAudioNode()->engine(), SXManager::engine());  // attached by its connection
}

TEST_F(SXNodeTest, DetachAndDisconnectLeaveTheEngineAndSkipLooseNodes) {
    auto loose = std::make_shared<SXNode>();
    EXPECT_NO_THROW(loose->detach());

    auto node = std::make_shared<SXNode>(samplerUnit(), true);
    node->disconnect();
    EXPECT_FALSE(node->avAudioNode()->engine());

    // disconnect() runs the subclass's detach.
    std::shared_ptr<SXNode> mixer = SXMixer::make();
    mixer->disconnect();
    EXPECT_FALSE(mixer->avAudioNode()->engine());

    // Only a is attached. The list form has to take a out and pass over b, which has no engine.
    auto a = AVAudioNode::make(), b = AVAudioNode::make();
    SXManager::engine()->attach(a);
    loose->disconnect({a, b});
    EXPECT_FALSE(a->engine());

    // A node left in an engine the manager has since replaced leaves that engine without a fault.
    auto stale = std::make_shared<SXNode>(samplerUnit(), true);
    auto oldEngine = SXManager::engine();
    // From here the manager answers a different engine, so detach() must work from the engine the
    // node is in, not from the manager's.
    SXManager::setEngine(AVAudioEngine::make());
    EXPECT_NO_THROW(stale->detach());
    EXPECT_FALSE(stale->avAudioNode()->engine());
}

// Replaces only the frequency form; records what arrives.
class RecordingPolyphonicNode : public SXPolyphonicNode {
public:
    using SXPolyphonicNode::SXPolyphonicNode;
    using SXPolyphonicNode::play;
    // Declaring one play hides the base's other overloads, so the note-number form stays callable
    // on this type only through the using-declaration above.
    void play(uint8_t noteNumber, uint8_t velocity, double frequency, uint8_t channel) override {
        played.push_back({noteNumber, velocity, frequency, channel});
    }
    struct Note {
        uint8_t note, velocity;
        double frequency;
        uint8_t channel;
    };
    std::vector<Note> played;
};

TEST_F(SXNodeTest, NoteEntryReadsTheSharedTuningTable) {
    auto instrument = std::make_shared<RecordingPolyphonicNode>();
    EXPECT_FALSE(instrument->midiInstrument());
    SXPolyphonicNode& base = *instrument;

    // Both forms of play take four arguments and differ in the order of channel and double, so the
    // casts and the order pick the overload. The 5.0 here is not a frequency and is not recorded.
    base.play(uint8_t(60), uint8_t(100), uint8_t(0), 5.0);
    base.play(uint8_t(69), uint8_t(1), uint8_t(15), 0.0);
    base.play(uint8_t(200), uint8_t(100), uint8_t(0), 0.0);  // no such note: refused and logged
    ASSERT_EQ(instrument->played.size(), 2u);
    // Note 60 lies nine semitones below 69: 440 * 2^(-9/12) = 261.6255653, so the initial table is
    // twelve-tone equal temperament at 440 Hz.
    EXPECT_NEAR(instrument->played[0].frequency, 261.6255653006, 1e-9);
    EXPECT_EQ(instrument->played[0].velocity, 100);
    EXPECT_EQ(instrument->played[0].channel, 0);
    EXPECT_NEAR(instrument->played[1].frequency, 440.0, 1e-9);
    EXPECT_EQ(instrument->played[1].channel, 15);
    EXPECT_TRUE(logged("Note 200"));

    // The table is one per process and replaceable.
    EXPECT_EQ(SXPolyphonicNode::tuningTable(), SXPolyphonicNode::tuningTable());
    // Kept so that the last line can put it back; otherwise later tests in the process would read
    // 31 divisions to the octave.
    auto saved = SXPolyphonicNode::tuningTable();
    auto table = std::make_shared<SXTuningTable>();
    table->equalTemperament(31);
    SXPolyphonicNode::setTuningTable(table);
    base.play(uint8_t(61), uint8_t(100), uint8_t(0), 0.0);
    EXPECT_NEAR(instrument->played.back().frequency, table->tableData()[61], 1e-9);
    // A gap above 1 Hz proves that the instrument, made before the swap, looks the table up at
    // each call.
    EXPECT_GT(std::abs(instrument->played.back().frequency - saved->tableData()[61]), 1.0);
    SXPolyphonicNode::setTuningTable(saved);
}

TEST_F(SXNodeTest, BaseNoteEntryOnlyLogs) {
    SXPolyphonicNode node;
    node.play(uint8_t(69), uint8_t(100), 440.0, uint8_t(0));
    node.stop(64);
    EXPECT_TRUE(logged("Playing note: 69, velocity: 100, frequency: 440.0, channel: 0, override in subclass"))
        << ::testing::PrintToString(loggedLines());
    EXPECT_EQ(loggedLines().size(), 2u);
    EXPECT_TRUE(logged("Stopping note 64, override in subclass"));
}

TEST_F(SXNodeTest, DestroyingAnInstrumentTakesItOutOfTheEngine) {
    auto unit = samplerUnit();
    {
        // The block holds the only reference to the instrument, while unit is held outside and can
        // still be asked for its engine afterwards.
        auto instrument = std::make_shared<RecordingPolyphonicNode>(unit, true);
        EXPECT_EQ(unit->engine(), SXManager::engine());
    }
    EXPECT_FALSE(unit->engine());

    // A plain node leaves the engine alone.
    auto other = samplerUnit();
    { auto node = std::make_shared<SXNode>(other, true); }
    EXPECT_EQ(other->engine(), SXManager::engine());
}

}  // namespace
