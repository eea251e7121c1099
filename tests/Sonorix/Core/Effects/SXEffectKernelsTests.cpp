/*
 * Checks seven effect kernels at the level of their parameters, their module objects and their
 * output samples. Each kernel comes from its factory; tests that apply to the whole family walk
 * one list that pairs every factory with its parameter table, and the rest cast to the concrete
 * class to reach its ramps and modules. Some kernels are used as the factory leaves them, while
 * others are initialised again and reset first, a difference the envelope test relies on. Values
 * mostly follow from arithmetic on the 44100 Hz rate.
 */
#include "KernelBuffers.h"
#include "SXAmplitudeEnvelopeDSP.h"
#include "SXAutoWahDSP.h"
#include "SXBitCrusherDSP.h"
#include "SXClipperDSP.h"
#include "SXDynamicRangeCompressorDSP.h"
#include "SXPitchShifterDSP.h"
#include "SXTanhDistortionDSP.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr double kKernelRate = 44100;

// One row of the family list; the parameters are a copy of the kernel class's own table, indexed
// by parameter address.
struct EffectKernel {
    std::string name;
    SXDSPBase* (*create)(int, double);
    std::vector<SXFilterParameter> parameters;
};

template <typename Kernel>
EffectKernel effectKernel(std::string name, SXDSPBase* (*create)(int, double)) {
    return {std::move(name), create, {Kernel::parameters.begin(), Kernel::parameters.end()}};
}

// Built on the first call and kept for the whole run, so the reference stays valid for every
// caller.
const std::vector<EffectKernel>& effectKernels() {
    static const std::vector<EffectKernel> kernels = {
        effectKernel<SXTanhDistortionDSP>("TanhDistortion", createTanhDistortionDSP),
        effectKernel<SXClipperDSP>("Clipper", createClipperDSP),
        effectKernel<SXBitCrusherDSP>("BitCrusher", createBitCrusherDSP),
        effectKernel<SXPitchShifterDSP>("PitchShifter", createPitchShifterDSP),
        effectKernel<SXAutoWahDSP>("AutoWah", createAutoWahDSP),
        effectKernel<SXDynamicRangeCompressorDSP>("DynamicRangeCompressor", createDynamicRangeCompressorDSP),
        effectKernel<SXAmplitudeEnvelopeDSP>("AmplitudeEnvelope", createAmplitudeEnvelopeDSP),
    };
    return kernels;
}

// The cast is unchecked: Kernel must be the class that the given factory creates. The returned
// pointer owns the kernel, which has had no init beyond the factory's work.
template <typename Kernel>
std::unique_ptr<Kernel> make(SXDSPBase* (*create)(int, double), int channels = 2) {
    return std::unique_ptr<Kernel>(static_cast<Kernel*>(create(channels, kKernelRate)));
}

// A kernel as the unit prepares it for rendering: initialised again and reset.
template <typename Kernel>
std::unique_ptr<Kernel> prepared(SXDSPBase* (*create)(int, double), int channels = 2) {
    auto k = make<Kernel>(create, channels);
    k->init(channels, kKernelRate);
    k->reset();
    return k;
}

}  // namespace

