/*
 * Checks the delay node first by value and then by ear. The value tests compare what the node
 * stores, in seconds, hertz and fractions, with what its platform unit holds, where feedback and
 * mix are percentages, so a stored 0.5 appears there as 50. The sound tests render offline: a
 * short constant pulse goes through PulseRig, and levels are measured in windows placed by the
 * delay time. Value tests need no rendering, since writes reach the unit at once.
 */
#include "SXDelay.h"

#include "AVAudioEngine.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestGainGeneratorUnit.h"

#include <functional>
#include <memory>
#include <string>

namespace {

using SXDelayTest = SonorixEngineFixture;

// What the platform unit holds, in its own units.
struct PlatformValues {
    double time;
    float feedback, cutoff, mix;
};

// Time is compared unscaled and the other three as floats in the unit's own scale, so the caller
// must give percentages for feedback and mix. The text in what tells a failing case from its
// neighbours.
void expectPlatform(const SXDelay& node, PlatformValues want, const std::string& what) {
    const auto& unit = *node.delayAU();
    EXPECT_NEAR(unit.delayTime(), want.time, 1e-6) << what;
    EXPECT_FLOAT_EQ(unit.feedback(), want.feedback) << what;
    EXPECT_FLOAT_EQ(unit.lowPassCutoff(), want.cutoff) << what;
    EXPECT_FLOAT_EQ(unit.wetDryMix(), want.mix) << what;
}

TEST_F(SXDelayTest, ANewDelayWrapsAnAttachedPlatformUnitAtItsDefaults) {
    auto node = SXDelay::make();
    EXPECT_EQ(node->avAudioUnit(), node->delayAU());
    EXPECT_EQ(node->avAudioNode(), node->delayAU());
    EXPECT_EQ(node->delayAU()->engine(), SXManager::engine());
    EXPECT_EQ(node->time(), 1);
    EXPECT_EQ(node->feedback(), 0.5);
    EXPECT_EQ(node->lowPassCutoff(), 15000);
    EXPECT_EQ(node->dryWetMix(), 0.5);
    EXPECT_EQ(node->lastKnownMix(), 0.5);
    EXPECT_TRUE(node->isStarted());
    expectPlatform(*node, {1, 50, 15000, 50}, "defaults");
}

// The initialiser stores its arguments as given; only the mix is limited on its way to the platform unit, whose
// own ranges then hold (feedback -100 ... 100 %, cutoff from 10 Hz, time up to 2 s).
TEST_F(SXDelayTest, InitialValuesReachThePlatformUnitUnlimited) {
    struct Case {
        double time, feedback, cutoff, mix;
        PlatformValues platform;
    };
    // The second case keeps a negative feedback, -0.5 to -50, which setFeedback would raise to 0.
    // In the third, each value lies outside the unit's range: 5 s is held at 2, feedback 2 at 100
    // %, 5 Hz at 10, and mix -1 at 0, while the node still returns the numbers it was given.
    for (auto c : {Case{0.04, 0.5, 15000, 1, {0.04, 50, 15000, 100}}, Case{0.3, -0.5, 2000, 1.5, {0.3, -50, 2000, 100}},
                   Case{5, 2, 5, -1, {2, 100, 10, 0}}}) {
        auto node = SXDelay::make(nullptr, c.time, c.feedback, c.cutoff, c.mix);
        EXPECT_EQ(node->time(), c.time);
        EXPECT_EQ(node->feedback(), c.feedback);
        EXPECT_EQ(node->lowPassCutoff(), c.cutoff);
        EXPECT_EQ(node->dryWetMix(), c.mix);
        expectPlatform(*node, c.platform, "init with feedback " + std::to_string(c.feedback));
    }
}

TEST_F(SXDelayTest, SettersLimitStoreAndSendAtOnce) {
    using Setter = std::function<void(SXDelay&, double)>;
    using Getter = std::function<double(const SXDelay&)>;
    using Sent = std::function<double(const AVAudioUnitDelay&)>;
    // expectStored is in the node's scale and expectSent in the platform unit's, so one row shows
    // both the setter's own limit and the unit's.
    struct Case {
        const char* what;
        Setter set;
        Getter stored;
        Sent sent;
        double written, expectStored, expectSent;
    };
    const Setter setTime = [](SXDelay& d, double v) { d.setTime(v); };
    const Getter time = [](const SXDelay& d) { return d.time(); };
    const Sent sentTime = [](const AVAudioUnitDelay& u) { return u.delayTime(); };
    const Setter setFeedback = [](SXDelay& d, double v) { d.setFeedback(v); };
    const Getter feedback = [](const SXDelay& d) { return d.feedback(); };
    const Sent sentFeedback = [](const AVAudioUnitDelay& u) { return double(u.feedback()); };
    const Setter setCutoff = [](SXDelay& d, double v) { d.setLowPassCutoff(v); };
    const Getter cutoff = [](const SXDelay& d) { return d.lowPassCutoff(); };
    const Sent sentCutoff = [](const AVAudioUnitDelay& u) { return double(u.lowPassCutoff()); };
    const Setter setMix = [](SXDelay& d, double v) { d.setDryWetMix(v); };
    const Getter mix = [](const SXDelay& d) { return d.dryWetMix(); };
    const Sent sentMix = [](const AVAudioUnitDelay& u) { return double(u.wetDryMix()); };
    // The setters limit unevenly. Feedback is held to 0 ... 1, time and cutoff are only raised to
    // 0, and the mix is stored as written. That is why time 5 stays 5 in the node but is 2 in the
    // unit, and mix 1.5 stays 1.5 but is sent as 100.
    const Case cases[] = {
        {"time", setTime, time, sentTime, 0.25, 0.25, 0.25},
        {"time", setTime, time, sentTime, -1, 0, 0},
        {"time", setTime, time, sentTime, 5, 5, 2},  // the platform unit's longest delay
        {"feedback", setFeedback, feedback, sentFeedback, 0.3, 0.3, 30},
        {"feedback", setFeedback, feedback, sentFeedback, 1.5, 1, 100},
        {"feedback", setFeedback, feedback, sentFeedback, -0.2, 0, 0},
        {"cutoff", setCutoff, cutoff, sentCutoff, 800, 800, 800},
        {"cutoff", setCutoff, cutoff, sentCutoff, -5, 0, 10},  // the platform unit's lowest cutoff
        {"cutoff", setCutoff, cutoff, sentCutoff, 30000, 30000, 22050},
        {"mix", setMix, mix, sentMix, 0.3, 0.3, 30},
        {"mix", setMix, mix, sentMix, 1.5, 1.5, 100},
        {"mix", setMix, mix, sentMix, -1, -1, 0},
    };
    auto node = SXDelay::make();
    for (const auto& c : cases) {
        c.set(*node, c.written);
        EXPECT_EQ(c.stored(*node), c.expectStored) << c.what << " " << c.written;
        EXPECT_NEAR(c.sent(*node->delayAU()), c.expectSent, 1e-5) << c.what << " " << c.written;
    }
    node->setTime(std::nan(""));  // a value that is not a number is no time at all
    EXPECT_EQ(node->time(), 0);
}

TEST_F(SXDelayTest, StopRemembersTheMixAndStartRestoresIt) {
    auto node = SXDelay::make();
    // A mix above 1 shows that stop remembers the stored number and not the limited one: 1.5 comes
    // back as 1.5, though the unit gets 100.
    node->setDryWetMix(1.5);
    node->stop();
    EXPECT_FALSE(node->isStarted());
    EXPECT_EQ(node->lastKnownMix(), 1.5);
    EXPECT_EQ(node->dryWetMix(), 0);
    EXPECT_EQ(node->delayAU()->wetDryMix(), 0);

    node->stop();  // a second stop keeps the first remembered mix
    EXPECT_EQ(node->lastKnownMix(), 1.5);

    node->start();
    EXPECT_TRUE(node->isStarted());
    EXPECT_EQ(node->dryWetMix(), 1.5);
    EXPECT_EQ(node->delayAU()->wetDryMix(), 100);

    // The new mix differs from the remembered 1.5, so a start that restored again would show up
    // here.
    node->setDryWetMix(0.2);
    node->start();  // already started: nothing changes
    EXPECT_EQ(node->dryWetMix(), 0.2);
    EXPECT_FLOAT_EQ(node->delayAU()->wetDryMix(), 20);
}

// A 512-frame pulse of 0.5 through the delay in the engine, then silence. One rig at a time: each one leaves
// a fresh engine behind.
struct PulseRig {
    explicit PulseRig(const std::function<std::shared_ptr<SXDelay>(std::shared_ptr<SXNode>)>& makeDelay) {
        auto source = rig.source(0.5f);
        // Kept with its concrete type because render has to switch the source's gain off after the
        // first block.
        generator = std::dynamic_pointer_cast<TestGainGeneratorUnit>(source->avAudioUnit()->auAudioUnit());
        delay = makeDelay(source);
        rig.play(delay);
    }
    // The destructor's body runs before the members are destroyed, so the engine is reset while
    // the rig, the generator and the delay still exist.
    ~PulseRig() { SXManager::resetForTesting(); }
    // Renders one block with the source sounding, then sets its gain to 0 without a ramp so that
    // the pulse has a sharp end. frames must be at least kBlock, because the unsigned subtraction
    // would wrap below it. Call it once per rig: the source stays silent afterwards, so a second
    // call would have no pulse.
    std::vector<float> render(std::size_t frames) {
        auto out = rig.render(OfflineChainRig::kBlock);
        generator->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0);
        auto rest = rig.render(frames - OfflineChainRig::kBlock);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    OfflineChainRig rig;
    std::shared_ptr<TestGainGeneratorUnit> generator;
    std::shared_ptr<SXDelay> delay;
};

// Echoes come every delay time, each the feedback times the one before.
TEST_F(SXDelayTest, EchoesComeAtTheDelayTimeAndFallByTheFeedback) {
    struct Case {
        double time, feedback;
    };
    const double rate = SXSettings::sampleRate();
    for (auto c : {Case{0.02, 0.5}, Case{0.04, 0.25}, Case{0.1, 0.9}}) {
        // With the mix at 1 the dry pulse is absent, so the first sound in the output is the first
        // echo.
        PulseRig r([&](std::shared_ptr<SXNode> in) { return SXDelay::make(in, c.time, c.feedback, 15000, 1); });
        const auto d = std::size_t(std::lround(c.time * rate));
        // The loop below compares echoes up to the third, whose window ends at 3 * d + 384, well
        // inside this length. At 44100 Hz, 0.02 s gives d = 882 and 4552 frames.
        const auto out = r.render(4 * d + 1024);
        const auto first = SignalAnalysis::onset(out, 0.01);
        ASSERT_TRUE(first) << c.time;
        EXPECT_NEAR(double(*first), double(d), 1) << c.time << " s";
        // The middle of each echo, away from the low-pass's edges.
        auto level = [&](int k) { return SignalAnalysis::rms(SignalAnalysis::slice(out, k * d + 128, 256)); };
        // Feedback does not touch the first echo, which has the pulse's full 0.5. With feedback
        // 0.25 the next two are 0.125 and 0.03125.
        EXPECT_NEAR(level(1), 0.5, 0.005) << c.time;
        for (int k = 1; k <= 2; ++k) EXPECT_NEAR(level(k + 1) / level(k), c.feedback, 0.01) << c.time << " echo " << k;
        // This stretch starts after the 512 input frames and stops 100 frames before the first
        // echo. It needs d above 700.
        EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(out, 600, d - 700), 1e-4)) << "no dry pulse";
    }
}

