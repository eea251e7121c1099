#include "SamplerTestSignals.h"
#include "SXCoreSampler.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>
#include <thread>
#include <vector>

using namespace SonorixCore;
using namespace SamplerTestSignals;

namespace {

constexpr double kCoreSamplerRate = 44100.0;

// A core at 44.1 kHz with one looping saw recorded at note 45 (110 Hz), mapped over the whole keyboard.
struct CoreFixture {
    SXCoreSampler core;
    std::vector<float> recording;

    explicit CoreFixture(std::vector<float> values = saw(110.0, kCoreSamplerRate, 88200)) : recording(std::move(values)) {
        core.init(kCoreSamplerRate);
        SXSampleDescriptor d = descriptor(45, 110.0f);
        d.isLooping = true;
        d.loopStartPoint = 0.25f;
        d.loopEndPoint = 0.75f;
        load(core, d, recording);
        core.buildSimpleKeyMap();
    }
    const SamplerVoice& voice(int i = 0) const { return core.voice(i); }
    int soundingVoices() const {
        int n = 0;
        for (int i = 0; i < SXCoreSampler::kMaxPolyphony; ++i) n += core.voice(i).noteNumber >= 0;
        return n;
    }
    void chunks(int count) { render(core, 16 * count); }
};

} // namespace

TEST(SXCoreSampler, NoteFrequencyFollowsKeyATuningAndAdjustment) {
    struct Case { unsigned keyA; double adjustment; float want; };
    const Case cases[] = {{440, 0.0, 261.626f}, {432, 0.0, 256.869f}, {440, 12.0, 523.251f}, {440, -0.5, 254.178f}};
    for (const Case& c : cases) {
        CoreFixture f;
        f.core.setKeyATuning(c.keyA);
        f.core.playNote(60, 100, c.adjustment);
        EXPECT_NEAR(f.voice().noteFrequency, c.want, 0.002) << c.keyA << " " << c.adjustment;
        EXPECT_FLOAT_EQ(f.voice().noteVolume, 100.0f / 127.0f);
    }
}

TEST(SXCoreSampler, PolyphonicAllocation) {
    CoreFixture f;
    f.core.playNote(60, 100);
    f.core.playNote(62, 100);
    EXPECT_EQ(f.voice(0).noteNumber, 60);
    EXPECT_EQ(f.voice(1).noteNumber, 62);
    f.chunks(2);
    // The same note again restarts its own voice (with a damping) instead of taking a second one.
    f.core.playNote(60, 50);
    EXPECT_EQ(f.soundingVoices(), 2);
    EXPECT_EQ(f.voice(0).ampEnvelope.currentSegmentIndex(), AHDSHREnvelope::kDamping);
    EXPECT_FLOAT_EQ(f.voice(0).noteVolume, 50.0f / 127.0f);
    // A freed voice is the first one taken again.
    f.core.stopNote(60, true);
    f.core.playNote(64, 100);
    EXPECT_EQ(f.voice(0).noteNumber, 64);
    // With every voice busy a new note is dropped.
    for (unsigned n = 0; n < 62; ++n) f.core.playNote(n, 100);
    EXPECT_EQ(f.soundingVoices(), 64);
    f.core.playNote(127, 100);
    for (int i = 0; i < 64; ++i) EXPECT_NE(f.voice(i).noteNumber, 127);
    // Notes beyond the keyboard are refused.
    f.core.stopNote(64, true);
    f.core.playNote(200, 100);
    EXPECT_EQ(f.voice(0).noteNumber, -1);
}

TEST(SXCoreSampler, NotesNeedRecordingsAndAValidKeyMap) {
    SXCoreSampler empty;
    empty.init(kCoreSamplerRate);
    empty.playNote(60, 100);
    EXPECT_EQ(empty.voice(0).noteNumber, -1);

    CoreFixture f;
    f.core.unloadAllSamples();
    f.core.playNote(60, 100);
    EXPECT_EQ(f.voice(0).noteNumber, -1);
}

