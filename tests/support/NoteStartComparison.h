#pragma once
// Whether a note's start sounds as a reference start does: sample for sample, or, where a free-running clock places
// the wave, level for level in windows of 5 ms.
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

inline void expectSameNoteStart(const std::vector<float>& heard, const std::vector<float>& settled, bool levelOnly) {
    using namespace SignalAnalysis;
    ASSERT_EQ(heard.size(), settled.size());
    if (levelOnly) {
        constexpr std::size_t kWindow = 240;
        for (std::size_t from = 0; from + kWindow <= heard.size(); from += kWindow)
            EXPECT_NEAR(rms(slice(heard, from, kWindow)) / rms(slice(settled, from, kWindow)), 1.0, 0.05)
                << "not at the new value " << from << " frames into the note";
        return;
    }
    float largest = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) largest = std::max(largest, std::abs(heard[i] - settled[i]));
    EXPECT_LT(largest, 0.01f * peak(settled)) << "not at the new value from the note's first frame";
}