TEST(SXEffectKernels, ClampToTheirRangesAsTheirTablesSay) {
    struct Case {
        SXDSPBase* (*create)(int, double);
        AUParameterAddress address;
        float value, clamped;
    };
    const Case cases[] = {
        {createBitCrusherDSP, SXBitCrusherDSP::bitDepthAddress, 30, 24},
        {createBitCrusherDSP, SXBitCrusherDSP::bitDepthAddress, 0, 1},
        {createBitCrusherDSP, SXBitCrusherDSP::sampleRateAddress, 25000, 20000},
        {createClipperDSP, SXClipperDSP::limitAddress, -0.5f, 0},
        {createTanhDistortionDSP, SXTanhDistortionDSP::positiveShapeParameterAddress, -12, -10},
        {createTanhDistortionDSP, SXTanhDistortionDSP::pregainAddress, 11, 10},
        {createPitchShifterDSP, SXPitchShifterDSP::shiftAddress, 30, 24},
        {createPitchShifterDSP, SXPitchShifterDSP::shiftAddress, -30, -24},
        {createPitchShifterDSP, SXPitchShifterDSP::windowSizeAddress, 0, 0},
        {createAutoWahDSP, SXAutoWahDSP::mixAddress, 1.5f, 1},
        {createAutoWahDSP, SXAutoWahDSP::wahAddress, -1, 0},
        {createDynamicRangeCompressorDSP, SXDynamicRangeCompressorDSP::ratioAddress, 0.001f, 0.01f},
        {createDynamicRangeCompressorDSP, SXDynamicRangeCompressorDSP::ratioAddress, 0.5f, 0.5f},
        {createDynamicRangeCompressorDSP, SXDynamicRangeCompressorDSP::attackDurationAddress, 3, 1},
        // The envelope does not clamp.
        {createAmplitudeEnvelopeDSP, SXAmplitudeEnvelopeDSP::sustainLevelAddress, 150, 150},
        {createAmplitudeEnvelopeDSP, SXAmplitudeEnvelopeDSP::attackDurationAddress, -1, -1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SXDSPBase> k(c.create(2, kKernelRate));
        k->setParameter(c.address, c.value, true);
        EXPECT_EQ(k->getParameter(c.address), c.clamped) << c.address << " " << c.value;
        // Sent right after a valid value, so the kernel must still hold the clamped one; had the
        // value got through, the comparison would fail, because not-a-number equals nothing.
        k->setParameter(c.address, std::numeric_limits<float>::quiet_NaN(), false);
        EXPECT_EQ(k->getParameter(c.address), c.clamped) << "not a number changes nothing";
    }
    for (const auto& member : effectKernels()) {
        std::unique_ptr<SXDSPBase> k(member.create(2, kKernelRate));
        const auto rampAddress = AUParameterAddress(member.parameters.size());
        for (AUParameterAddress a = 0; a < rampAddress; ++a)
            EXPECT_FLOAT_EQ(k->getParameter(a), member.parameters[a].defaultValue) << member.name << " " << a;
        k->setParameter(rampAddress, 0.5f, false);
        EXPECT_EQ(k->getParameter(rampAddress), 0.0f) << member.name;  // 22050 samples: 0 whole seconds
        // 2.5 s is 110250 samples, read back as 2 whole seconds.
        k->setParameter(rampAddress, 2.5f, false);
        EXPECT_EQ(k->getParameter(rampAddress), 2.0f) << member.name;
    }
    auto pitch = make<SXPitchShifterDSP>(createPitchShifterDSP);
    // Reading the address back would give 0 for half a second, so the ramp itself is asked for its
    // length in samples.
    pitch->setParameter(SXPitchShifterDSP::rampDurationAddress, 0.5f, false);
    EXPECT_EQ(pitch->ramp(0).getDurationInSamples(), 22050);
}

TEST(SXEffectKernels, ModulesGetTheRampValuesWithTheirConversions) {
    auto wah = make<SXAutoWahDSP>(createAutoWahDSP);
    // Three channels are for the pitch shifter further down, which shares these buffers; the wah
    // is made for two.
    KernelBuffers b(3, 8);
    wah->setBuffers(b.inList(), b.outList());
    wah->process(8, 0);
    EXPECT_EQ(*wah->moduleObject(0)->mix, 100.0f);  // the default mix 1, in percent
    wah->setParameter(SXAutoWahDSP::mixAddress, 0.37f, true);
    wah->setParameter(SXAutoWahDSP::amplitudeAddress, 0.5f, true);
    // The second check reads module 1 where the first read module 0, so both channels' objects are
    // seen to be fed: 0.37 becomes 37 percent, while the level goes in unconverted.
    wah->process(8, 0);
    EXPECT_FLOAT_EQ(*wah->moduleObject(1)->mix, 37.0f);
    EXPECT_FLOAT_EQ(*wah->moduleObject(1)->level, 0.5f);

    auto pitch = make<SXPitchShifterDSP>(createPitchShifterDSP, 3);
    pitch->setBuffers(b.inList(), b.outList());
    pitch->process(8, 0);
    EXPECT_EQ(*pitch->moduleObject(0)->window, 1024.0f);
    EXPECT_EQ(*pitch->moduleObject(0)->xfade, 512.0f);
    EXPECT_EQ(pitch->moduleCount(), 3u);  // the third channel runs on its own module object
}

TEST(SXEffectKernels, MoreThanTwoChannelsEachKeepTheirOwnState) {
    auto pitch = make<SXPitchShifterDSP>(createPitchShifterDSP, 3);
    pitch->setParameter(SXPitchShifterDSP::shiftAddress, 7, true);
    KernelBuffers b(3, 8192);
    const auto sine = SignalAnalysis::sine(300, kKernelRate, 8192, 0.5);
    // Equal inputs must give equal outputs. If two channels shared one module object, the second
    // would continue from the state the first left and differ.
    b.in[0] = b.in[1] = b.in[2] = sine;
    pitch->setBuffers(b.inList(), b.outList());
    pitch->process(8192, 0);
    EXPECT_EQ(b.out[1], b.out[2]);
    EXPECT_EQ(b.out[0], b.out[1]);
}

TEST(SXEffectKernels, CompressionAmountIsTheMeanDifferenceAndZeroWhenStoppedOrBeforeRendering) {
    auto k = make<SXDynamicRangeCompressorDSP>(createDynamicRangeCompressorDSP);
    // Read through the ordinary parameter call, so each use gives the figure as of the latest
    // render.
    const auto amount = [&] { return k->getParameter(SXDynamicRangeCompressorDSP::compressionAmountAddress); };
    EXPECT_EQ(amount(), 0.0f);
    k->setParameter(SXDynamicRangeCompressorDSP::ratioAddress, 10, true);
    k->setParameter(SXDynamicRangeCompressorDSP::thresholdAddress, -30, true);
    // One millisecond is about 44 frames, so most of the 512 rendered lie after the attack.
    k->setParameter(SXDynamicRangeCompressorDSP::attackDurationAddress, 0.001f, true);

    const auto sine = SignalAnalysis::sine(440, kKernelRate, 512, 0.5);
    KernelBuffers separate(2, 512);
    separate.in[0] = separate.in[1] = sine;
    k->setBuffers(separate.inList(), separate.outList());
    k->process(512, 0);
    double sum = 0;
    // The expected figure is worked out from the buffers: absolute input minus output, over 2
    // channels of 512 frames, hence the division by 1024.
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < 512; ++i) sum += std::fabs(double(separate.in[c][i]) - separate.out[c][i]);
    EXPECT_GT(amount(), 0.01f);
    EXPECT_FLOAT_EQ(amount(), float(sum / 1024));

    // In place, from the same state: the same figure.
    auto inPlace = make<SXDynamicRangeCompressorDSP>(createDynamicRangeCompressorDSP);
    inPlace->setParameter(SXDynamicRangeCompressorDSP::ratioAddress, 10, true);
    inPlace->setParameter(SXDynamicRangeCompressorDSP::thresholdAddress, -30, true);
    inPlace->setParameter(SXDynamicRangeCompressorDSP::attackDurationAddress, 0.001f, true);
    KernelBuffers shared(2, 512);
    shared.in[0] = shared.in[1] = sine;
    // Input and output are the same list, so the input is overwritten during the render; the
    // figure can only match if each difference is taken against the original sample. A fresh
    // kernel is needed because the first one's state has moved on.
    inPlace->setBuffers(shared.inList(), shared.inList());
    inPlace->process(512, 0);
    EXPECT_FLOAT_EQ(inPlace->getParameter(SXDynamicRangeCompressorDSP::compressionAmountAddress), amount());

    k->process(0, 0);  // no frames: nothing to average, the figure stays
    EXPECT_FLOAT_EQ(amount(), float(sum / 1024));
    // A stopped compressor copies its input, so the difference, and with it the figure, falls to
    // 0.
    k->stop();
    k->process(512, 0);
    EXPECT_EQ(amount(), 0.0f);
    EXPECT_EQ(separate.out[0], separate.in[0]);
}

