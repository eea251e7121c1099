/*
 * Checks the parameter side of the built-in effects through their common interface, without
 * rendering any audio. `make` turns a unit name into a new effect, and tables of rows are then
 * compared with what the effect publishes, accepts and reads back. Writes outside a range are
 * accepted and clamped, while writes to unknown or read-only ids and NaN are refused. Only the
 * last test calls `prepare`, because the cutoff limit it looks at depends on the sample rate.
 */
#include "BuiltInDelay.h"
#include "BuiltInDistortion.h"
#include "BuiltInDynamicsProcessor.h"
#include "BuiltInHighPass.h"
#include "BuiltInHighShelf.h"
#include "BuiltInLowPass.h"
#include "BuiltInLowShelf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names must match exactly, hyphens and spaces included ("low-pass" but "low shelf"). Whatever
// matches none of the six becomes a BuiltInDelay, which is how "delay" gets its unit.
std::unique_ptr<BuiltInEffect> make(const std::string& unit) {
    if (unit == "distortion") return std::make_unique<BuiltInDistortion>();
    if (unit == "low-pass") return std::make_unique<BuiltInLowPass>();
    if (unit == "high-pass") return std::make_unique<BuiltInHighPass>();
    if (unit == "low shelf") return std::make_unique<BuiltInLowShelf>();
    if (unit == "high shelf") return std::make_unique<BuiltInHighShelf>();
    if (unit == "dynamics") return std::make_unique<BuiltInDynamicsProcessor>();
    return std::make_unique<BuiltInDelay>();
}

}  // namespace

TEST(BuiltInEffectParameters, EachUnitPublishesItsIdentifiersRangesAndDefaults) {
    struct Case {
        std::string unit;
        uint32_t id;
        float min, max, defaultValue;
        bool writable;
    };
    // Rows of one unit must stay together and in the order the unit publishes them, since the loop
    // pairs them by position, not by id. The ids have gaps: the dynamics row with id 4 is that
    // unit's third and is compared with `parameters()[2]`.
    const std::vector<Case> cases{
        {"distortion", 0, 0.1f, 500, 0.1f, true},    {"distortion", 1, 0.1f, 50, 1, true},
        {"distortion", 2, 0, 100, 50, true},         {"distortion", 3, 0, 100, 50, true},
        {"distortion", 4, 0, 100, 0, true},          {"distortion", 5, 0, 100, 50, true},
        {"distortion", 6, 0, 100, 50, true},         {"distortion", 7, 0, 100, 50, true},
        {"distortion", 8, 0, 100, 50, true},         {"distortion", 9, 0, 100, 50, true},
        {"distortion", 10, 0.5f, 8000, 100, true},   {"distortion", 11, 0.5f, 8000, 100, true},
        {"distortion", 12, 0, 100, 50, true},        {"distortion", 13, 0, 100, 0, true},
        {"distortion", 14, -80, 20, -6, true},       {"distortion", 15, 0, 100, 50, true},
        {"low-pass", 0, 10, 22050, 6900, true},      {"low-pass", 1, -20, 40, 0, true},
        {"high-pass", 0, 10, 22050, 6900, true},     {"high-pass", 1, -20, 40, 0, true},
        {"low shelf", 0, 10, 22050, 80, true},       {"low shelf", 1, -40, 40, 0, true},
        {"high shelf", 0, 10, 22050, 10000, true},   {"high shelf", 1, -40, 40, 0, true},
        {"dynamics", 0, -40, 20, -20, true},         {"dynamics", 1, 0.1f, 40, 5, true},
        {"dynamics", 4, 0.0001f, 0.2f, 0.001f, true}, {"dynamics", 5, 0.01f, 3, 0.05f, true},
        {"dynamics", 6, -40, 40, 0, true},           {"dynamics", 1000, -120, 0, 0, false},
        {"dynamics", 2000, -120, 40, -120, false},   {"dynamics", 3000, -120, 80, -120, false},
        {"delay", 0, 0, 100, 100, true},             {"delay", 1, 0, 2, 1, true},
        {"delay", 2, -100, 100, 50, true},           {"delay", 3, 10, 22050, 15000, true},
    };
    std::string current;
    std::size_t count = 0;
    std::unique_ptr<BuiltInEffect> effect;
    for (const auto& c : cases) {
        if (c.unit != current) {
            // Before moving to the next unit, the number of rows used is compared with the number
            // of parameters published, so a parameter without a row is noticed. When the first
            // low-pass row arrives, `count` is 16 for the distortion.
            if (effect) {
                EXPECT_EQ(effect->parameters().size(), count) << current;
            }
            current = c.unit;
            effect = make(c.unit);
            count = 0;
        }
        const BuiltInParameter& info = effect->parameters()[count++];
        EXPECT_EQ(info.id, c.id) << c.unit;
        EXPECT_FLOAT_EQ(info.minValue, c.min) << c.unit << " " << c.id;
        EXPECT_FLOAT_EQ(info.maxValue, c.max) << c.unit << " " << c.id;
        EXPECT_FLOAT_EQ(info.defaultValue, c.defaultValue) << c.unit << " " << c.id;
        EXPECT_EQ(info.writable, c.writable) << c.unit << " " << c.id;
        // The effect has been neither prepared nor written to, so this shows that a new unit
        // already reads back its published defaults, the read-only meters included.
        EXPECT_EQ(effect->parameter(c.id), c.defaultValue) << c.unit << " " << c.id;
    }
    // The loop compares sizes only when the unit changes, so the last unit, the delay with its
    // four rows, has to be checked here.
    EXPECT_EQ(effect->parameters().size(), count) << current;
}

