#include "SamplerVoice.h"
#include "EqualSteps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

using namespace SonorixCore;

namespace {

// A voice with its own envelope parameters at 44.1 kHz, instant envelopes and sustain 1.
struct VoiceRig {
    AHDSHREnvelopeParameters amp;
    ADSREnvelopeParameters filter, pitch;
    float glideRate = 0.0f;
    SamplerVoice voice{&amp, &filter, &pitch, &glideRate};
    std::vector<float> left = std::vector<float>(16), right = std::vector<float>(16);
    float cutoffMultiple = -1.0f, vintage = 0.0f, userCutoff = 22050.0f;

    VoiceRig() {
        amp.sampleRate = filter.sampleRate = pitch.sampleRate = 44100.0f / 16.0f;
        voice.init(44100.0);
    }
    // One chunk with the master volume (1 unless asked) and no modulation; returns whether the recording ended.
    bool chunk(int n = 16, float masterVolume = 1) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        if (voice.prepToGetSamples(n, masterVolume, 0, cutoffMultiple, 1, 20, 0, 1, 0, 0, 5, vintage, 0, userCutoff))
            return true;
        return voice.getSamples(n, left.data(), right.data(), false);
    }
};

// A mono recording of rising integers, so that a sample's value tells where the playhead read it.
SampleBuffer& ramp(SampleBuffer& b, int frames, float noteFrequency = 261.626f) {
    b.init(44100.0f, 1, frames);
    for (int i = 0; i < frames; ++i) b.samples[i] = float(i);
    b.noteFrequency = noteFrequency;
    return b;
}

} // namespace

TEST(SamplerVoice, PlaysAnOctaveUpAtTwoFramesPerFrame) {
    VoiceRig rig;
    SampleBuffer b;
    ramp(b, 1000);
    rig.voice.start(72, 44100.0f, 523.251f, 1.0f, &b, true, false);
    EXPECT_NEAR(rig.voice.playhead.increment, 2.0, 1e-5);
    rig.chunk();
    // Instant attack: the level reaches 1 over the first chunk's ramp, reading frames 0, 2, 4, …
    EXPECT_NEAR(rig.left[15], 30.0f, 0.01f);
    EXPECT_EQ(rig.left[15], rig.right[15]);
}

TEST(SamplerVoice, GlideStartsFromThePreviousNoteAndTakesItsTime) {
    struct Case { float rate, from, to, wantSemitones, wantSeconds; };
    const Case cases[] = {
        {1.0f, 220.0f, 440.0f, -12.0f, 1.0f},
        {0.5f, 440.0f, 220.0f, 12.0f, 0.5f},
        {1.0f, 440.0f, 440.0f * std::exp2(0.005f / 12.0f), 0.0f, 0.0f},   // closer than 0.01 semitone
        {0.0f, 220.0f, 440.0f, 0.0f, 0.0f},                                 // no glide rate
    };
    for (const Case& c : cases) {
        VoiceRig rig;
        rig.glideRate = c.rate;
        SampleBuffer b;
        ramp(b, 200000, 440.0f);
        rig.voice.start(57, 44100.0f, c.from, 1.0f, &b, true, false);
        rig.voice.stop();
        rig.voice.start(69, 44100.0f, c.to, 1.0f, &b, false, false);
        EXPECT_NEAR(rig.voice.glideSemitones, c.wantSemitones, 1e-4);
        int chunks = 0;
        while (rig.voice.glideSemitones != 0.0f && chunks < 100000) {
            rig.chunk();
            ++chunks;
        }
        EXPECT_NEAR(chunks * 16 / 44100.0, c.wantSeconds, 0.001) << c.rate << " " << c.from << "→" << c.to;
    }
}

