/*
 * Runs white noise through three filters in series and checks that each one marks its own part of
 * the spectrum. A small generator unit defined here supplies the noise, and bandPowers reduces a
 * long render to the power around three probe frequencies. Each reading is divided by one taken
 * with all filters stopped, so the colour of the noise and the scaling of the transform cancel
 * out. Switching one stage off at a time then shows that the mark in a band came from that stage.
 */
#include "AUParameterHelpers.h"
#include "AVAudioUnit.h"
#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SXGeneratorAudioUnitBase.h"
#include "SXHighPassButterworthFilter.h"
#include "SXMoogLadder.h"
#include "SXPeakingParametricEqualizerFilter.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// White noise of peak 0.25 on every channel, the same sequence on each.
class NoiseDSP : public SXDSPBase {
public:
    void process(uint32_t frameCount, uint32_t bufferOffset) override {
        for (uint32_t i = 0; i < frameCount; ++i) {
            // Drawn once per frame, outside the channel loop. Drawing per channel would give each
            // channel a different sequence.
            const float x = 0.25f * std::uniform_real_distribution<float>(-1, 1)(random_);
            for (int32_t c = 0; c < channelCount; ++c)
                static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[bufferOffset + i] = x;
        }
    }

private:
    // The fixed seed makes every run repeat the same noise. The sequence moves on from render to
    // render, so two measurements never see the same samples and are compared within a tolerance.
    std::minstd_rand random_{17};
};

class NoiseGeneratorUnit : public SXGeneratorAudioUnitBase {
public:
    NoiseGeneratorUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o)
        : SXGeneratorAudioUnitBase(d, o) {
        setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameter>>{}));
    }
    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override {
        auto* dsp = new NoiseDSP();
        dsp->init(int(channelCount), sampleRate);
        return dsp;
    }
};

// Ties the component description to the unit class, which is the pair that registration and lookup
// below work from.
struct NoiseGenerator {
    static AudioComponentDescription ComponentDescription() { return AUDescription::generator("tnoi"); }
    using SXAudioUnitType = NoiseGeneratorUnit;
};

std::shared_ptr<SXNode> noiseSource() {
    registerComponent<NoiseGenerator>();
    std::shared_ptr<AVAudioUnit> unit;
    // The callback writes to a local by reference, so this relies on it having run by the time
    // instantiate returns.
    AVAudioUnit::instantiate(componentDescriptionOf<NoiseGenerator>(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { unit = u; });
    return std::make_shared<SXNode>(unit, false);
}

// Power in the third of an octave around each probe, averaged over frames of 4096 (Welch).
std::vector<double> bandPowers(const std::vector<float>& signal, const std::vector<double>& probes, double rate) {
    constexpr std::size_t kSize = 4096;
    std::vector<double> power(kSize / 2 + 1, 0.0);
    // Frames overlap by half. A render of 131072 samples gives 63 of them, enough averaging to
    // steady the randomness of the noise.
    for (std::size_t from = 0; from + kSize <= signal.size(); from += kSize / 2) {
        const auto magnitude = SignalAnalysis::magnitudeSpectrum(SignalAnalysis::slice(signal, from, kSize), kSize);
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += magnitude[k] * magnitude[k];
    }
    std::vector<double> bands;
    for (double f : probes) {
        double sum = 0;
        for (std::size_t k = 0; k < power.size(); ++k) {
            const double bin = double(k) * rate / kSize;
            // The band reaches a sixth of an octave to either side, so 1500 Hz covers about 1336
            // to 1684 Hz. Powers are summed, not divided by the number of frames, which is
            // harmless as long as the signals compared have equal length.
            if (bin >= f / std::pow(2.0, 1.0 / 6) && bin <= f * std::pow(2.0, 1.0 / 6)) sum += power[k];
        }
        bands.push_back(sum);
    }
    return bands;
}

using SXFilterChainTest = SonorixEngineFixture;

// Noise through a Butterworth high-pass (500 Hz), a Moog ladder (6 kHz) and a peaking section (+12 dB at
// 1.5 kHz): each stage shows in the spectrum, and stopping it takes its mark away.
TEST_F(SXFilterChainTest, EachStageOfAHighPassLadderAndPeakingChainShowsInTheSpectrum) {
    OfflineChainRig rig;
    auto source = noiseSource();
    auto highPass = SXHighPassButterworthFilter::make(source, 500);
    auto ladder = SXMoogLadder::make(highPass, 6000, 0);
    // The gain of 4 is a linear factor: 20 * log10(4) is about 12 dB, the lift expected at 1500
    // Hz.
    auto peaking = SXPeakingParametricEqualizerFilter::make(ladder, 1500, 4, 1);
    rig.play(peaking);
    const double rate = SXSettings::sampleRate();
    const std::vector<double> probes = {100, 1500, 16000};
    // These names index the probes and every result vector, so they must stay in the order of the
    // probes.
    enum { low, peak, high };

    auto spectrumDB = [&](bool highPassOn, bool ladderOn, bool peakingOn) {
        for (auto [node, on] : {std::pair<SXToggleable*, bool>{highPass.get(), highPassOn}, {ladder.get(), ladderOn},
                                {peaking.get(), peakingOn}})
            on ? node->start() : node->stop();
        rig.render(8192);  // the filters settle
        return bandPowers(rig.render(1 << 17), probes, rate);
    };
    // The reference has to be measured before relative is first called, and with the same chain,
    // so that only the filters differ.
    const auto flat = spectrumDB(false, false, false);
    auto relative = [&](const std::vector<double>& bands) {
        std::vector<double> dB;
        for (std::size_t b = 0; b < bands.size(); ++b) dB.push_back(10 * std::log10(bands[b] / flat[b]));
        return dB;
    };

    const auto all = relative(spectrumDB(true, true, true));
    EXPECT_LT(all[low], -20);  // the high-pass: 12 dB per octave below 500 Hz
    EXPECT_NEAR(all[peak], 12, 2);  // the peaking section
    EXPECT_LT(all[high], -25);  // the ladder: 24 dB per octave above 6 kHz

    // With one stage off and the other two on, its band must return to the reference within 2 dB.
    // This also shows that the neighbouring stages hardly touch that band.
    EXPECT_NEAR(relative(spectrumDB(false, true, true))[low], 0, 2);
    EXPECT_NEAR(relative(spectrumDB(true, true, false))[peak], 0, 2);
    EXPECT_NEAR(relative(spectrumDB(true, false, true))[high], 0, 2);
}

}  // namespace
