#include "AVAudioUnit.h"
#include "OfflineChainRig.h"
#include "SXAudioFile.h"
#include "SXSampler.h"
#include "SamplerNodeParameters.h"
#include "SXSequencerTrack.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestAudioUnits.h"
#include "TunedWaveBundle.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

namespace {

class SXSequencerTrackTest : public SonorixEngineFixture {
protected:
    // A recording unit as a node: it outputs a level that its MIDI sets (a note-on its velocity / 127, a
    // note-off 0) and keeps what it got.
    std::shared_ptr<SXNode> recorderNode() {
        TestAudioUnits::registerAll();
        std::shared_ptr<AVAudioUnit> unit;
        AVAudioUnit::instantiate(TestAudioUnits::recorderDescription(), 0,
                                 [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { unit = u; });
        recorder = std::dynamic_pointer_cast<TestAudioUnits::RecorderUnit>(unit->auAudioUnit());
        return std::make_shared<SXNode>(unit, false);
    }
    std::vector<TestAudioUnits::RecorderUnit::Record> midiRecords() const {
        std::vector<TestAudioUnits::RecorderUnit::Record> midi;
        for (const auto& r : recorder->records())
            if (r.type == AURenderEventType::MIDI) midi.push_back(r);
        return midi;
    }

    std::shared_ptr<TestAudioUnits::RecorderUnit> recorder;
};

TEST_F(SXSequencerTrackTest, IsMadeStoppedOnItsOwnUnitAndWaitsForTheFinalMixer) {
    auto track = SXSequencerTrack::make();
    ASSERT_NE(track->internalAU(), nullptr);
    EXPECT_EQ(track->internalAU()->audioUnitName().value_or(""), "Local SXSequencerTrack");
    EXPECT_EQ(track->avAudioUnit()->auAudioUnit(), track->internalAU());
    EXPECT_FALSE(track->isPlaying());
    EXPECT_EQ(track->length(), 4);
    EXPECT_EQ(track->tempo(), 120);
    EXPECT_TRUE(track->seqEnabled());
    EXPECT_TRUE(track->loopEnabled());
    EXPECT_EQ(track->rampDuration(), SXSettings::rampDuration());
    const auto waiting = SXManager::internalConnections();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0], track);
}

TEST_F(SXSequencerTrackTest, ATargetWithoutAUnitYetIsKeptButNotGivenToTheEngine) {
    auto unitless = std::make_shared<SXNode>();
    auto track = SXSequencerTrack::make(unitless);
    EXPECT_EQ(track->targetNode(), unitless);
    EXPECT_EQ(track->internalAU()->target(), nullptr);
    auto target = recorderNode();
    track->setTargetNode(target);  // stored only
    EXPECT_EQ(track->internalAU()->target(), nullptr);
    track->setTarget(target);
    EXPECT_EQ(track->internalAU()->target(), recorder->audioUnit());

    // Without its unit the track answers nothing and does nothing.
    track->setInternalAU(nullptr);
    track->setTempo(90);
    track->play();
    EXPECT_EQ(track->tempo(), 0);
    EXPECT_EQ(track->length(), 0);
    EXPECT_FALSE(track->seqEnabled());
    EXPECT_FALSE(track->isPlaying());
}

// The track lets go of a node given through setTargetNode, which does not retarget the unit: the unit holds
// its target itself, so that an old target detached and released still takes the events sent to it, and lets
// it go once it has another.
TEST_F(SXSequencerTrackTest, TheUnitHoldsTheTargetItSendsTo) {
    OfflineChainRig rig;
    auto target = recorderNode();
    auto track = SXSequencerTrack::make(target);
    track->setLength(1);
    track->add(60, 100, 0, 0.25, 0.25);
    SXManager::engine()->attach(target->avAudioNode());
    rig.play(rig.source(0));
    rig.render(512);

    const AudioUnit oldTarget = recorder->audioUnit();  // no hold of the test's may keep its memory
    track->setTargetNode(nullptr);
    SXManager::detach({target->avAudioNode()});
    target.reset();
    recorder.reset();
    SXManager::stop();  // the engine lets go of what it detached
    SXManager::start();
    track->play();
    rig.render(22050);  // the note's on and off fall in here

    const std::weak_ptr<AUAudioUnit> held = AUAudioUnit::fromAudioUnit(oldTarget)->weak_from_this();
    EXPECT_EQ(held.use_count(), 1);  // the sequencer's hold alone
    track->setTarget(nullptr);
    EXPECT_TRUE(held.expired());
}

