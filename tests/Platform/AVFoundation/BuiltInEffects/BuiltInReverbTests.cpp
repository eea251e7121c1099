/*
 * Feeds impulses, a tone and noise through two reverb units and measures the output: decay times
 * of band-passed responses, the untouched dry path, correlation between channels, where the first
 * reflection falls, and whether samples stay finite and normal. Units are prepared with a rate,
 * block size and channel count before their parameters are set. Signals are then rendered whole
 * through the rig, except in the last test, which calls process block by block. The rate used to
 * prepare a unit must match the one used to build and analyse its signals, or the times measured
 * would be scaled.
 */
#include "BuiltInEffectTestRig.h"
#include "BuiltInReverb.h"
#include "BuiltInReverb2.h"
#include "ReverbAnalysis.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The left response of a unit to a left impulse, fully wet.
template <typename Unit>
std::vector<float> response(Unit& unit, double rate, double seconds) {
    // The right input is silence of the same length, so the output holds only what the left
    // impulse caused.
    Channels in{impulse(std::size_t(seconds * rate)), std::vector<float>(std::size_t(seconds * rate))};
    return renderThrough(unit, in)[0];
}

double reverbDecay(int room) {
    BuiltInReverb unit;
    unit.prepare(44100, 512, 2);
    unit.setParameter(BuiltInReverb::RoomType, float(room));
    // The render outlasts the room's stated decay so the fall can be measured: a decay of 2 s
    // gives 1.5 * 2 + 0.5 = 3.5 s, or 154350 samples.
    const auto out = response(unit, 44100, 1.5 * BuiltInReverb::room(room).decaySeconds + 0.5);
    return ReverbAnalysis::decayTime(ReverbAnalysis::bandPassed(out, 44100, 1000, 4000), 44100);
}

}  // namespace

TEST(BuiltInReverb, FactoryRoomsRingInOrderOfSizeAndNearTheirDecay) {
    const double smallRoom = reverbDecay(0), largeRoom = reverbDecay(2), mediumHall = reverbDecay(3),
                 largeHall = reverbDecay(4), cathedral = reverbDecay(8);
    EXPECT_LT(smallRoom, largeRoom);
    EXPECT_LT(largeRoom, mediumHall);
    EXPECT_LT(mediumHall, largeHall);
    EXPECT_LT(largeHall, cathedral);
    // The tolerance is relative, so a stated decay of 4 s would accept 3 to 5 s. The other rooms
    // are only checked for order.
    EXPECT_NEAR(largeHall, BuiltInReverb::room(4).decaySeconds, 0.25 * BuiltInReverb::room(4).decaySeconds);
}

TEST(BuiltInReverb, MixZeroPassesTheInputAndTheTailsAreDecorrelated) {
    BuiltInReverb unit;
    unit.prepare(44100, 512, 2);
    unit.setParameter(BuiltInReverb::WetDryMix, 0);
    const auto tone = SignalAnalysis::sine(440, 44100, 4096, 0.5);
    // Exact equality: at mix 0 even a rounding error or one sample of delay fails.
    EXPECT_EQ(renderThrough(unit, Channels{tone, tone})[0], tone);
    unit.setParameter(BuiltInReverb::WetDryMix, 100);
    unit.reset();
    const auto out = renderThrough(unit, Channels{impulse(44100), impulse(44100)});
    // Both inputs are the same impulse, so a difference between the channels comes from the unit.
    // The slices start 0.1 s in, and the absolute value makes an inverted copy fail as well.
    EXPECT_LT(std::fabs(ReverbAnalysis::correlation(SignalAnalysis::slice(out[0], 4410, 30000),
                                                    SignalAnalysis::slice(out[1], 4410, 30000))),
              0.3);
}

TEST(BuiltInReverb2, LowAndHighBandsDecayInTheirOwnTimes) {
    BuiltInReverb2 unit;
    unit.prepare(44100, 512, 2);
    unit.setParameter(BuiltInReverb2::DecayTimeAt0Hz, 3);
    unit.setParameter(BuiltInReverb2::DecayTimeAtNyquist, 0.8f);
    const auto out = response(unit, 44100, 4);
    // Each band stands in for one end of the spectrum, and each tolerance is a quarter of the
    // decay time set.
    const double low = ReverbAnalysis::decayTime(ReverbAnalysis::bandPassed(out, 44100, 10, 150), 44100);
    const double high = ReverbAnalysis::decayTime(ReverbAnalysis::bandPassed(out, 44100, 3000, 8000), 44100);
    EXPECT_NEAR(low, 3.0, 0.75);
    EXPECT_NEAR(high, 0.8, 0.2);
}