TEST(SXCoreSampler, MonophonicRestartsAndReturnsToTheLowestHeldKey) {
    CoreFixture f;
    f.core.setMonophonic(true);
    f.core.playNote(60, 127);
    f.chunks(4);
    f.core.playNote(64, 127);
    EXPECT_EQ(f.voice(0).noteNumber, 64);
    EXPECT_EQ(f.voice(0).ampEnvelope.currentSegmentIndex(), AHDSHREnvelope::kDamping);
    f.core.playNote(67, 127);
    f.chunks(40);
    EXPECT_EQ(f.soundingVoices(), 1);
    // Letting go of the sounding key goes back to the lowest held one (60, not 64), at velocity 100.
    f.core.stopNote(67, false);
    EXPECT_EQ(f.voice(0).noteNumber, 60);
    EXPECT_FLOAT_EQ(f.voice(0).noteFrequency, f.core.noteFrequencyTableValue(60));
    EXPECT_FLOAT_EQ(f.voice(0).noteVolume, 100.0f / 127.0f);
    // Letting go of a key that is not sounding changes nothing.
    f.core.stopNote(64, false);
    EXPECT_EQ(f.voice(0).noteNumber, 60);
    EXPECT_NE(f.voice(0).ampEnvelope.currentSegmentIndex(), AHDSHREnvelope::kReleaseHold);
}

TEST(SXCoreSampler, LegatoGlidesWithoutRestartingTheEnvelopes) {
    CoreFixture f;
    f.core.setMonophonic(true);
    f.core.setLegato(true);
    f.core.setGlideRate(0.5f);   // half a second per octave
    f.core.playNote(57, 127);    // 220 Hz
    f.chunks(4);
    const int segment = f.voice(0).ampEnvelope.currentSegmentIndex();
    f.core.playNote(69, 127);    // 440 Hz, an octave up
    EXPECT_EQ(f.voice(0).noteNumber, 69);
    EXPECT_EQ(f.voice(0).ampEnvelope.currentSegmentIndex(), segment);
    EXPECT_NEAR(f.voice(0).glideSemitones, -12.0f, 1e-4);
    int chunks = 0;
    while (f.voice(0).glideSemitones != 0.0f && chunks < 10000) {
        f.chunks(1);
        ++chunks;
    }
    EXPECT_NEAR(chunks * 16 / kCoreSamplerRate, 0.5, 0.001);
    // Back to the held key with a glide, then a release when that one goes too.
    f.core.stopNote(69, false);
    EXPECT_EQ(f.voice(0).noteNumber, 57);
    EXPECT_NEAR(f.voice(0).glideSemitones, 12.0f, 1e-3);
    f.core.setADSRReleaseDurationSeconds(0.1f);
    f.core.stopNote(57, false);
    EXPECT_EQ(f.voice(0).ampEnvelope.currentSegmentIndex(), AHDSHREnvelope::kRelease);

    // Glide off: legato changes pitch at once.
    f.core.setGlideOn(false);
    f.chunks(2);
    f.core.playNote(57, 127);
    f.core.playNote(69, 127);
    EXPECT_EQ(f.voice(0).glideSemitones, 0.0f);
}

TEST(SXCoreSampler, LegatoInOSCModeRestartsTheEnvelopes) {
    CoreFixture f;
    f.core.setMonophonic(true);
    f.core.setLegato(true);
    f.core.setOSCMode(true);
    f.core.playNote(57, 127);
    f.chunks(4);
    f.core.playNote(60, 127);
    EXPECT_EQ(f.voice(0).noteNumber, 60);
    EXPECT_EQ(f.voice(0).ampEnvelope.currentSegmentIndex(), AHDSHREnvelope::kDamping);
}

TEST(SXCoreSampler, ImmediateStopLeavesTheKeyDown) {
    CoreFixture f;
    f.core.setMonophonic(true);
    f.core.setLegato(true);
    f.core.playNote(60, 127);
    f.core.stopNote(60, true);
    EXPECT_EQ(f.voice(0).noteNumber, -1);
    f.core.playNote(64, 127);
    // 60 still counts as held, so letting go of 64 returns to it instead of releasing.
    f.core.stopNote(64, false);
    EXPECT_EQ(f.voice(0).noteNumber, 60);
}