// The mix as heard: the pulse at 1 - mix, its echo at mix; a stopped delay plays the input alone.
TEST_F(SXDelayTest, TheMixSetsPulseAndEchoLevelsAndAStoppedDelayIsDry) {
    struct Case {
        double mix;
        bool stopped;
        double pulse, echo;
    };
    // Mix 0.5 gives 0.5 * (1 - 0.5) = 0.25 for the pulse and the same for the echo. Mix 1.5 acts
    // as 1, so the pulse vanishes and the echo is whole.
    for (auto c : {Case{0.5, false, 0.25, 0.25}, Case{0, false, 0.5, 0}, Case{1.5, false, 0, 0.5},
                   Case{1, true, 0.5, 0}}) {
        PulseRig r([&](std::shared_ptr<SXNode> in) { return SXDelay::make(in, 0.05, 0.5, 15000, c.mix); });
        if (c.stopped) r.delay->stop();
        const auto out = r.render(4096);
        const auto d = std::size_t(std::lround(0.05 * SXSettings::sampleRate()));
        // Both windows cover frames 128 to 384 of a 512-frame pulse, clear of its edges.
        EXPECT_NEAR(SignalAnalysis::rms(SignalAnalysis::slice(out, 128, 256)), c.pulse, 0.005) << c.mix;
        EXPECT_NEAR(SignalAnalysis::rms(SignalAnalysis::slice(out, d + 128, 256)), c.echo, 0.005) << c.mix;
    }
}

TEST_F(SXDelayTest, SilenceInGivesSilenceOut) {
    OfflineChainRig rig;
    // Feedback 1 would keep anything the delay itself added going round, and the limit of 0 below
    // allows not even a tiny residue.
    auto node = SXDelay::make(rig.source(0), 0.01, 1, 22050, 0.5);
    rig.play(node);
    EXPECT_TRUE(SignalAnalysis::isSilent(rig.render(8192), 0));
}

}  // namespace