TEST(BuiltInReverb2, ReflectionsStartAtTheMinimumDelayEvenWhenTheMaximumIsBelowIt) {
    for (const auto& [minimum, maximum] : {std::pair{0.02f, 0.06f}, std::pair{0.06f, 0.02f}}) {
        BuiltInReverb2 unit;
        unit.prepare(10000, 512, 1);
        unit.setParameter(BuiltInReverb2::MinDelayTime, minimum);
        unit.setParameter(BuiltInReverb2::MaxDelayTime, maximum);
        unit.setParameter(BuiltInReverb2::RandomizeReflections, 20);
        const auto out = renderMono(unit, impulse(2000));
        // At 10000 Hz, 0.02 s is sample 200. The swapped pair has a minimum of 0.06 s, yet must
        // also start at 200 and not 600: the smaller time sets the onset, whichever parameter
        // holds it.
        EXPECT_EQ(SignalAnalysis::onset(out, 0), std::optional<std::size_t>(200)) << minimum << " " << maximum;
    }
}

// Thirty seconds of noise through both units at their bounds, at two rates and on one and two channels.
TEST(BuiltInReverbUnits, BoundsStayFiniteAndNormalOverThirtySecondsOfNoise) {
    struct Setting {
        bool second;
        std::vector<std::pair<uint32_t, float>> values;
    };
    const std::vector<Setting> settings = {
        {false, {{BuiltInReverb::RoomType, 8}, {BuiltInReverb::WetDryMix, 100}}},
        {false, {{BuiltInReverb::RoomType, 0}, {BuiltInReverb::WetDryMix, 0}}},
        {true, {{BuiltInReverb2::DecayTimeAt0Hz, 20}, {BuiltInReverb2::DecayTimeAtNyquist, 20}, {BuiltInReverb2::Gain, 20},
                {BuiltInReverb2::RandomizeReflections, 1000}, {BuiltInReverb2::MinDelayTime, 1}}},
        {true, {{BuiltInReverb2::DecayTimeAt0Hz, 0.001f}, {BuiltInReverb2::DecayTimeAtNyquist, 0.001f},
                {BuiltInReverb2::MinDelayTime, 0.0001f}, {BuiltInReverb2::MaxDelayTime, 0.0001f}}},
    };
    for (const double rate : {44100.0, 96000.0}) {
        for (const uint32_t channels : {1u, 2u}) {
            for (const Setting& s : settings) {
                std::unique_ptr<BuiltInEffect> unit;
                if (s.second) unit = std::make_unique<BuiltInReverb2>(); else unit = std::make_unique<BuiltInReverb>();
                unit->prepare(rate, 512, channels);
                for (auto [id, v] : s.values) unit->setParameter(id, v);
                // Seeded anew for each combination, so a failure repeats regardless of which
                // combinations ran before it.
                std::mt19937 random(4);
                std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
                Channels block(channels, std::vector<float>(512));
                std::vector<const float*> in(channels);
                std::vector<float*> out(channels);
                bool clean = true;
                // Whole blocks are rendered, so the run may pass 30 s slightly: 1323000 frames at
                // 44100 Hz take 2584 blocks, 8 frames over. The first bad block ends it.
                for (std::size_t done = 0; done < std::size_t(30 * rate) && clean; done += 512) {
                    for (auto& c : block)
                        for (float& v : c) v = noise(random);
                    // Input and output share memory, so the units are tested processing in place.
                    // The block is overwritten by each call and needs fresh noise before the next.
                    for (uint32_t c = 0; c < channels; ++c) in[c] = out[c] = block[c].data();
                    unit->process(in.data(), out.data(), 512);
                    for (auto& c : block) clean = clean && ReverbAnalysis::isClean(c);
                }
                EXPECT_TRUE(clean) << s.second << " " << rate << " " << channels;
            }
        }
    }
}
