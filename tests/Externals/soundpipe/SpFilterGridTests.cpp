/*
 * Drives every filter in one table through the same two stress tests. MAKE and wrap hide each
 * module's type behind AnyFilter, which offers a tick function and field setters by index; Member
 * pairs such a factory with the ranges of those fields. The first test moves all fields to their
 * minimum, maximum and default and then at random, checking each output sample. The second feeds
 * one bad sample and asks for a usable signal afterwards.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Every filter module over the whole range its kernel allows, bounds included, with the fields jumping every few
// frames: nothing non-finite or subnormal ever comes out, and a non-finite input does not stay in the state.

namespace {

// The table's braces follow this order, so {12, 22050, 1000} means 12 to 22050 with 1000 as the
// default.
struct Range {
    float min, max, initial;
};

// A module behind one interface: a sample in, a sample out, and its fields by index.
struct AnyFilter {
    std::function<float(float)> tick;
    // Setter i belongs to ranges[i] of the Member; the tests index both with the same number.
    std::vector<std::function<void(float)>> set;
    // Keeps the module alive without naming its type; a shared_ptr<void> still runs the deleter of
    // the object it was made from.
    std::shared_ptr<void> owner;
};

// The order of the member pointers fixes the setter indices, so it must match the order of the
// ranges in the table.
template <typename Module>
AnyFilter wrap(std::shared_ptr<SoundpipeFilter<Module>> filter, std::vector<float Module::*> fields) {
    AnyFilter any;
    any.tick = [filter](float x) { return filter->tick(x); };
    // Both captures are by value because the setters outlive this loop and this function.
    for (auto field : fields) any.set.push_back([filter, field](float v) { filter->module->*field = v; });
    any.owner = filter;
    return any;
}

// Builds a factory, not a filter: the name is pasted into the module's type and its four
// functions, and the remaining arguments become the member pointers for wrap. Each call creates a
// new module on the given context, which has to outlive it.
#define MAKE(name, ...)                                                                                        \
    [](SoundpipeTestContext& c) {                                                                              \
        return wrap<sp_##name>(std::make_shared<SoundpipeFilter<sp_##name>>(c.sp, sp_##name##_create,        \
                                                                              sp_##name##_init,                \
                                                                              sp_##name##_compute,             \
                                                                              sp_##name##_destroy),            \
                               {__VA_ARGS__});                                                                 \
    }

struct Member {
    std::string name;
    std::function<AnyFilter(SoundpipeTestContext&)> make;
    // One entry per field named in MAKE, in the same order; a missing entry would leave a field at
    // its init value, an extra one would index past the setters.
    std::vector<Range> ranges;
};

// The table is built once, on the first call, and shared by both tests.
const std::vector<Member>& members() {
    static const std::vector<Member> all = {
        {"moogladder", MAKE(moogladder, &sp_moogladder::freq, &sp_moogladder::res), {{12, 22050, 1000}, {0, 2, 0.5}}},
        {"wpkorg35", MAKE(wpkorg35, &sp_wpkorg35::cutoff, &sp_wpkorg35::res, &sp_wpkorg35::saturation),
         {{0, 22050, 1000}, {0, 2, 1}, {0, 10, 0}}},
        {"tbvcf", MAKE(tbvcf, &sp_tbvcf::fco, &sp_tbvcf::res, &sp_tbvcf::dist, &sp_tbvcf::asym),
         {{12, 20000, 500}, {0, 2, 0.5}, {0, 4, 2}, {0, 1, 0.5}}},
        {"lpf18", MAKE(lpf18, &sp_lpf18::dist, &sp_lpf18::cutoff, &sp_lpf18::res),
         {{0, 2, 0.5}, {12, 20000, 1500}, {0, 2, 0.5}}},
        {"reson", MAKE(reson, &sp_reson::freq, &sp_reson::bw), {{100, 20000, 4000}, {0, 10000, 1000}}},
        {"tone", MAKE(tone, &sp_tone::hp), {{12, 20000, 1000}}},
        {"atone", MAKE(atone, &sp_atone::hp), {{12, 20000, 1000}}},
        {"pareq", MAKE(pareq, &sp_pareq::fc, &sp_pareq::v, &sp_pareq::q, &sp_pareq::mode),
         {{12, 20000, 1000}, {0, 10, 1}, {0, 2, 0.707f}, {0, 2, 0}}},
        {"eqfil", MAKE(eqfil, &sp_eqfil::freq, &sp_eqfil::bw, &sp_eqfil::gain),
         {{12, 20000, 1000}, {0, 20000, 100}, {0, 10, 10}}},
        {"butlp", MAKE(butlp, &sp_butlp::freq), {{12, 20000, 1000}}},
        {"buthp", MAKE(buthp, &sp_buthp::freq), {{12, 20000, 500}}},
        {"butbp", MAKE(butbp, &sp_butbp::freq, &sp_butbp::bw), {{12, 20000, 2000}, {0, 20000, 100}}},
        {"butbr", MAKE(butbr, &sp_butbr::freq, &sp_butbr::bw), {{12, 20000, 3000}, {0, 20000, 2000}}},
        {"fofilt", MAKE(fofilt, &sp_fofilt::freq, &sp_fofilt::atk, &sp_fofilt::dec),
         {{12, 20000, 1000}, {0, 0.1f, 0.007f}, {0, 0.1f, 0.04f}}},
        {"mode", MAKE(mode, &sp_mode::freq, &sp_mode::q), {{12, 20000, 500}, {0, 100, 50}}},
        {"streson", MAKE(streson, &sp_streson::freq, &sp_streson::fdbgain), {{12, 10000, 100}, {0, 1, 0.95f}}},
    };
    return all;
}

#undef MAKE

enum class Signal { Noise, Sine, Impulse, Silence };

// n counts frames over the whole run, not per stage, so the impulse fires once and the later
// stages hear only its decay. Noise advances the caller's generator by drawing from it.
float signalSample(Signal signal, std::size_t n, int rate, std::minstd_rand& random) {
    switch (signal) {
        case Signal::Noise: return std::uniform_real_distribution<float>(-1, 1)(random);
        case Signal::Sine: return float(std::sin(2 * 3.141592653589793 * 440 * double(n) / rate));
        case Signal::Impulse: return n == 0 ? 1.0f : 0.0f;
        case Signal::Silence: return 0.0f;
    }
    // Not reached for the four signals; it gives the function a return value on every path.
    return 0;
}

// Zero passes, because it has a class of its own. Subnormals are nonzero values below about
// 1.2e-38, typical of a decaying tail, and can be very slow to compute with.
bool clean(float v) { return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL; }

}  // namespace

TEST(SpFilterGrid, EveryModuleStaysCleanOverItsWholeRange) {
    for (const Member& member : members()) {
        for (int rate : {44100, 48000, 96000}) {
            for (Signal signal : {Signal::Noise, Signal::Sine, Signal::Impulse, Signal::Silence}) {
                // Declared before the filter, so it is destroyed after it.
                SoundpipeTestContext context(rate);
                AnyFilter filter = member.make(context);
                std::minstd_rand random(7);
                // Shared by all render calls, so the signal runs on without a break when the
                // fields jump.
                std::size_t n = 0;
                auto render = [&](std::size_t frames, const char* stage) {
                    for (std::size_t i = 0; i < frames; ++i, ++n) {
                        const float y = filter.tick(signalSample(signal, n, rate, random));
                        // A failed ASSERT leaves only this lambda, so the test still goes on to
                        // the next stage.
                        ASSERT_TRUE(clean(y)) << member.name << " " << stage << " at " << rate << " signal "
                                              << int(signal) << " frame " << n << ": " << y;
                    }
                };
                // Sets all fields at once, before any sample is computed, so the filter sees the
                // new combination and not a mixture.
                const auto setAll = [&](auto pick) {
                    for (std::size_t p = 0; p < member.ranges.size(); ++p) filter.set[p](pick(member.ranges[p]));
                };
                setAll([](Range r) { return r.min; });
                render(512, "minimum");
                setAll([](Range r) { return r.max; });
                // The filter is not reset between stages, so this is also a jump from all minimums
                // to all maximums with the old state in place.
                render(512, "maximum");
                setAll([](Range r) { return r.initial; });
                render(512, "default");
                std::uniform_int_distribution<int> gap(8, 64);
                for (int jumps = 0; jumps < 100; ++jumps) {
                    // The field values come from the same seeded generator as the noise, so a
                    // failing run can be repeated exactly, but adding a draw changes everything
                    // after it.
                    setAll([&](Range r) { return std::uniform_real_distribution<float>(r.min, r.max)(random); });
                    render(std::size_t(gap(random)), "random");
                }
            }
        }
    }
}

TEST(SpFilterGrid, ANonFiniteInputDoesNotSilenceAModuleForGood) {
    for (const Member& member : members()) {
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            SoundpipeTestContext context;
            AnyFilter filter = member.make(context);
            // Default settings are used so that every module passes enough of the 440 Hz tone for
            // the level check below.
            for (std::size_t p = 0; p < member.ranges.size(); ++p) filter.set[p](member.ranges[p].initial);
            filter.tick(bad);
            std::vector<float> out;
            for (float x : SignalAnalysis::sine(440, 44100, 8820, 0.5)) out.push_back(filter.tick(x));
            // The first 4410 samples, a tenth of a second, are allowed for recovery and are not
            // checked.
            for (float v : SignalAnalysis::slice(out, 4410, 4410)) ASSERT_TRUE(std::isfinite(v)) << member.name << " " << bad;
            // Finite output alone would also be met by a filter stuck at zero, so the tone has to
            // be audible again.
            EXPECT_GT(SignalAnalysis::rms(SignalAnalysis::slice(out, 4410, 4410)), 1e-4) << member.name << " " << bad;
        }
    }
}
