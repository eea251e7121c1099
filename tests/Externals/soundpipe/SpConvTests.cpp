/*
 * Checks the partitioned convolution against a plain double-precision sum, and checks that a
 * refused setup is reported and stays silent. Convolution binds the caller's response as a table,
 * keeps the init status for the test to inspect, and feeds samples one at a time. The output comes
 * one partition late, so the comparison shifts by that many samples.
 */
#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A convolution on a table that wraps `response`, destroyed with the test.
struct Convolution {
    // The table wraps the vector's own storage, so the response must outlive this object and must
    // not be resized meanwhile.
    Convolution(sp_data* sp, std::vector<float>& response, float partition) : sp(sp) {
        sp_ftbl_bind(sp, &table, response.data(), response.size());
        sp_conv_create(&module);
        status = sp_conv_init(sp, module, table, partition);
    }
    ~Convolution() {
        // The module was initialised from the table, so it goes first.
        sp_conv_destroy(&module);
        sp_ftbl_destroy(&table);
    }
    std::vector<float> run(const std::vector<float>& in) {
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            float x = in[i];
            sp_conv_compute(sp, module, &x, &out[i]);
        }
        return out;
    }
    sp_data* sp;
    sp_ftbl* table = nullptr;
    sp_conv* module = nullptr;
    int status = SP_NOT_OK;
};

}  // namespace

TEST(SpConv, EqualsADirectConvolutionOnePartitionLate) {
    struct Case {
        std::size_t responseLength;
        float partition;
    };
    SoundpipeTestContext context;
    // The lengths cover a response shorter than one partition, several partitions with a
    // part-filled last one, and 4097 = 2 * 2048 + 1, where the third partition holds a single
    // sample.
    for (const Case c : {Case{64, 256}, Case{1000, 256}, Case{5000, 1024}, Case{3, 4}, Case{4097, 2048}}) {
        auto response = SignalAnalysis::noise(c.responseLength, 7);
        for (std::size_t i = 0; i < response.size(); ++i) response[i] *= float(std::exp(-double(i) / 500));
        Convolution conv{context.sp, response, c.partition};
        ASSERT_EQ(conv.status, SP_OK);
        // Three extra partitions keep the comparison going past the full response: 1000 with 256
        // gives 1768 samples, 1512 of them after the latency.
        const auto in = SignalAnalysis::noise(c.responseLength + 3 * std::size_t(c.partition), 3);
        const auto out = conv.run(in);
        const std::size_t latency = std::size_t(c.partition);
        for (std::size_t n = 0; n < latency; ++n) ASSERT_EQ(out[n], 0.0f);
        double worst = 0;
        for (std::size_t n = latency; n < out.size(); ++n) {
            double direct = 0;
            const std::size_t m = n - latency;
            // The bound k <= m stops at the first input sample; without it the unsigned m - k
            // would wrap around.
            for (std::size_t k = 0; k < response.size() && k <= m; ++k) direct += double(response[k]) * in[m - k];
            worst = std::max(worst, std::fabs(direct - out[n]));
        }
        EXPECT_LT(worst, 1e-4) << c.responseLength << " " << c.partition;
    }
}

TEST(SpConv, RefusesPartitionsThatAreNotPowersOfTwoOfAtLeastFourAndThenOutputsSilence) {
    SoundpipeTestContext context;
    auto response = SignalAnalysis::noise(100, 1);
    for (const float partition : {1000.0f, 2.0f, 0.0f, -256.0f, NAN, 3.0f}) {
        Convolution conv{context.sp, response, partition};
        EXPECT_EQ(conv.status, SP_NOT_OK) << partition;
        // 3000 samples exceed every partition size in the list, so the zeros can't be mere
        // latency.
        for (float v : conv.run(SignalAnalysis::noise(3000, 2))) ASSERT_EQ(v, 0.0f);
    }
    std::vector<float> empty;
    Convolution none{context.sp, empty, 256};
    EXPECT_EQ(none.status, SP_NOT_OK);
    EXPECT_EQ(none.run(SignalAnalysis::noise(600, 2)), std::vector<float>(600, 0.0f));
}