TEST(SXEffectKernels, TheEnvelopeIsSilentUntilStartedAndReleasesWhenStopped) {
    // Made by the factory only (no render resources yet): silent, although started.
    auto fresh = make<SXAmplitudeEnvelopeDSP>(createAmplitudeEnvelopeDSP);
    KernelBuffers b(3, 4410);
    b.fill(0.5f);
    fresh->setBuffers(b.inList(), b.outList());
    fresh->start();
    fresh->process(4410, 0);
    EXPECT_TRUE(SignalAnalysis::isSilent(b.out[0], 0));

    auto k = prepared<SXAmplitudeEnvelopeDSP>(createAmplitudeEnvelopeDSP, 3);
    k->setBuffers(b.inList(), b.outList());
    // Playing and gate are separate states: the prepared kernel already counts as playing although
    // start() has not been called.
    EXPECT_TRUE(k->isPlaying());
    k->process(4410, 0);
    EXPECT_TRUE(SignalAnalysis::isSilent(b.out[0], 0));  // started, but the gate is closed until start()

    k->start();
    // Twenty blocks of 4410 frames make 2 s; each overwrites the last, so the buffers end up
    // holding the final 0.1 s. With a constant input of 0.5, a sample above 0.495 means an
    // envelope above 0.99.
    for (int block = 0; block < 20; ++block) k->process(4410, 0);
    EXPECT_GT(b.out[0].back(), 0.495f);  // attack past 0.99, then the decay towards sustain 1
    EXPECT_EQ(b.out[0], b.out[1]);
    EXPECT_EQ(b.out[0], b.out[2]);

    k->stop();  // bypass: the release, not the input
    k->process(4410, 0);
    EXPECT_FALSE(k->isPlaying());
    // A plain bypass would give 0.5 here and fail; the release must have brought the level down
    // within 10 ms.
    EXPECT_LT(b.out[0][441], 0.5f * 0.99f);
    // The block lasts 0.1 s, so the last sample should be near 0.5 / e, about 0.184.
    EXPECT_NEAR(b.out[0][4409], 0.5 * std::exp(-1.0), 0.02);  // one release time constant
}

