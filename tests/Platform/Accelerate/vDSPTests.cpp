#include "vDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The root mean square of the elements the stride picks: constant, full-scale sine, strided and empty.
TEST(vDSP, RmsqvMeasuresTheStridedElements) {
    std::vector<float> sine(4410);
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = float(std::sin(2 * std::numbers::pi * 100 * i / 44100.0));
    const std::vector<float> constant(64, -0.5f);
    const std::vector<float> interleaved{3, 100, 4, 100, 0, 100, 0, 100};
    float c = -1;
    vDSP_rmsqv(constant.data(), 1, &c, constant.size());
    EXPECT_FLOAT_EQ(c, 0.5f);
    vDSP_rmsqv(sine.data(), 1, &c, sine.size());
    EXPECT_NEAR(c, std::sqrt(0.5), 1e-5);
    vDSP_rmsqv(interleaved.data(), 2, &c, 4);
    EXPECT_FLOAT_EQ(c, 2.5f);  // sqrt((9 + 16) / 4)
    vDSP_rmsqv(interleaved.data() + 6, -2, &c, 4);
    EXPECT_FLOAT_EQ(c, 2.5f);
    vDSP_rmsqv(constant.data(), 1, &c, 0);
    EXPECT_EQ(c, 0.0f);
}

}  // namespace
