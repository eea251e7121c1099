/*
 * Checks the instrument from its node graph to its sound: construction is compared link by link
 * and value by value, and playing is judged by rendering the graph offline and measuring level,
 * pitch and silence. Waveforms are registered before an instrument is built, because its samplers
 * are made from them, and notes start from callbacks once the engine runs. The tests work on the
 * one engine held by SXManager, so the loops that build a new instrument per case reset it first.
 */
#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "AudioConstants.h"
#include "Fatten.h"
#include "OfflineChainRig.h"
#include "SXConnectionOperator.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "Subhowl.h"
#include "BuildTreeBundles.h"
#include "TunedWaveBundle.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Tone = TunedWaveBundle::Tone;
// Turns seconds into frame indexes and scales the measured frequencies, so the pitch checks hold
// only while the engine renders at this rate.
constexpr double kInstrumentRate = 44100;

// Equal temperament around note 69 at 440 Hz: note 45 gives 440 * 2^(-24/12) = 110, note 33 gives
// 55 and note 36 about 65.41.
double noteFrequency(int note) { return 440 * std::pow(2.0, (note - 69) / 12.0); }

class SubhowlTest : public SonorixEngineFixture {
protected:
    // The registered bundles outlive the test body unless they are dropped here, and the next
    // instrument would then find waveforms of an earlier test.
    void TearDown() override {
        Bundle::unregisterAll();
        SonorixEngineFixture::TearDown();
    }

    // Whether the output of `from` feeds the node `to` takes its input on.
    static bool feeds(const std::shared_ptr<SXOutput>& from, const std::shared_ptr<SXInput>& to) {
        // One output can feed several nodes, so a match with any of its connection points is
        // enough; an extra connection goes unnoticed here and is left to fanOut.
        const auto points = SXManager::engine()->outputConnectionPoints(from->outputNode(), 0);
        return std::any_of(points.begin(), points.end(),
                           [&](const AVAudioConnectionPoint& p) { return p.node() == to->inputNode(); });
    }
    // Selects the sound and skips the master volume's glide, so the first frames are at full level.
    static void selectAtOnce(Subhowl& instrument, int64_t index) {
        instrument.selectSound(index);
        // Has to follow selectSound, which starts the glide: address 0 is the master volume, and
        // writing it at once puts the level at 1 before the first frame is rendered.
        instrument.core()->samplers().at(std::size_t(index))->internalAU()->setParameterImmediatelyWithAddress(0, 1);
    }
    // Counts the nodes fed from output 0. Together with feeds it shows that the expected links are
    // there and that no further one is.
    static std::size_t fanOut(const std::shared_ptr<SXOutput>& from) {
        return SXManager::engine()->outputConnectionPoints(from->outputNode(), 0).size();
    }

    // Renders the graph as the engine's output, offline, in calls of `callFrames`; `atStart` runs once the
    // engine is running, before the first call, and `beforeCall` before each call with its index.
    std::vector<float> render(const Subhowl& instrument, std::size_t frames, AVAudioFrameCount callFrames,
                              const std::function<void()>& atStart = {},
                              const std::function<void(std::size_t)>& beforeCall = {}) {
        auto engine = SXManager::engine();
        // Manual rendering is enabled before the output is set and the engine started, so frames
        // are made only by the renderOffline calls below. The same callFrames sets the largest
        // call the engine accepts, the buffer's capacity and the length of each call.
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, SXSettings::audioFormat(),
                                          callFrames);
        SXManager::setOutput(instrument.finalDCBlock());
        SXManager::start();
        if (atStart) atStart();
        auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), callFrames);
        std::vector<float> left;
        // Whole calls are rendered until enough frames are there: 16384 frames in calls of 512
        // take 32 calls, while 44100 take 87 and give 44544, which the resize below cuts back.
        for (std::size_t call = 0; left.size() < frames; ++call) {
            if (beforeCall) beforeCall(call);
            EXPECT_EQ(engine->renderOffline(callFrames, *buffer), AVAudioEngineManualRenderingStatus::success);
            // Only channel 0 is kept, so a fault on the right side alone would not show in tests
            // that use this helper.
            left.insert(left.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + callFrames);
        }
        left.resize(frames);
        return left;
    }
};

}  // namespace