TEST(SXEffectKernels, ParametersAtTheirBoundsAndFuzzedNeverGiveNonFiniteOrSubnormalOutput) {
    // The fixed seed repeats the same noise, stretches and parameter values on each run, so a
    // failure can be reproduced.
    std::mt19937 random(11);
    for (const auto& member : effectKernels()) {
        for (int channels = 1; channels <= 3; ++channels) {
            SCOPED_TRACE(member.name + " on " + std::to_string(channels) + " channels");
            std::unique_ptr<SXDSPBase> k(member.create(channels, kKernelRate));
            k->init(channels, kKernelRate);
            k->reset();
            // Without this the envelope's gate would stay closed and its output silent, leaving
            // nothing to check for that member.
            k->start();
            KernelBuffers b(UInt32(channels), 4096);
            std::uniform_real_distribution<float> signal(-1.5f, 1.5f);
            // Noise fills the first half and zeros the second, so filter and envelope tails decay
            // towards zero there, which is where subnormal values would appear.
            for (auto& channel : b.in)
                for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = i < 2048 ? signal(random) : 0.0f;
            k->setBuffers(b.inList(), b.outList());
            std::uniform_int_distribution<uint32_t> stretch(8, 64);
            // The kernel is not reset between passes, so each one starts from the state the
            // previous settings left.
            for (int pass = 0; pass < 6; ++pass) {
                uint32_t at = 0;
                while (at < 4096) {
                    for (AUParameterAddress a = 0; a < member.parameters.size(); ++a) {
                        const auto& p = member.parameters[a];
                        // Pass 0 puts every parameter at its lower bound and pass 1 at its upper,
                        // both set at once; the other four draw random values within the range and
                        // let them ramp.
                        const float value = pass < 2 ? float(pass == 0 ? p.lower : p.upper)
                                                     : std::uniform_real_distribution<float>(
                                                           float(p.lower), float(p.upper))(random);
                        k->setParameter(a, value, pass < 2);
                    }
                    // Stretches of 8 to 64 frames shift the points where parameters change; the
                    // last is cut to end exactly at 4096 and may be shorter than 8.
                    const uint32_t n = std::min(stretch(random), 4096 - at);
                    k->process(n, at);
                    at += n;
                }
                // Zero is allowed, and otherwise the magnitude must be at least the smallest
                // normal float.
                for (const auto& channel : b.out)
                    for (float y : channel)
                        ASSERT_TRUE(std::isfinite(y) && (y == 0 || std::fabs(y) >= std::numeric_limits<float>::min()))
                            << "pass " << pass << " " << y;
            }
        }
    }
}