TEST(SamplerVoice, TheEndPointFrameSoundsAndTheRestOfTheChunkIsSilent) {
    VoiceRig rig;
    SampleBuffer b;
    ramp(b, 100);
    b.endPoint = 20.0f;
    rig.voice.start(60, 44100.0f, 261.626f, 1.0f, &b, true, false);
    EXPECT_FALSE(rig.chunk());              // frames 0 to 15
    EXPECT_TRUE(rig.chunk());               // frames 16 to 20 sound, then the end
    EXPECT_NEAR(rig.left[4], 20.0f, 1e-3);  // the end point itself
    for (int i = 5; i < 16; ++i) EXPECT_EQ(rig.left[i], 0.0f) << i;
}

TEST(SamplerVoice, LoopsUntilReleaseThenRunsToTheEnd) {
    for (bool loopThroughRelease : {false, true}) {
        VoiceRig rig;
        rig.amp.releaseSamples = 1000.0f;
        rig.voice.ampEnvelope.updateParams();
        SampleBuffer b;
        ramp(b, 100);
        b.isLooping = true;
        b.loopStartPoint = 10.0f;
        b.loopEndPoint = 50.0f;
        rig.voice.start(60, 44100.0f, 261.626f, 1.0f, &b, true, false);
        float highest = 0.0f;
        for (int i = 0; i < 20; ++i) {
            ASSERT_FALSE(rig.chunk());
            for (float v : rig.left) highest = std::max(highest, v);
        }
        EXPECT_LE(highest, 50.0f);   // the loop end is read, never beyond it
        rig.voice.release(loopThroughRelease);
        bool ended = false;
        for (int i = 0; i < 20 && !ended; ++i) ended = rig.chunk();
        EXPECT_EQ(ended, !loopThroughRelease);
    }
}