TEST_F(SubhowlTest, ConstructionWiresTheChainFromEverySamplerToTheFinalDCBlock) {
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110}, {"b NOTE 40.wav", 82.4}});
    Subhowl instrument;
    ASSERT_EQ(instrument.core()->samplers().size(), 2u);
    for (const auto& sampler : instrument.core()->samplers())
        EXPECT_TRUE(feeds(sampler, instrument.core()->sourceMixer()));

    // The balance mixer takes its two inputs through attenuators of its own. Links into it
    // therefore name an attenuator as their target: input 1 for the dry path and input 2 for the
    // distorted one.
    const auto& distortionMixer = instrument.distortionMixer();
    struct Link {
        const char* name;
        std::shared_ptr<SXOutput> from;
        std::shared_ptr<SXInput> to;
    } links[] = {
        {"bank to tremolo", instrument.core()->sourceMixer(), instrument.tremolo()},
        {"tremolo to crusher", instrument.tremolo(), instrument.crusher()},
        {"crusher to bit depth", instrument.crusher(), instrument.bitDepthDegrader()},
        {"bit depth to layer mixer", instrument.bitDepthDegrader(), instrument.layerMixer()},
        {"layer mixer to distortion", instrument.layerMixer(), instrument.distortion()},
        {"layer mixer to the dry input", instrument.layerMixer(), distortionMixer->input1Attenuator()},
        {"distortion to the distorted input", instrument.distortion(), distortionMixer->input2Attentuator()},
        {"balance to filter", distortionMixer, instrument.filter()},
        {"filter to limiter", instrument.filter(), instrument.masterLimiter()},
        {"limiter to attenuator", instrument.masterLimiter(), instrument.masterAttenuator()},
        {"attenuator to tracker", instrument.masterAttenuator(), instrument.ampTracker()},
        {"tracker to amplifier", instrument.ampTracker(), instrument.masterAmplifier()},
        {"amplifier to DC block", instrument.masterAmplifier(), instrument.finalDCBlock()},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        EXPECT_TRUE(feeds(link.from, link.to));
    }
    // A second path around a stage would pass every check above, since feeds asks only whether a
    // link exists. These counts catch a connection too many at the points where the signal splits
    // or could be doubled.
    EXPECT_EQ(fanOut(instrument.layerMixer()), 2u);  // the dry and the distorted path
    EXPECT_EQ(fanOut(instrument.distortion()), 1u);
    EXPECT_EQ(fanOut(instrument.tremolo()), 1u);
}