TEST(SXCoreSampler, MonoLegatoHoldsItsNoteAfterTheRecordingEnds) {
    CoreFixture f(saw(110.0, kCoreSamplerRate, 1000));   // not looping: ends after 1000 frames at the root
    f.core.unloadAllSamples();
    load(f.core, descriptor(45, 110.0f), f.recording);
    f.core.buildSimpleKeyMap();
    f.core.setADSRReleaseDurationSeconds(0.1f);
    f.core.setMonophonic(true);
    f.core.setLegato(true);
    f.core.playNote(45, 127);
    const Stereo out = render(f.core, 4410);
    EXPECT_EQ(f.voice(0).noteNumber, 45);
    EXPECT_EQ(peak(out.left, 1008), 0.0f);
    f.core.stopNote(45, false);
    f.chunks(300);   // the 0.1 s release runs out silently, then the voice is freed
    EXPECT_EQ(f.voice(0).noteNumber, -1);

    f.core.setLegato(false);   // without legato the end of the recording frees the voice
    f.core.playNote(45, 127);
    render(f.core, 1100);
    EXPECT_EQ(f.voice(0).noteNumber, -1);
}

TEST(SXCoreSampler, SustainPedal) {
    CoreFixture f;
    f.core.playNote(60, 100);
    f.core.playNote(62, 100);
    f.core.sustainPedal(true);
    f.core.stopNote(60, false);   // held by the pedal
    EXPECT_EQ(f.voice(0).ampEnvelope.currentSegmentIndex(), AHDSHREnvelope::kSustain);
    f.core.sustainPedal(false);   // 60 releases; 62, still held, keeps sounding
    EXPECT_EQ(f.voice(0).ampEnvelope.currentSegmentIndex(), AHDSHREnvelope::kIdle);   // no release time: idle
    f.chunks(1);
    EXPECT_EQ(f.voice(0).noteNumber, -1);
    EXPECT_EQ(f.voice(1).noteNumber, 62);
    EXPECT_EQ(f.voice(1).ampEnvelope.currentSegmentIndex(), AHDSHREnvelope::kSustain);
}

TEST(SXCoreSampler, StopAllVoicesSilencesAndIgnoresNotesUntilRestarted) {
    CoreFixture f;
    f.core.playNote(60, 100);
    f.core.playNote(64, 100);
    f.chunks(2);
    f.core.stopAllVoices();
    const Stereo out = render(f.core, 64);
    EXPECT_EQ(peak(out.left), 0.0f);
    EXPECT_EQ(f.soundingVoices(), 0);
    f.core.playNote(67, 100);
    EXPECT_EQ(f.soundingVoices(), 0);
    f.core.restartVoices();
    f.core.playNote(67, 100);
    EXPECT_EQ(f.soundingVoices(), 1);
}

TEST(SXCoreSampler, EndAllNotesForgetsTheHeldKeysAndThePedalAndLetsLaterNotesPlay) {
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate);
        CoreFixture f;
        f.core.setMonophonic(true);
        f.core.setADSRReleaseDurationSeconds(0.5f);
        f.core.sustainPedal(true);
        f.core.playNote(60, 127);
        f.core.playNote(64, 127);
        f.chunks(4);
        f.core.endAllNotes(immediate);
        if (immediate) {
            EXPECT_EQ(f.voice(0).noteNumber, -1);
        } else {
            EXPECT_EQ(f.voice(0).noteNumber, 64);
            EXPECT_TRUE(f.voice(0).isReleasing());
        }
        // A note after it plays; letting it go releases it rather than going back to 60, and the pedal is up.
        f.core.playNote(67, 127);
        EXPECT_EQ(f.voice(0).noteNumber, 67);
        f.core.stopNote(67, false);
        EXPECT_EQ(f.voice(0).noteNumber, 67);
        EXPECT_TRUE(f.voice(0).isReleasing());
    }
}

