// The whole instrument, end to end: the conductor's graph rendered offline while a phrase is played through
// its keyboard and MIDI entries, checked by analysis of the output.
#include "ConductorFixture.h"

#include <cmath>

namespace {

using P = BaseParameter;
using namespace SignalAnalysis;

// Every expected pitch below is computed from this value, so a bank tuned differently would shift
// all of them.
constexpr double kBaseFrequency = 65.40639;  // the bank's waveforms are tuned to note 36

// Twelve notes double the frequency: 48 gives 2 × 65.406 = 130.81 Hz, while 31, five notes below
// the base, gives about 49 Hz.
double noteFrequency(int note) { return kBaseFrequency * std::pow(2.0, (note - 36) / 12.0); }

class ConductorPhraseTest : public ConductorFixture {
protected:
    void SetUp() override {
        ConductorFixture::SetUp();
        set(P::modDepth, 0);  // no pitch sweep at the start of each note: the pitch is the note's own
        startRendering();
    }

    double rate() const { return SXSettings::sampleRate(); }
    // Times are seconds from the start of the buffer, and slice takes a start and a length. At a
    // rate of 44100, 0.1 to 0.6 starts at sample 4410 and spans 22050. The span points into
    // `samples`, so the vector must outlive it.
    std::span<const float> window(const std::vector<float>& samples, double from, double to) {
        return slice(samples, std::size_t(from * rate()), std::size_t((to - from) * rate()));
    }
    double levelIn(const std::vector<float>& samples, double from, double to) { return rms(window(samples, from, to)); }

    // Share of the spectrum's energy above `hertz`.
    double energyAbove(std::span<const float> samples, double hertz) {
        const std::size_t fftSize = 1 << 14;
        auto spectrum = magnitudeSpectrum(samples, fftSize);
        double above = 0, total = 0;
        // Starting at bin 1 keeps a constant offset in the signal out of both sums.
        for (std::size_t bin = 1; bin < spectrum.size(); ++bin) {
            const double energy = spectrum[bin] * spectrum[bin];
            total += energy;
            if (double(bin) * rate() / fftSize > hertz) above += energy;
        }
        // A silent input has no energy at all, so it yields 0 instead of dividing by zero.
        return total > 0 ? above / total : 0;
    }