TEST_F(SubhowlTest, ConstructionLeavesTheChainTransparentAndEverySamplerSilent) {
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110}, {"b NOTE 40.wav", 82.4}, {"c NOTE 33.wav", 55}});
    Subhowl instrument;
    // The stages are neutral through a mix, depth or balance of 0 while their other settings are
    // already in place. The distortion, for example, holds a preGain of 5, yet balance 0 puts the
    // distorted input at level 0 and the dry one at 1, so nothing of it is heard.
    struct Value {
        const char* name;
        double actual, expected;
    } values[] = {
        {"tremolo frequency", instrument.tremolo()->frequency(), 10},
        {"tremolo depth", instrument.tremolo()->depth(), 0},
        {"crusher decimation", instrument.crusher()->decimation(), 0},
        {"crusher rounding", instrument.crusher()->rounding(), 0},
        {"crusher mix", instrument.crusher()->mix(), 0},
        {"bit depth decimation", instrument.bitDepthDegrader()->decimation(), 0},
        {"bit depth rounding", instrument.bitDepthDegrader()->rounding(), 0},
        {"bit depth mix", instrument.bitDepthDegrader()->mix(), 0},
        {"distortion preGain", instrument.distortion()->preGain(), 5},
        {"distortion postGain", instrument.distortion()->postGain(), 0.7},
        {"distortion lowGain", instrument.distortion()->lowGain(), 0},
        {"distortion midGain", instrument.distortion()->midGain(), 0},
        {"distortion highGain", instrument.distortion()->highGain(), 0},
        {"distortion amount", instrument.distortion()->distortion(), 3},
        {"distortion balance", instrument.distortionMixer()->balance(), 0},
        {"dry input level", instrument.distortionMixer()->input1Attenuator()->volume(), 1},
        {"distorted input level", instrument.distortionMixer()->input2Attentuator()->volume(), 0},
        {"filter cutoff", instrument.filter()->cutoffFrequency(), 22050},  // 44100 held to the unit's top
        {"filter resonance", instrument.filter()->resonance(), 0},
        {"limiter threshold", instrument.masterLimiter()->threshold(), -20},
        {"limiter headRoom", instrument.masterLimiter()->headRoom(), 6},
        {"limiter attack", instrument.masterLimiter()->attackDuration(), 0.001},
        {"limiter release", instrument.masterLimiter()->releaseDuration(), 0.05},
        {"limiter masterGain", instrument.masterLimiter()->masterGain(), 20},
        {"limiter dryWetMix", instrument.masterLimiter()->dryWetMix(), 0},
        {"attenuator volume", instrument.masterAttenuator()->volume(), 1},
        {"layer mixer volume", instrument.layerMixer()->volume(), 1},
        {"amplifier gain", instrument.masterAmplifier()->gain(), 1},
        {"tracker threshold", instrument.ampTracker()->threshold(), 1},
        {"vibrato semitones", instrument.vibratoSemitones(), 0.25},
    };
    for (const auto& v : values) {
        // The comparison allows four units in the last place of a double. A value such as 0.7 that
        // had passed through a float on its way would differ by about 1e-8 and fail.
        SCOPED_TRACE(v.name);
        EXPECT_DOUBLE_EQ(v.actual, v.expected);
    }
    EXPECT_TRUE(instrument.ampTracker()->isStarted());
    EXPECT_TRUE(instrument.enablePlayback());
    EXPECT_EQ(instrument.crushDepth(), CrushDepth::bits16);

    ASSERT_EQ(instrument.core()->samplers().size(), 3u);
    // With no attack, a decay of 0.1 seconds and a sustain of 0, the pitch starts 13 semitones
    // away and reaches the played note after 4410 frames. Tests that measure pitch have to start
    // their slice after that.
    for (const auto& sampler : instrument.core()->samplers()) {
        EXPECT_EQ(sampler->masterVolume(), 0.0);  // heard only once a sound is selected
        EXPECT_EQ(sampler->pitchADSRSemitones(), 13.0);
        EXPECT_EQ(sampler->pitchAttackDuration(), 0.0);
        EXPECT_EQ(sampler->pitchDecayDuration(), 0.1);
        EXPECT_EQ(sampler->pitchSustainLevel(), 0.0);
        EXPECT_EQ(sampler->pitchReleaseDuration(), 0.1);
        EXPECT_TRUE(sampler->isMonophonic());
        EXPECT_FALSE(sampler->isLegato());
    }

    // Each instrument has its own identity, in the 36-character text form.
    Subhowl other;
    EXPECT_EQ(instrument.uid().size(), 36u);
    EXPECT_NE(instrument.uid(), other.uid());
}