// MARK: rendered sound

TEST(SXCoreSamplerSound, AnUnheardSamplerFollowsItsNotesAsOneHeardAllAlong) {
    // The same notes into a core heard all along and one whose master volume is 0 but for two stretches (as a
    // sound switched to mid-note, away, and back): its voices keep exactly the heard ones' place throughout,
    // and whenever it is heard its output is the heard core's, bit for bit. A filter fed the zeros of an unheard
    // voice holds no history, so with the filter on only the places are compared.
    struct Case {
        const char* name;
        std::function<void(SXCoreSampler&)> set;
        bool filtered = false;
    };
    const Case cases[] = {
        {"plain, pitch offset -0", [](SXCoreSampler& c) { c.setPitchOffset(-0.0f); }},
        {"vibratos", [](SXCoreSampler& c) {
             c.setVibratoDepth(0.4f), c.setVibratoFrequency(6.3f);
             c.setVoiceVibratoDepth(0.3f), c.setVoiceVibratoFrequency(4.1f), c.setRestartVoiceLFO(true);
         }},
        {"bend and glide", [](SXCoreSampler& c) {
             c.setPitchOffset(-1.3f), c.setMonophonic(true), c.setLegato(true), c.setGlideRate(0.3f);
         }},
        {"pitch envelope and slow envelopes", [](SXCoreSampler& c) {
             c.setPitchEnvelopeSemitones(7.0f), c.setPitchAttackDurationSeconds(0.05f);
             c.setPitchDecayDurationSeconds(0.2f), c.setPitchSustainFraction(0.3f);
             c.setADSRAttackDurationSeconds(0.08f), c.setADSRDecayDurationSeconds(0.3f);
             c.setADSRSustainFraction(0.6f), c.setADSRReleaseDurationSeconds(0.5f);
         }},
        {"two-pole filter", [](SXCoreSampler& c) {
             c.setFilterEnabled(true), c.setCutoffMultiple(1.5f), c.setResonance(2.0f);
             c.setFilterAttackDurationSeconds(0.1f), c.setFilterDecayDurationSeconds(0.2f);
         }, true},
        {"four-pole filter, vintage envelope", [](SXCoreSampler& c) {
             c.setFilterEnabled(true), c.setFourPoleFilter(true), c.setVintageFilterEnvelope(true);
             c.setUserCutoff(800), c.setFilterDecayDurationSeconds(0.3f);
         }, true},
    };
    const auto places = [](const SXCoreSampler& core) {
        std::vector<std::tuple<int, uint64_t, uint64_t, uint32_t, int, int, uint32_t, uint32_t, uint32_t>> list;
        for (int i = 0; i < SXCoreSampler::kMaxPolyphony; ++i) {
            const SamplerVoice& v = core.voice(i);
            if (v.noteNumber < 0) continue;
            list.emplace_back(v.noteNumber, std::bit_cast<uint64_t>(v.playhead.index),
                              std::bit_cast<uint64_t>(v.playhead.pitchMultiplier),
                              std::bit_cast<uint32_t>(v.envelopeGain), v.rampFramesLeft,
                              v.ampEnvelope.currentSegmentIndex(), std::bit_cast<uint32_t>(v.glideSemitones),
                              std::bit_cast<uint32_t>(v.vibratoSemitones),
                              std::bit_cast<uint32_t>(v.pitchEnvelopeSemitones));
        }
        return list;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFixture heard, switched;
        for (CoreFixture* f : {&heard, &switched}) c.set(f->core);
        bool audible = false;
        for (int chunk = 0; chunk < 6000; ++chunk) {
            SCOPED_TRACE(chunk);
            // Notes, a legato step, releases and the switches; the high note wraps round its loop many times.
            for (CoreFixture* f : {&heard, &switched}) {
                if (chunk == 0) f->core.playNote(57, 100);
                if (chunk == 700) f->core.playNote(81, 90);
                if (chunk == 2500) f->core.stopNote(57, false);
                if (chunk == 5000) f->core.stopNote(81, false);
            }
            if (chunk == 300 || chunk == 1500 || chunk == 3000) audible = true;
            if (chunk == 900 || chunk == 2000) audible = false;
            switched.core.setMasterVolume(audible ? 1.0f : 0.0f);
            const Stereo want = render(heard.core, 16);
            const Stereo got = render(switched.core, 16);
            ASSERT_EQ(places(switched.core), places(heard.core));
            if (audible && !c.filtered) {
                ASSERT_EQ(0, std::memcmp(got.left.data(), want.left.data(), sizeof(float) * 16));
                ASSERT_EQ(0, std::memcmp(got.right.data(), want.right.data(), sizeof(float) * 16));
            }
        }
    }
}