    // Plays one note from the keyboard for `seconds`, then releases it and renders `after` seconds more.
    std::vector<float> playNote(uint8_t note, double seconds, double after = 0.5) {
        conductor->noteOn(note, 127, 0);
        auto samples = render(seconds);
        conductor->noteOff(note, 0);
        auto tail = render(after);
        // The tail is appended so that time runs on across the release: after a 0.6 s hold, 0.9 s
        // in the result lies 0.3 s past the key-up.
        samples.insert(samples.end(), tail.begin(), tail.end());
        return samples;
    }
};

TEST_F(ConductorPhraseTest, EachNoteSoundsAtItsPitchAndFallsSilentAfterItsRelease) {
    for (int note : {36, 43, 48, 31}) {
        SCOPED_TRACE(note);
        auto samples = playNote(uint8_t(note), 0.6);
        const double expected = noteFrequency(note);
        // The first 0.1 s is skipped to keep the attack out of the measurement. The 1% tolerance
        // is well below a semitone, which is about 6%, so a neighbouring note fails.
        EXPECT_NEAR(dominantFrequency(window(samples, 0.1, 0.6), rate(), 20, 1000), expected, expected * 0.01);
        EXPECT_TRUE(isSilent(window(samples, 0.9, 1.1), 1e-4));
    }
}

TEST_F(ConductorPhraseTest, ALegatoLineMovesThePitchAndGlideSlidesIt) {
    set(P::superSustainEnable, 1);
    struct Case {
        float glide;
        bool slides;
    };
    // Both cases play the same two overlapping notes and differ only in glide, so a difference at
    // the start of the second note comes from that parameter.
    for (const auto& c : {Case{0, false}, Case{0.5f, true}}) {
        SCOPED_TRACE(c.glide);
        set(P::glide, c.glide);
        conductor->receivedMIDINoteOn(36, 110, 0, std::nullopt, 0);
        auto first = render(0.4);
        conductor->receivedMIDINoteOn(48, 110, 0, std::nullopt, 0);  // played before 36 is let go
        auto second = render(0.6);
        conductor->receivedMIDINoteOff(36, 0, 0, std::nullopt, 0);
        conductor->receivedMIDINoteOff(48, 0, 0, std::nullopt, 0);
        auto tail = render(0.6);

        EXPECT_NEAR(dominantFrequency(window(first, 0.1, 0.4), rate(), 20, 1000), noteFrequency(36), 1.0);
        // Only the first 80 ms count here, because a slide shows just after the second note-on.
        // The limit is 0.95 × 130.81, about 124.3 Hz: without glide the pitch is already above it,
        // with glide it is still on its way up from 65.4 Hz.
        const double start = dominantFrequency(window(second, 0, 0.08), rate(), 20, 1000);
        EXPECT_EQ(start < noteFrequency(48) * 0.95, c.slides) << "start of the second note at " << start << " Hz";
        // By 0.35 s the slide must be over, so both cases have to end on the same pitch.
        EXPECT_NEAR(dominantFrequency(window(second, 0.35, 0.6), rate(), 20, 1000), noteFrequency(48),
                    noteFrequency(48) * 0.01);
        EXPECT_TRUE(isSilent(window(tail, 0.4, 0.6), 1e-4));
    }
}

TEST_F(ConductorPhraseTest, AChordSoundsUntilItsLastNoteIsReleased) {
    for (uint8_t note : {36, 40, 43}) conductor->receivedMIDINoteOn(note, 100, 0, std::nullopt, 0);
    auto held = render(0.4);
    EXPECT_GT(levelIn(held, 0.1, 0.4), 0.01);
    for (uint8_t note : {36, 40}) conductor->receivedMIDINoteOff(note, 0, 0, std::nullopt, 0);
    auto partly = render(0.4);
    // Note 43 is still held. Measuring from 0.3 s gives the two released notes time to fade, so
    // the level has to come from the remaining one.
    EXPECT_GT(levelIn(partly, 0.3, 0.4), 0.01);
    conductor->receivedMIDINoteOff(43, 0, 0, std::nullopt, 0);
    auto released = render(0.6);
    EXPECT_TRUE(isSilent(window(released, 0.4, 0.6), 1e-4));
}

TEST_F(ConductorPhraseTest, LengthAndReleaseShapeTheEnvelope) {
    // `holdSeconds` decides what a window tests: one that ends before the key-up checks decay
    // under a held key, one that begins after it checks the release.
    struct Case {
        const char* label;
        float length, release;
        double holdSeconds;
        double from, to;  // a window after the note-on
        bool audible;
    };
    // The first pair is measured at 0.5 to 0.9 s of a 1 s hold, so only length matters. The second
    // pair lets go at 0.3 s and listens 0.25 to 0.4 s later, so release decides.
    const std::vector<Case> cases{
        {"short length decays while held", 0, 0.01f, 1.0, 0.5, 0.9, false},
        {"default length still sounds", P(P::length).defaultValue(), 0.01f, 1.0, 0.5, 0.9, true},
        {"short release ends soon after the key", P(P::length).defaultValue(), 0, 0.3, 0.55, 0.7, false},
        {"long release rings on", P(P::length).defaultValue(), 0.4f, 0.3, 0.55, 0.7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        set(P::length, c.length);
        set(P::release, c.release);
        auto samples = playNote(36, c.holdSeconds, 1.0);
        EXPECT_GT(peak(window(samples, 0, 0.02)), 0.05);  // it starts loud in every case
        // Comparing the two booleans lets one line cover audible and inaudible cases; the level is
        // printed because the booleans alone would not show how far off it was.
        EXPECT_EQ(levelIn(samples, c.from, c.to) > 0.005, c.audible) << levelIn(samples, c.from, c.to);
        render(2.5);  // let the long release end before the next case
    }
}

TEST_F(ConductorPhraseTest, CutoffVolumeAndEffectsAreAudible) {
    // Returns a copy rather than a window, since a span would refer to `samples`, which is gone
    // once the lambda returns. The range 0.15 to 0.5 s skips the attack and stops at the key-up.
    auto measure = [&](uint8_t note) {
        auto samples = playNote(note, 0.5, 0.4);
        return std::vector<float>(samples.begin() + std::ptrdiff_t(0.15 * rate()),
                                  samples.begin() + std::ptrdiff_t(0.5 * rate()));
    };
    const auto open = measure(48);
    const double openAmplitude = toneAmplitude(open, noteFrequency(48), rate());
    // The checks below compare with or divide by this amplitude, so the test stops here if the
    // reference note is too quiet.
    ASSERT_GT(openAmplitude, 0.02);
    // The third harmonic of note 48 lies at 392 Hz, so 400 Hz counts the harmonics from the
    // fourth, 523 Hz, upwards.
    const double cleanHighs = energyAbove(open, 400);

    set(P::cutoff, 0.35f);  // about 85 Hz, below the 131 Hz note
    EXPECT_LT(toneAmplitude(measure(48), noteFrequency(48), rate()), openAmplitude * 0.5);
    set(P::cutoff, 1);

    set(P::volume, P(P::volume).defaultValue() / 2);
    // Half the control value must give half the amplitude, within 0.03. Cutoff and volume are put
    // back after their checks because the later measurements are compared with the open sound.
    EXPECT_NEAR(toneAmplitude(measure(48), noteFrequency(48), rate()) / openAmplitude, 0.5, 0.03);
    set(P::volume, P(P::volume).defaultValue());

    struct Effect {
        const char* label;
        std::vector<std::pair<BaseParameter, float>> on, off;
    };
    // Bit depth is tested with crushEnable back at 0, so it has to work without that switch.
    // Distortion is undone by its switch alone, with the amount left at 1.
    const std::vector<Effect> effects{
        {"crusher", {{P::crushEnable, 1}, {P::crushRate, 1}}, {{P::crushEnable, 0}, {P::crushRate, 0}}},
        {"bit depth", {{P::crushDepth, 0.9f}}, {{P::crushDepth, 0}}},
        {"distortion", {{P::distortEnable, 1}, {P::distortAmount, 1}}, {{P::distortEnable, 0}}},
    };
    for (const auto& effect : effects) {
        SCOPED_TRACE(effect.label);
        for (const auto& [p, v] : effect.on) set(p, v);
        const double highs = energyAbove(measure(48), 400);
        // The added constants keep both limits meaningful when the clean share is almost zero,
        // where a pure multiple would demand next to nothing here and too much after the effect is
        // off.
        EXPECT_GT(highs, cleanHighs * 20 + 1e-4) << "clean " << cleanHighs << ", effect " << highs;
        for (const auto& [p, v] : effect.off) set(p, v);
        EXPECT_LT(energyAbove(measure(48), 400), cleanHighs * 2 + 1e-6);
    }
}

}  // namespace