TEST_F(SubhowlTest, SelectSoundLeavesExactlyOneSamplerAudible) {
    // Three waveforms named for one note but sounding apart: what is heard tells which sampler plays.
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110}, {"b NOTE 45.wav", 150}, {"c NOTE 45.wav", 220}});
    // The tone in each file, in sampler order, so heard[index] is what the selected sampler must
    // produce when note 45 is played.
    const double heard[] = {110, 150, 220};
    for (int64_t index : {2, 0, 1}) {
        SCOPED_TRACE(index);
        // Constructing an instrument connects nodes in the shared engine, so the reset has to come
        // before each new one.
        SXManager::resetForTesting();
        Subhowl instrument;
        const auto& samplers = instrument.core()->samplers();
        ASSERT_EQ(samplers.size(), 3u);
        // Sound 0 is chosen first in every round. Rounds 2 and 1 thus test switching away from a
        // sound that was audible, and round 0 tests that choosing the same sound twice does not
        // mute it.
        instrument.selectSound(0);
        instrument.selectSound(index);
        for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(samplers[std::size_t(i)]->masterVolume(), i == index ? 1.0 : 0.0);

        auto out = render(instrument, 16384, 512, [&] { instrument.core()->play(45, 127, 0, 0); });
        // Past the pitch envelope's sweep, before the loop starts (a tone looped over another note's periods has
        // side bands at every tone), over whole cycles of every tone.
        const auto held = SignalAnalysis::slice(out, 5400, 8820);
        // The sweep ends at frame 4410 and the slice starts at 5400. Its 8820 frames are 0.2
        // seconds, which hold 22 cycles of 110 Hz, 30 of 150 Hz and 44 of 220 Hz; with whole
        // cycles the selected tone does not leak into the measurements of the other two below.
        EXPECT_GT(SignalAnalysis::rms(held), 0.05);
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(held, kInstrumentRate, 60, 400), heard[index], 1);
        for (int64_t i = 0; i < 3; ++i)
            if (i != index) {  // no more than the selected tone's own small spread
                EXPECT_LT(SignalAnalysis::toneAmplitude(held, heard[i], kInstrumentRate),
                          0.02 * SignalAnalysis::toneAmplitude(held, heard[index], kInstrumentRate));
            }
    }
}

TEST_F(SubhowlTest, WaveformsLoadByTheNoteInTheirName) {
    // Files of one second, a note played for two: a looped waveform sustains past the file's end, a one-shot
    // ends with it, and a file that names no MIDI note is not loaded at all.
    struct Case {
        const char* fileName;
        // The note played, and also the pitch written to the file unless a frequency is given. For
        // the name with 200 it is 72, which is what 200 becomes when wrapped to seven bits (200 -
        // 128), so a file loaded under a wrapped number would be heard.
        int note;
        // The first flag is about the level early in the file, the second about the level half a
        // second after a one-second file has ended. A one-shot has only the first.
        bool sounds, sustains;
        double frequency = 0;  // of the tone in the file; 0: the note's
        double seconds = 1.0;
    } cases[] = {
        {"bass NOTE 36.wav", 36, true, true},
        {"bass NOTE +36.wav", 36, true, true},
        {"bass NOTE 110.wav", 110, true, true},
        {"bass NOTE 111.wav", 111, true, false},  // too high to loop
        {"short NOTE 24.wav", 24, true, true, 110, 1000 / kInstrumentRate},  // a loop longer than the file stays inside it
        {"bass note 36.wav", 36, false, false},
        {"bass NOTE 36b.wav", 36, false, false},
        {"bass NOTE 200.wav", 72, false, false},  // no MIDI note: skipped, not wrapped
        {"bass NOTE -1.wav", 36, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        SXManager::resetForTesting();
        TunedWaveBundle bundle({{c.fileName, c.frequency > 0 ? c.frequency : noteFrequency(c.note), c.seconds}});
        Subhowl instrument;
        // A file whose name is refused still has its sampler, which stays empty. The count is
        // therefore 1 in every case, and selecting index 0 works even where nothing may sound.
        ASSERT_EQ(instrument.core()->samplers().size(), 1u);
        selectAtOnce(instrument, 0);
        auto out = render(instrument, std::size_t(kInstrumentRate * 2), 512,
                          [&] { instrument.core()->play(uint8_t(c.note), 127, 0, 0); });
        // Comes before the level checks because a NaN would make rms(...) > 0.05 false and so pass
        // for silence.
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
        // Taken half a second in, or from the middle of a shorter file: the 1000-frame file is
        // measured from about frame 500. The pitch may still be sweeping there, but only the level
        // matters.
        const auto early = SignalAnalysis::slice(out, std::size_t(kInstrumentRate * std::min(0.5, c.seconds / 2)), 512);
        // Starts at frame 66150. A one-second file has 44100 frames, so sound this late can come
        // only from a loop.
        const auto late = SignalAnalysis::slice(out, std::size_t(kInstrumentRate * 1.5), 8192);
        EXPECT_EQ(SignalAnalysis::rms(early) > 0.05, c.sounds);
        EXPECT_EQ(SignalAnalysis::rms(late) > 0.05, c.sustains);
        // A high note's pitch is its loop's, four periods rounded to whole samples: only low notes are exact.
        if (c.sustains && c.note < 60 && c.frequency == 0) {
            // The search range leaves out the octaves at 0.5 and 2 times the note. The tolerance
            // of 0.4 percent is about 0.26 Hz for note 36, well under a semitone's 6 percent. Note
            // 110 could not meet it: its period of about 9.39 samples is rounded to 9.
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(late, kInstrumentRate, noteFrequency(c.note) * 0.75,
                                                          noteFrequency(c.note) * 1.4),
                        noteFrequency(c.note), noteFrequency(c.note) * 0.004);
        }
        if (!c.sounds) {
            // Stricter than the two level checks, which look at short slices only: a click
            // anywhere in the two seconds fails here.
            EXPECT_TRUE(SignalAnalysis::isSilent(out));
        }
    }
}