// Played offline into a recorder: which events the track takes, where playback starts after a delay, and
// that a note crossing the pattern's end ends in the next pass.
TEST_F(SXSequencerTrackTest, PlaysIntoItsTargetWhereThePatternSays) {
    OfflineChainRig rig;
    auto target = recorderNode();
    auto track = SXSequencerTrack::make(target);
    track->setLength(1);
    track->add(SXMIDIEvent({0x91, 60, 100}, 0), 0.25);
    track->add(SXMIDIEvent::programChange(5, 1), 0.25);        // two bytes: ignored
    track->add(SXMIDIEvent({0xF8}, 0), 0.25);                  // a system message: ignored
    track->add(*SXMIDIStatus::make(0xB2), 7, 99, 0.5);
    track->add(64, 100, 5, 0.75, 0.5);  // channel 5 is not used; ends at 0.25 of the next pass
    rig.play(target);
    track->playAfterDelay(2);  // two beats at 120: one second
    const auto output = rig.render(44100 + 22050 + 11025 + 2048);

    const auto records = midiRecords();
    ASSERT_EQ(records.size(), 6u);
    const std::vector<std::array<uint8_t, 3>> bytes{{0x91, 60, 100}, {0xB2, 7, 99},   {0x90, 64, 100},
                                                    {0x91, 60, 100}, {0x80, 64, 100}, {0xB2, 7, 99}};
    const int64_t start = 44100, pass = 22050;
    const std::vector<int64_t> times{start + 5512,        start + 11025,        start + 16537,
                                     start + pass + 5512, start + pass + 5512, start + pass + 11025};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((std::array<uint8_t, 3>{records[i].data[0], records[i].data[1], records[i].data[2]}), bytes[i]);
        EXPECT_EQ(records[i].sampleTime, times[i]);
    }
    // The first event sounds one second after the start, to the sample.
    EXPECT_EQ(SignalAnalysis::onset(output), std::optional<std::size_t>(44100 + 5512));
}

// A note as long as the pattern, one twice as long and one ending exactly at the pattern's end, through the
// track into a recorder whose output is 1 while a note sounds: over four passes each sounds wherever the pattern
// holds it, without a gap at the loop points.
TEST_F(SXSequencerTrackTest, NotesAsLongAsThePatternOrLongerSoundThroughEveryPass) {
    struct Case {
        double position, duration;
        double soundsFrom;  // within each pass, in beats; to the pass's end
    };
    const std::vector<Case> cases{{0, 1, 0}, {0, 2, 0}, {0.5, 0.5, 0.5}};
    constexpr std::size_t kPass = 22050, kPasses = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        OfflineChainRig rig;
        auto target = recorderNode();
        auto track = SXSequencerTrack::make(target);
        track->setLength(1);
        track->add(60, 127, 0, c.position, c.duration);
        rig.play(target);
        track->playAfterDelay(1);  // beat 0 comes one pass after the start
        const auto output = rig.render(kPass * (kPasses + 1));

        std::size_t wrong = 0, firstWrong = 0;
        for (std::size_t i = 0; i < output.size(); ++i) {
            const bool sounds = i >= kPass && double(i % kPass) >= c.soundsFrom * double(kPass);
            if ((output[i] == 1.0f) != sounds && wrong++ == 0) firstWrong = i;
        }
        EXPECT_EQ(wrong, 0u) << "first at sample " << firstWrong;
        SXManager::resetForTesting();
    }
}

// End to end: a track plays notes into a sampler of a 220 Hz tone; each note starts where the pattern puts it,
// at its pitch.
TEST_F(SXSequencerTrackTest, PlaysASamplerToTheSampleAndTheSemitone) {
    const auto path = std::filesystem::temp_directory_path() / ("sequenced-tone-" + std::to_string(::getpid()) + ".wav");
    TunedWaveBundle::write(path, 220, 1.0);
    auto p = samplerTestParameters();
    p.releaseDuration = 0.005;
    auto sampler = SXSampler::make(p);
    auto file = SXAudioFile::makeForReading(path);
    ASSERT_NE(file, nullptr);
    SXSampleDescriptor tone{};
    tone.noteNumber = 57;
    tone.noteFrequency = 220;
    tone.maximumNoteNumber = 127;
    tone.minimumVelocity = -1;
    tone.maximumVelocity = -1;
    sampler->loadSXAudioFile(tone, *file);
    sampler->buildSimpleKeyMap();
    std::filesystem::remove(path);

    OfflineChainRig rig;
    auto track = SXSequencerTrack::make(sampler);
    struct Note {
        uint8_t number;
        double beat;
    };
    const std::vector<Note> notes{{57, 0.5}, {64, 1.5}, {69, 2.5}};
    for (const auto& n : notes) track->add(n.number, 127, 0, n.beat, 0.5);
    rig.play(sampler);
    track->playFromStart();
    const auto output = rig.render(4 * 22050);

    for (const auto& n : notes) {
        SCOPED_TRACE(int(n.number));
        const auto at = std::size_t(n.beat * 22050);
        EXPECT_EQ(SignalAnalysis::onset(SignalAnalysis::slice(output, at - 2000, 4000)), std::optional<std::size_t>(2000));
        const double expected = 220 * std::pow(2.0, (n.number - 57) / 12.0);
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(SignalAnalysis::slice(output, at + 500, 8192), 44100), expected,
                    expected * 0.003);
    }
}

}  // namespace
