#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The frames at which the metronome fires over the first `frames` calls.
std::vector<int> dmetroFirings(int rate, float time, int frames) {
    SoundpipeTestContext context{rate};
    sp_dmetro* metro = nullptr;
    sp_dmetro_create(&metro);
    sp_dmetro_init(context.sp, metro);
    metro->time = time;
    std::vector<int> fired;
    for (int i = 0; i < frames; ++i) {
        float out = -1.0f;
        sp_dmetro_compute(context.sp, metro, nullptr, &out);
        if (out == 1.0f) fired.push_back(i);
    }
    sp_dmetro_destroy(&metro);
    return fired;
}

}  // namespace

// The period is the rate times the time truncated, plus one frame, with the product in single precision: the
// float nearest a decimal time times the rate lands on the whole number (0.01 s at 44.1 kHz is 441, so 442
// frames) where a double product would fall just short of it.
TEST(SpDmetro, FiresAtOnceThenEverySinglePrecisionPeriodPlusOneFrame) {
    struct Case {
        int rate;
        float time;
        int period;
    };
    for (const Case c : {Case{44100, 0.01f, 442}, Case{44100, 0.02f, 883}, Case{48000, 0.005f, 241},
                         Case{48000, 0.011f, 529}, Case{48000, 0.25f, 12001}, Case{10, 0.35f, 4},
                         Case{44100, 0.0f, 1}, Case{44100, -1.0f, 1}}) {
        const auto fired = dmetroFirings(c.rate, c.time, 3 * c.period + 1);
        EXPECT_EQ(fired, (std::vector<int>{0, c.period, 2 * c.period, 3 * c.period})) << c.rate << " Hz, " << c.time << " s";
    }
}