TEST_F(SubhowlTest, NoteOffMessageCarriesChannelAndAWholeOffset) {
    // A short buffer setting puts offsets such as 600 beyond one buffer, so a message builder that
    // clamped or wrapped to the setting would give another offset.
    SXSettings::setBufferLength(SXSettings::BufferLength::samples256);
    struct Case {
        // Channels count from 0 and go into the low four bits of the note-off status 0x80: channel
        // 9 gives 0x89 and channel 15 gives 0x8F. The velocity byte is 0 throughout.
        uint8_t note, channel;
        uint64_t offset;
        GeneratorBank::NoteMessage expected;
    } cases[] = {
        {36, 0, 0, {0x80, 36, 0, 0}},
        {36, 0, 600, {0x80, 36, 0, 600}},  // past a 256-sample buffer: kept whole, the unit places it later
        {40, 9, 88, {0x89, 40, 0, 88}},
        {127, 15, 4095, {0x8F, 127, 0, 4095}},
        {0, 0, 1ull << 32, {0x80, 0, 0, 0}},  // beyond a render call's reach: at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.note) << " ch" << int(c.channel) << " @" << c.offset);
        EXPECT_EQ(Subhowl::noteOffMessage(c.note, c.channel, c.offset), c.expected);
    }
}

TEST_F(SubhowlTest, StopEndsTheNoteAtItsFrameWhateverTheBufferSetting) {
    // The setting and the real call size disagree on purpose. In the first case, frame 600 is past
    // the 256-frame setting but inside the 4096-frame call; in the second, 700 is inside the
    // 1024-frame setting but falls 188 frames into the next 512-frame call.
    struct Case {
        SXSettings::BufferLength bufferLength;
        AVAudioFrameCount callFrames;
        uint64_t offset;
    } cases[] = {
        {SXSettings::BufferLength::samples256, 4096, 600},
        {SXSettings::BufferLength::samples1024, 512, 700},  // lands in the second call
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " in calls of " << c.callFrames);
        SXManager::resetForTesting();
        SXSettings::setBufferLength(c.bufferLength);
        TunedWaveBundle bundle({{"a NOTE 45.wav", 110}});
        Subhowl instrument;
        selectAtOnce(instrument, 0);
        // Played at the second call and stopped `offset` frames into that call.
        const std::size_t start = c.callFrames;
        auto out = render(instrument, start + 8192, c.callFrames, {}, [&](std::size_t call) {
            if (call != 1) return;
            instrument.core()->play(45, 127, 0, 0);
            // Both events are handed over before the call renders. The note starts at its first
            // frame and only the offset holds the stop back, so a stop that lost its offset would
            // cut the note at once and fail the level check below.
            instrument.stop(45, 0, c.offset);
        });
        // Leaves 64 frames free at either end: for an offset of 600 it covers frames 64 to 536
        // after the start, clear of the onset and the stop.
        EXPECT_GT(SignalAnalysis::rms(SignalAnalysis::slice(out, start + 64, c.offset - 128)), 0.05);
        // Allows 1024 frames for the release to fade. For an offset of 600 the silent stretch runs
        // from frame 1624 to 3672 after the start, inside the 8192 frames rendered.
        EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(out, start + c.offset + 1024, 2048), 1e-3));
    }
}