TEST(SamplerVoice, AnUnheardVoiceKeepsItsPlaceBitForBitWithAHeardOne) {
    // A voice at master volume 0 only moves its playhead and level; heard again, it must be exactly where the
    // heard voice is. Positions and steps around what makes a playhead's additions come out alike frame after
    // frame: a step half a double spacing past the grid (600 lies in [512, 1024), spaced 2^-43), positions
    // crossing a power of two, starting at 0 or below 1, a step too small to move the position, none, a long
    // one, a loop and the end point inside a chunk; the level ramping through an attack and a release, short
    // ones and long ones whose increments cross many powers of two, up and down.
    struct Case {
        const char* name;
        double index, increment;
        bool looping;
        float attack = 5.0f, decay = 0.0f, sustain = 1.0f, release = 7.0f;
    };
    const Case cases[] = {
        {"half a spacing", 600.0, 1.0 + 0x1p-44, false},
        {"a spacing and a half", 600.0, 1.0 + 0x1p-43 + 0x1p-44, false},
        {"across 1024 and 2048", 1000.0, 1.37, false},
        {"from 0", 0.0, 0.7071, false},
        {"below 1", 0.25, 0.001, false},
        {"too small to move", 3000.0, 0x1p-45, false},
        {"standing", 20.0, 0.0, false},
        {"long steps", 100.0, 37.53, false},
        {"looping", 0.0, 1.9, true},
        {"to the end", 30000.0, 2.5, false},
        {"slow attack, decay and release", 100.0, 1.37, false, 90.0f, 60.0f, 0.3f, 150.0f},
        {"slow ramps while looping", 0.0, 1.9, true, 40.0f, 170.0f, 0.01f, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleBuffer b;
        ramp(b, 32768);
        b.isLooping = c.looping;
        b.loopStartPoint = 1000.3f;
        b.loopEndPoint = 1700.9f;
        b.endPoint = 32767.0f;
        VoiceRig heard, unheard;
        for (VoiceRig* rig : {&heard, &unheard}) {
            rig->amp.attackSamples = c.attack;
            rig->amp.decaySamples = c.decay;
            rig->amp.sustainFraction = c.sustain;
            rig->amp.releaseSamples = c.release;
            rig->voice.ampEnvelope.updateParams();
            rig->voice.start(60, 44100.0f, 261.626f, 1.0f, &b, true, false);
            rig->voice.playhead.index = c.index;
            rig->voice.playhead.increment = c.increment;
        }
        const auto place = [](const SamplerVoice& v) {
            return std::make_tuple(std::bit_cast<uint64_t>(v.playhead.index), std::bit_cast<uint32_t>(v.envelopeGain),
                                   v.rampFramesLeft);
        };
        for (int i = 0; i < 300; ++i) {
            SCOPED_TRACE(i);
            if (i == 200) {
                heard.voice.release(true);
                unheard.voice.release(true);
            }
            const int n = i % 3 == 2 ? 5 : 16;   // a short chunk now and then, as segments end between events
            const bool ended = heard.chunk(n);
            ASSERT_EQ(unheard.chunk(n, 0), ended);
            ASSERT_EQ(place(unheard.voice), place(heard.voice));
            if (ended) break;
        }
    }
}

TEST(SamplerVoice, RestartKeepsTheOldRecordingUntilTheDampingEnds) {
    VoiceRig rig;
    SampleBuffer oldOne, newOne;
    ramp(oldOne, 10000);
    ramp(newOne, 10000);
    for (int i = 0; i < 10000; ++i) newOne.samples[i] = -1.0f;
    newOne.startPoint = 5.0f;
    rig.voice.start(60, 44100.0f, 261.626f, 1.0f, &oldOne, true, false);
    for (int i = 0; i < 4; ++i) rig.chunk();
    rig.voice.restartNewNote(62, 44100.0f, 293.665f, 0.5f, &newOne, false, true, false);
    EXPECT_EQ(rig.voice.sampleBuffer, &oldOne);
    EXPECT_NEAR(rig.voice.playhead.increment, 293.665 / 261.626, 1e-5);   // the old recording at the new pitch
    int chunks = 0;
    while (rig.voice.sampleBuffer == &oldOne && chunks < 100) {
        rig.chunk();
        ++chunks;
        if (rig.voice.sampleBuffer == &oldOne) {
            EXPECT_GT(rig.left[0], 0.0f);
        }
    }
    EXPECT_NEAR(chunks, 27, 1);   // the damping: 10 ms of 16-frame steps at 44.1 kHz (rounding may add one)
    EXPECT_LT(rig.left[15], 0.0f);
    EXPECT_NEAR(rig.voice.playhead.index, 5.0 + 16 * 293.665 / 261.626, 1e-3);
}

TEST(SamplerVoice, FilterSettings) {
    // With the filter off (negative multiple, not vintage) the filter envelope rests.
    VoiceRig off;
    off.filter.attackSamples = 100.0f;
    off.voice.filterEnvelope.updateParams();
    SampleBuffer b;
    ramp(b, 10000);
    off.voice.start(60, 44100.0f, 261.626f, 1.0f, &b, true, false);
    for (int i = 0; i < 10; ++i) off.chunk();
    EXPECT_FALSE(off.voice.isFilterActive);
    EXPECT_EQ(off.voice.filterEnvelope.currentSegmentIndex(), ADSREnvelope::kAttack);
    off.cutoffMultiple = 1.0f;
    for (int i = 0; i < 110; ++i) off.chunk();
    EXPECT_TRUE(off.voice.isFilterActive);
    EXPECT_EQ(off.voice.filterEnvelope.currentSegmentIndex(), ADSREnvelope::kSustain);

    // Vintage with a user cutoff of 22050 stays at 22050 whatever the envelope does.
    VoiceRig vintage;
    vintage.vintage = 1.0f;
    vintage.cutoffMultiple = 4.0f;
    vintage.voice.start(60, 44100.0f, 261.626f, 1.0f, &b, true, false);
    for (int i = 0; i < 5; ++i) {
        vintage.chunk();
        EXPECT_EQ(vintage.voice.leftFilter.lastCutoffHz, 22050.0);
    }
}

TEST(SamplerVoice, MonoAndTwinStereoRecordingsFilterAlike) {
    // A mono recording and a stereo one with the same channel twice must come out the same through both
    // filter kinds, the envelope moving the cutoff all along.
    for (bool fourPole : {false, true}) {
        VoiceRig mono, stereo;
        for (VoiceRig* rig : {&mono, &stereo}) {
            rig->filter.attackSamples = 30.0f;
            rig->filter.decaySamples = 30.0f;
            rig->filter.sustainFraction = 0.2f;
            rig->voice.filterEnvelope.updateParams();
            rig->cutoffMultiple = 0.5f;
        }
        SampleBuffer m, s;
        m.init(44100.0f, 1, 20000);
        s.init(44100.0f, 2, 20000);
        m.noteFrequency = s.noteFrequency = 261.626f;
        for (int i = 0; i < 20000; ++i)
            m.samples[i] = s.samples[i] = s.samples[20000 + i] = float(std::fmod(i * 0.0137, 1.0) - 0.5);
        mono.voice.start(60, 44100.0f, 261.626f, 1.0f, &m, true, fourPole);
        stereo.voice.start(60, 44100.0f, 261.626f, 1.0f, &s, true, fourPole);
        for (int c = 0; c < 100; ++c) {
            for (VoiceRig* rig : {&mono, &stereo}) {
                std::fill(rig->left.begin(), rig->left.end(), 0.0f);
                std::fill(rig->right.begin(), rig->right.end(), 0.0f);
                rig->voice.prepToGetSamples(16, 1, 0, rig->cutoffMultiple, 1, 20, 0, 1, 0, 0, 5, 0,
                                            fourPole ? 1.0f : 0.0f, 22050);
                rig->voice.getSamples(16, rig->left.data(), rig->right.data(), fourPole);
            }
            ASSERT_EQ(mono.left, stereo.left) << "chunk " << c;
            ASSERT_EQ(mono.right, stereo.right) << "chunk " << c;
        }
        EXPECT_GT(std::fabs(mono.left[15]), 0.0f);
    }
}

TEST(EqualSteps, AToldLevelIsWhereTheAdditionsTakeIt) {
    // Levels and increments drawn across binades and sizes, up and down, plus the edges that decide: a level on
    // its power of two going down, one a spacing below the next going up, half-spacing increments (ties), and
    // increments too small to move. Whenever a level is told, it must be the serial additions' result bit for
    // bit; the usual envelope ramp must be told.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> exponent(-20.0f, 1.0f), unit(0.0f, 1.0f);
    struct Draw {
        float level, increment;
        int steps;
    };
    std::vector<Draw> draws = {
        {1.0f, -0x1p-30f, 16}, {1.0f, -0x1p-25f, 16}, {1.0f, -0x1p-23f * 0.3f, 1}, {1.0f, -0x1p-23f * 0.3f, 0}, {1.0f, -0x1p-24f, 1}, {std::nextafter(2.0f, 0.0f), 0x1p-24f, 1},
        {0.75f, 0x1p-25f, 16}, {0.75f, 0x1p-24f * 1.5f, 16}, {0.5f, 0.0f, 16}, {0.3f, -0.01f, 16},
        {0.3f, 0.01f, 0}, {0.0f, 0.01f, 16}, {-0.3f, 0.01f, 16}, {1e-39f, 1e-40f, 4},
    };
    for (int i = 0; i < 200000; ++i) {
        const float level = std::exp2(exponent(rng)) * (1.0f + unit(rng));
        const float size = std::exp2(-float(rng() % 40));
        const float increment = (rng() % 2 ? size : -size) * level * unit(rng);
        draws.push_back({level, increment, int(rng() % 17)});
    }
    int told = 0;
    for (const Draw& d : draws) {
        const auto quick = levelAfterEqualSteps(d.level, d.increment, d.steps);
        if (!quick) continue;
        ++told;
        float serial = d.level;
        for (int k = 0; k < d.steps; ++k) serial += d.increment;
        ASSERT_EQ(std::bit_cast<uint32_t>(*quick), std::bit_cast<uint32_t>(serial))
            << d.level << " + " << d.steps << " x " << d.increment;
    }
    EXPECT_GT(told, int(draws.size()) / 2);
    EXPECT_TRUE(levelAfterEqualSteps(0.3f, (0.29f - 0.3f) / 16.0f, 16));   // a chunk of a decay
}