TEST(BuiltInEffectParameters, WritesAreClampedToTheRange) {
    struct Case {
        std::string unit;
        uint32_t id;
        float written;
        // What `parameter` returns after the write: the nearer bound, or the written value itself
        // if it lies in the range.
        float read;
    };
    // FinalMix at 37 is the one value inside its range and must come back unchanged; the other
    // rows land on a bound. Infinity counts as merely too large and ends at the maximum.
    const std::vector<Case> cases{
        {"distortion", BuiltInDistortion::Delay, 0, 0.1f},
        {"distortion", BuiltInDistortion::Delay, 1000, 500},
        {"distortion", BuiltInDistortion::Decimation, 150, 100},
        {"distortion", BuiltInDistortion::Rounding, -20, 0},
        {"distortion", BuiltInDistortion::RingModFreq1, 0.2f, 0.5f},
        {"distortion", BuiltInDistortion::SoftClipGain, -100, -80},
        {"distortion", BuiltInDistortion::FinalMix, 37, 37},
        {"distortion", BuiltInDistortion::FinalMix, 200, 100},
        {"low-pass", BuiltInLowPass::CutoffFrequency, 5, 10},
        {"low-pass", BuiltInLowPass::CutoffFrequency, 30000, 22050},
        {"low-pass", BuiltInLowPass::Resonance, 50, 40},
        {"high-pass", BuiltInHighPass::CutoffFrequency, 5, 10},
        {"high-pass", BuiltInHighPass::Resonance, -50, -20},
        {"low shelf", BuiltInLowShelf::Gain, -60, -40},
        {"high shelf", BuiltInHighShelf::Gain, 60, 40},
        {"high shelf", BuiltInHighShelf::CutoffFrequency, 30000, 22050},
        {"dynamics", BuiltInDynamicsProcessor::Threshold, -50, -40},
        {"dynamics", BuiltInDynamicsProcessor::HeadRoom, 0, 0.1f},
        {"dynamics", BuiltInDynamicsProcessor::AttackTime, 1, 0.2f},
        {"dynamics", BuiltInDynamicsProcessor::ReleaseTime, 5, 3},
        {"dynamics", BuiltInDynamicsProcessor::MasterGain, 50, 40},
        {"delay", BuiltInDelay::DelayTime, 5, 2},
        {"delay", BuiltInDelay::DelayTime, -1, 0},
        {"delay", BuiltInDelay::Feedback, 150, 100},
        {"delay", BuiltInDelay::Feedback, -150, -100},
        {"delay", BuiltInDelay::LowPassCutoff, 0, 10},
        {"delay", BuiltInDelay::WetDryMix, 150, 100},
        {"delay", BuiltInDelay::WetDryMix, INFINITY, 100},
    };
    for (const auto& c : cases) {
        // Each row gets its own effect, so no result depends on a value that an earlier row
        // stored.
        auto effect = make(c.unit);
        // Success is expected even for a clamped write: a false result means that nothing was
        // stored, not that the value was adjusted.
        EXPECT_TRUE(effect->setParameter(c.id, c.written)) << c.unit << " " << c.id;
        EXPECT_EQ(effect->parameter(c.id), c.read) << c.unit << " " << c.id << " := " << c.written;
    }
}

TEST(BuiltInEffectParameters, UnknownReadOnlyAndNaNWritesAreRefusedAndChangeNothing) {
    BuiltInDynamicsProcessor dynamics;
    // -10 lies inside the published range of -120 to 0, so it is the read-only flag alone that
    // makes this write fail.
    EXPECT_FALSE(dynamics.setParameter(BuiltInDynamicsProcessor::CompressionAmount, -10));
    EXPECT_EQ(dynamics.parameter(BuiltInDynamicsProcessor::CompressionAmount), 0.0f);
    EXPECT_FALSE(dynamics.setParameter(2, 1));  // the expansion controls are not part of this unit
    // An unknown id reads as no value at all, which a caller can tell apart from a stored zero.
    EXPECT_EQ(dynamics.parameter(2), std::nullopt);
    // NaN is neither below the minimum nor above the maximum, so comparing it with the bounds
    // gives no value to clamp to. It is refused, and the threshold keeps its default of -20.
    EXPECT_FALSE(dynamics.setParameter(BuiltInDynamicsProcessor::Threshold, NAN));
    EXPECT_EQ(dynamics.parameter(BuiltInDynamicsProcessor::Threshold), -20.0f);

    BuiltInDistortion distortion;
    // The distortion's ids run from 0 to 15, so 16 is the first one past the end.
    EXPECT_FALSE(distortion.setParameter(16, 1));
    EXPECT_EQ(distortion.parameter(16), std::nullopt);
}

TEST(BuiltInEffectParameters, CutoffsAreLimitedToHalfTheSampleRateOncePrepared) {
    for (const std::string unit : {"low-pass", "high-pass", "low shelf", "high shelf", "delay"}) {
        auto effect = make(unit);
        // Every filter unit's cutoff is its parameter 0.
        const uint32_t cutoff = unit == "delay" ? uint32_t{BuiltInDelay::LowPassCutoff} : 0u;
        // Written before `prepare`, 20000 is still within each unit's published maximum of 22050.
        // Preparing at 16000 frames a second must then pull the stored value down to 8000.
        effect->setParameter(cutoff, 20000);
        effect->prepare(16000, 512, 2);
        EXPECT_EQ(effect->parameter(cutoff), 8000.0f) << unit << ": the stored value follows the new rate";
        // After `prepare` the limit applies to new writes as well: 12000 becomes 8000, while 5000
        // below is under the limit and stays as written.
        effect->setParameter(cutoff, 12000);
        EXPECT_EQ(effect->parameter(cutoff), 8000.0f) << unit;
        effect->setParameter(cutoff, 5000);
        EXPECT_EQ(effect->parameter(cutoff), 5000.0f) << unit;
    }
}