TEST_F(SubhowlTest, VibratoDepthScalesWithTheModWheel) {
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110}, {"b NOTE 40.wav", 82.4}, {"c NOTE 33.wav", 55}});
    Subhowl instrument;
    struct Case {
        double semitones;
        float amount;
        double depth;
    } cases[] = {{0.25, 1, 0.25}, {0.25, 0.5, 0.125}, {0.25, 0, 0}, {1, 0.5, 0.5}, {2, 1, 2}};
    // All cases run on one instrument, so each depth must replace the one before: an amount of 0
    // brings 0.125 back to 0. The depth is the product, such as 0.25 * 0.5 = 0.125, and it reaches
    // every sampler, not only a selected one.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.semitones << " x " << c.amount);
        instrument.setVibratoSemitones(c.semitones);
        instrument.setVibratoDepth(c.amount);
        for (const auto& sampler : instrument.core()->samplers()) EXPECT_DOUBLE_EQ(sampler->vibratoDepth(), c.depth);
    }
}

TEST_F(SubhowlTest, ReloadingASoundKeepsTheEnvelopeAndReenablesPlayback) {
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110}, {"b NOTE 45.wav", 220}});
    Subhowl instrument;
    const auto& samplers = instrument.core()->samplers();
    // These times are set after construction, so a reload must carry over what the sampler holds
    // at that moment, not what it was built with.
    for (const auto& sampler : samplers) {
        sampler->setAttackDuration(0.01);
        sampler->setReleaseDuration(0.3);
    }
    // The second file changes under the instrument; a reload takes the new one.
    TunedWaveBundle::write(bundle.folder() / "b NOTE 45.wav", 330, 1.0);
    // The name still says note 45 while the tone is now 330 Hz. Playing note 45 runs the file at
    // its recorded speed, so 330 is heard after a true reload and 220 if the old samples were
    // still in place.
    instrument.loadSound(1);
    EXPECT_TRUE(instrument.enablePlayback());
    EXPECT_EQ(samplers[1]->attackDuration(), 0.01);
    EXPECT_EQ(samplers[1]->releaseDuration(), 0.3);
    instrument.loadSound(7);  // no such sampler: nothing but the note-offs
    // An index past the two samplers has to leave playback enabled too; a path that turned it off
    // and then returned early would show here.
    EXPECT_TRUE(instrument.enablePlayback());

    instrument.selectSound(1);
    auto out = render(instrument, 16384, 512, [&] { instrument.core()->play(45, 127, 0, 0); });
    // Starts after the pitch sweep of 4410 frames and uses the rest of the output, since 8192 +
    // 8192 = 16384.
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(SignalAnalysis::slice(out, 8192, 8192), kInstrumentRate, 60, 500), 330, 1);
}