TEST(SXCoreSamplerSound, ARunOfChunksInOneCallSoundsAsOneCallPerChunk) {
    // renderChunks lets each voice take its chunks in turn; every frame must still get the same voices' values
    // added in the same order, and every voice and the vibrato end where chunk by chunk leaves them. Runs of odd
    // lengths and longer than the vibrato is stepped ahead for; notes start, are released, run out and are
    // stopped between runs.
    struct Case {
        const char* name;
        std::function<void(SXCoreSampler&)> set;
        bool heard = true;
    };
    const Case cases[] = {
        {"plain", [](SXCoreSampler&) {}},
        {"vibratos and bend", [](SXCoreSampler& c) {
             c.setVibratoDepth(0.4f), c.setVibratoFrequency(6.3f), c.setPitchOffset(0.7f);
             c.setVoiceVibratoDepth(0.3f), c.setVoiceVibratoFrequency(4.1f);
         }},
        {"mono legato with glide", [](SXCoreSampler& c) {
             c.setMonophonic(true), c.setLegato(true), c.setGlideRate(0.3f);
         }},
        {"filter, short release, unheard", [](SXCoreSampler& c) {
             c.setFilterEnabled(true), c.setCutoffMultiple(1.5f), c.setResonance(2.0f);
             c.setADSRReleaseDurationSeconds(0.01f), c.setMasterVolume(0.0f);
         }, false},
    };
    const unsigned runs[] = {64, 37, 1, 600, 16, 512, 5, 1100, 64, 300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A recording that ends (no loop) in about half a second, so that voices run out within runs.
        CoreFixture perChunk(saw(110.0, kCoreSamplerRate, 20000)), inRuns(saw(110.0, kCoreSamplerRate, 20000));
        for (CoreFixture* f : {&perChunk, &inRuns}) c.set(f->core);
        float loudest = 0.0f;
        for (int round = 0; round < 6; ++round) {
            for (unsigned frames : runs) {
                SCOPED_TRACE(testing::Message() << "round " << round << ", run of " << frames);
                for (CoreFixture* f : {&perChunk, &inRuns}) {
                    if (frames == 37) f->core.playNote(unsigned(50 + 3 * round), 100);
                    if (frames == 1) f->core.playNote(unsigned(57 + round), 80);
                    if (frames == 512) f->core.stopNote(unsigned(50 + 3 * round), false);
                    if (frames == 5 && round == 4) f->core.stopAllVoices();
                    if (frames == 5 && round == 5) f->core.restartVoices();
                }
                const Stereo want = render(perChunk.core, int(frames));
                loudest = std::max(loudest, peak(want.left));
                Stereo got{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
                {
                    const SXCoreSampler::RenderSideScope scope(inRuns.core);
                    inRuns.core.renderChunks(scope, frames, got.left.data(), got.right.data());
                }
                ASSERT_EQ(0, std::memcmp(got.left.data(), want.left.data(), sizeof(float) * frames));
                ASSERT_EQ(0, std::memcmp(got.right.data(), want.right.data(), sizeof(float) * frames));
                for (int i = 0; i < SXCoreSampler::kMaxPolyphony; ++i) {
                    const SamplerVoice& a = perChunk.voice(i);
                    const SamplerVoice& b = inRuns.voice(i);
                    ASSERT_EQ(a.noteNumber, b.noteNumber) << i;
                    ASSERT_EQ(std::bit_cast<uint64_t>(a.playhead.index), std::bit_cast<uint64_t>(b.playhead.index));
                    ASSERT_EQ(std::bit_cast<uint32_t>(a.envelopeGain), std::bit_cast<uint32_t>(b.envelopeGain));
                    ASSERT_EQ(std::bit_cast<uint32_t>(a.vibratoLFO.currentPhase()),
                              std::bit_cast<uint32_t>(b.vibratoLFO.currentPhase()));
                }
                ASSERT_EQ(perChunk.core.hasSoundingVoice(), inRuns.core.hasSoundingVoice());
            }
        }
        EXPECT_EQ(loudest > 0.05f, c.heard);
    }
}

TEST(SXCoreSamplerSound, FundamentalOfPlayedNotes) {
    const int notes[] = {33, 40, 45, 52, 57, 64, 69};
    for (int note : notes) {
        CoreFixture f;
        f.core.playNote(unsigned(note), 127);
        const Stereo out = render(f.core, 44100 + 32768);
        const double want = 440.0 * std::exp2((note - 69) / 12.0);
        const double got = dominantFrequency(out.left, kCoreSamplerRate, 44100, 32768);
        EXPECT_NEAR(cents(got, want), 0.0, 3.0) << "note " << note << ": " << got << " Hz";
        EXPECT_EQ(out.left, out.right);
    }
}

TEST(SXCoreSamplerSound, AttackReleaseAndSilence) {
    CoreFixture f(sine(110.0, kCoreSamplerRate, 88200));
    f.core.setADSRAttackDurationSeconds(0.1f);
    f.core.setADSRReleaseDurationSeconds(0.2f);
    f.core.playNote(45, 127);
    const Stereo held = render(f.core, 22050);
    const float full = peak(held.left, 11025, 22050);
    ASSERT_NEAR(full, 0.5f, 0.01f);
    // The level crosses 90 % of full near the end of the 0.1 s attack, not before 60 ms.
    const long ninety = firstAbove(held.left, 0.9f * full);
    EXPECT_GT(ninety, long(0.06 * kCoreSamplerRate));
    EXPECT_LT(ninety, long(0.11 * kCoreSamplerRate));

    f.core.stopNote(45, false);
    const Stereo released = render(f.core, 22050);
    EXPECT_GT(peak(released.left, 0, 441), 0.5f * full);                   // still sounding at first
    EXPECT_LT(peak(released.left, 4410, 4851), 0.5f * full);                // falling after 0.1 s
    EXPECT_GT(peak(released.left, 4410, 4851), 0.0f);
    const std::size_t end = std::size_t(0.2 * kCoreSamplerRate) + 32;
    EXPECT_EQ(peak(released.left, end), 0.0f);                              // silent after 0.2 s
    EXPECT_EQ(f.soundingVoices(), 0);
}

TEST(SXCoreSamplerSound, SixtyFourNotesWithoutAGlitch) {
    CoreFixture f(sine(110.0, kCoreSamplerRate, 88200));
    f.core.setMasterVolume(1.0f / 64.0f);
    f.core.setADSRAttackDurationSeconds(0.01f);
    f.core.setADSRReleaseDurationSeconds(0.05f);
    double slopeBound = 0.0;
    for (unsigned n = 0; n < 64; ++n) {
        f.core.playNote(30 + n, 127);
        slopeBound += 0.5 / 64.0 * 2.0 * M_PI * 440.0 * std::exp2((double(30 + n) - 69.0) / 12.0) / kCoreSamplerRate;
    }
    EXPECT_EQ(f.soundingVoices(), 64);
    Stereo out = render(f.core, 44100);
    for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
    // No frame jumps further than every sine's steepest slope together allows.
    EXPECT_LE(largestStep(out.left), slopeBound * 1.01);
    EXPECT_GT(rms(out.left, 22050), 0.01);
    for (unsigned n = 0; n < 64; ++n) f.core.stopNote(30 + n, false);
    out = render(f.core, 4410);
    EXPECT_LE(largestStep(out.left), slopeBound * 1.01);
    EXPECT_EQ(peak(out.left, 2500), 0.0f);
    EXPECT_EQ(f.soundingVoices(), 0);
}

TEST(SXCoreSamplerSound, LoadingWhileAnotherThreadRendersNeverOverlaps) {
    // A render thread keeps playing while another thread swaps the recordings over and over.
    CoreFixture f;
    std::atomic<bool> running{true};
    std::thread renderer([&] {
        std::vector<float> l(16), r(16);
        float* buffers[2] = {l.data(), r.data()};
        unsigned note = 30;
        while (running) {
            f.core.playNote(note, 100);
            f.core.render(2, 16, buffers);
            f.core.stopNote(note, true);
            note = note == 90 ? 30 : note + 1;
        }
    });
    for (int i = 0; i < 200; ++i) {
        f.core.unloadAllSamples();
        SXSampleDescriptor d = descriptor(45, 110.0f);
        load(f.core, d, f.recording);
        f.core.buildSimpleKeyMap();
    }
    running = false;
    renderer.join();
    EXPECT_EQ(f.core.loadedSampleCount(), 1);
}

// A sample-data change waits for a render-side call in progress on another thread, whether the call counted
// itself in (outside any cycle, or in a cycle of another hold than the core's) or stands under a cycle of the
// core's render cycle hold, whose end the change then waits for. Replacing the hold waits out the old one's cycle
// the same way, and a change that starts meanwhile waits with it.
TEST(SXCoreSamplerSound, SampleDataChangesWaitForARenderSideCallOnAnotherThreadWhateverHoldsIt) {
    enum class Where { outsideAnyCycle, inTheCoresCycle, inAnotherCycle };
    struct Case {
        const char* name;
        Where where;
        std::vector<std::function<void(CoreFixture&, const AURenderCycleHold& replacement)>> changes;
    };
    auto loadAnother = [](CoreFixture& f, const AURenderCycleHold&) {
        load(f.core, descriptor(57, 220.0f), f.recording);
    };
    auto rebuildKeyMap = [](CoreFixture& f, const AURenderCycleHold&) { f.core.buildKeyMap(); };
    auto unloadAll = [](CoreFixture& f, const AURenderCycleHold&) { f.core.unloadAllSamples(); };
    auto replaceHold = [](CoreFixture& f, const AURenderCycleHold& replacement) {
        f.core.setRenderCycleHold(&replacement);
    };
    const Case cases[] = {
        {"load, render counted outside any cycle", Where::outsideAnyCycle, {loadAnother}},
        {"load, render counted in another hold's cycle", Where::inAnotherCycle, {loadAnother}},
        {"load, render in the core's cycle", Where::inTheCoresCycle, {loadAnother}},
        {"key map, render in the core's cycle", Where::inTheCoresCycle, {rebuildKeyMap}},
        {"unload, render in the core's cycle", Where::inTheCoresCycle, {unloadAll}},
        {"hold replaced, render in the old one's cycle", Where::inTheCoresCycle, {replaceHold}},
        {"hold replaced while a load starts", Where::inTheCoresCycle, {replaceHold, loadAnother}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        AURenderCycleHold hold, another, replacement;
        f.core.setRenderCycleHold(&hold);
        f.core.playNote(45, 127);
        std::atomic<bool> entered{false}, released{false}, rendered{false};
        float peakRendered = 0.0f;
        std::thread renderer([&] {
            std::optional<AURenderCycleHold::Cycle> cycle;
            if (c.where == Where::inTheCoresCycle) cycle.emplace(hold);
            if (c.where == Where::inAnotherCycle) cycle.emplace(another);
            {
                const SXCoreSampler::RenderSideScope scope(f.core);
                entered = bool(scope);
                if (!spinUntil([&] { return released.load(); })) ADD_FAILURE() << "the renderer was never let go";
                std::vector<float> left(64), right(64);
                if (scope) f.core.renderChunks(scope, 64, left.data(), right.data());
                peakRendered = peak(left);
                rendered = true;  // inside the scope (and the cycle) that the changes wait for
            }
        });
        if (!spinUntil([&] { return entered.load(); })) ADD_FAILURE() << "the renderer never entered its scope";
        std::atomic<int> changed{0}, changedAfterRender{0};
        std::vector<std::thread> changers;
        for (const auto& change : c.changes)
            changers.emplace_back([&, change] {
                change(f, replacement);
                changedAfterRender += rendered.load();
                ++changed;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(changed.load(), 0);
        released = true;
        for (auto& changer : changers) changer.join();
        renderer.join();
        EXPECT_EQ(changedAfterRender.load(), int(c.changes.size()));
        EXPECT_GT(peakRendered, 0.1f) << "the render found the recording whole";
    }
}

// Renders race sample-data changes, counted or under a cycle of the core's hold, and with the hold replaced back
// and forth meanwhile (so that calls go from one path to the other). Every recording loaded is a constant, of
// one sign or the other in turn: a chunk that mixes the two signs has read a recording while it changed.
// (Run under ThreadSanitizer, which also sees any unordered access.)
TEST(SXCoreSamplerSound, RendersUnderACycleHoldRaceSampleDataChangesOnAnotherThreadWithoutTornReads) {
    enum class Where { outsideAnyCycle, inTheCoresCycle, inTheCoresCycleWhileTheHoldChanges };
    for (Where where : {Where::outsideAnyCycle, Where::inTheCoresCycle, Where::inTheCoresCycleWhileTheHoldChanges}) {
        SCOPED_TRACE(int(where));
        std::vector<float> positive(4410, 0.25f), negative(4410, -0.25f);
        SXCoreSampler core;
        core.init(kCoreSamplerRate);
        AURenderCycleHold hold, other;
        core.setRenderCycleHold(&hold);
        load(core, descriptor(45, 110.0f), positive);
        core.buildSimpleKeyMap();
        std::atomic<bool> changing{true};
        std::atomic<int> tornChunks{0};
        int chunksAfterChanges = 0, heardAfterChanges = 0;
        std::thread renderer([&] {
            std::vector<float> l(16), r(16);
            unsigned note = 30;
            // On for a few chunks after the last change: the recording it left must sound in each.
            while (chunksAfterChanges < 10) {
                const bool afterChanges = !changing;
                std::optional<AURenderCycleHold::Cycle> cycle;
                if (where != Where::outsideAnyCycle) cycle.emplace(hold);
                std::fill(l.begin(), l.end(), 0.0f);
                float* buffers[2] = {l.data(), r.data()};
                core.playNote(note, 127);
                core.render(2, 16, buffers);
                core.stopNote(note, true);
                const bool anyPositive = std::any_of(l.begin(), l.end(), [](float v) { return v > 0.0f; });
                const bool anyNegative = std::any_of(l.begin(), l.end(), [](float v) { return v < 0.0f; });
                tornChunks += anyPositive && anyNegative;
                chunksAfterChanges += afterChanges;
                heardAfterChanges += afterChanges && (anyPositive || anyNegative);
                note = note == 90 ? 30 : note + 1;
            }
        });
        for (int i = 0; i < 200; ++i) {
            if (where == Where::inTheCoresCycleWhileTheHoldChanges) core.setRenderCycleHold(i % 2 ? &hold : &other);
            core.unloadAllSamples();
            load(core, descriptor(45, 110.0f), i % 2 ? positive : negative);
            if (i % 3) core.buildKeyMap();
            else core.buildSimpleKeyMap();
        }
        changing = false;
        renderer.join();
        EXPECT_EQ(tornChunks.load(), 0);
        EXPECT_EQ(heardAfterChanges, chunksAfterChanges);
        EXPECT_EQ(core.loadedSampleCount(), 1);
    }
}