TEST_F(SubhowlTest, TheBuiltWaveformSoundsAtThePlayedPitchAndSilenceStaysSilent) {
    // Leaves only the bundles of the build tree registered, so index 0 is one of the built
    // waveforms.
    Bundle::unregisterAll();
    BuildTreeBundles::registerAssets();
    {
        // The inner scope destroys this instrument before the engine is reset and the second one
        // is built.
        Subhowl instrument;
        ASSERT_FALSE(instrument.core()->samplers().empty());
        instrument.selectSound(0);
        auto out = render(instrument, std::size_t(kInstrumentRate), 512);
        EXPECT_TRUE(SignalAnalysis::isSilent(out));  // nothing played, nothing heard
    }
    SXManager::resetForTesting();
    Subhowl instrument;
    instrument.selectSound(0);
    auto out = render(instrument, std::size_t(kInstrumentRate * 1.5), 512, [&] { instrument.core()->play(36, 100, 0, 0); });
    // Starts 0.8 seconds in, at frame 35280, long after the pitch sweep, so the frequency measured
    // is that of the held note.
    const auto held = SignalAnalysis::slice(out, std::size_t(kInstrumentRate * 0.8), 1 << 15);
    EXPECT_GT(SignalAnalysis::rms(held), 0.01);
    EXPECT_LE(SignalAnalysis::peak(out), 4.0);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(held, kInstrumentRate, noteFrequency(36) * 0.75, noteFrequency(36) * 1.4),
                noteFrequency(36), noteFrequency(36) * 0.004);
}

TEST_F(SubhowlTest, FattenIsBuiltDryWithASpreadInReserve) {
    OfflineChainRig rig;
    auto fatten = Fatten::make();
    // Seen from outside the effect is a single node: what connects to it reaches the input mixer,
    // and what it feeds is fed by the balance mixer.
    EXPECT_EQ(fatten->avAudioNode(), fatten->dryWetMix()->avAudioNode());
    EXPECT_EQ(fatten->inputNode(), fatten->inputMixer()->avAudioNode());
    // The spread is ready but unheard. The delay passes only its echo, 0.04 seconds late, and echo
    // and source are panned to opposite ends, while balance 0 lets through just the dry input.
    struct Value {
        const char* name;
        double actual, expected;
    } values[] = {
        {"delay time", fatten->delay()->time(), 0.04},
        {"delay feedback", fatten->delay()->feedback(), 0.5},
        {"delay cutoff", fatten->delay()->lowPassCutoff(), 15000},
        {"delay mix", fatten->delay()->dryWetMix(), 1},
        {"echo pan", fatten->pannedDelay()->pan(), 1},
        {"source pan", fatten->pannedSource()->pan(), -1},
        {"balance", fatten->dryWetMix()->balance(), 0},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        EXPECT_DOUBLE_EQ(v.actual, v.expected);
    }
    // The input splits three ways: to the delay, to the source panner and straight to the dry
    // side. The two panned signals meet in the wet mixer, which is the second input of the
    // balance.
    struct Link {
        const char* name;
        std::shared_ptr<SXOutput> from;
        std::shared_ptr<SXInput> to;
    } links[] = {
        {"input to delay", fatten->inputMixer(), fatten->delay()},
        {"input to source panner", fatten->inputMixer(), fatten->pannedSource()},
        {"input to dry", fatten->inputMixer(), fatten->dryWetMix()->input1Attenuator()},
        {"delay to panner", fatten->delay(), fatten->pannedDelay()},
        {"echo to wet", fatten->pannedDelay(), fatten->wet()},
        {"source to wet", fatten->pannedSource(), fatten->wet()},
        {"wet to its input", fatten->wet(), fatten->dryWetMix()->input2Attentuator()},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        EXPECT_TRUE(feeds(link.from, link.to));
    }

    // At balance 0 the input passes unchanged on both sides.
    rig.source(0.5f, 200) >> fatten;
    rig.play(fatten);
    auto channels = rig.renderChannels(8192);
    // The 4410 frames hold 20 whole cycles of 200 Hz. The echo comes 1764 frames late, exactly 8
    // cycles, so one that leaked through would add in phase, and the slice starts at 2048, after
    // its arrival.
    for (const auto& side : channels)
        EXPECT_NEAR(SignalAnalysis::toneAmplitude(SignalAnalysis::slice(side, 2048, 4410), 200, kInstrumentRate), 0.5, 0.005);
}
