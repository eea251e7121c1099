#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// The tempo listener's measurement history: raw tempi with their clock times, the mean and standard
// deviation of the newest 3, 6, … 384 of each, and a regression line of tempo over time that smooths
// out clock jitter. Every list is bounded (at most 385 entries), so each measurement costs the same.
struct BPMHistoryStatistics {
    struct MeanStd {
        double mean = 0;
        double std = 0;
    };
    struct Line {
        double slope = 0;
        double c = 0;
    };

    int regressionCountIndex = 5;
    std::vector<int> historyCounts{3, 6, 12, 24, 48, 96, 192, 384};
    std::deque<double> bpmHistory;
    std::deque<uint64_t> actualTimeHistory;
    std::deque<double> timeHistory;
    std::vector<MeanStd> bpmStats;
    std::vector<MeanStd> timeStats;
    std::optional<Line> lineFn;

    void record(double bpm, uint64_t time);
    // The time a fraction `ratio` of the way from the start of the newest 96 measurements to the newest.
    uint64_t timeAt(float ratio) const;

    // Mean and sample standard deviation (0 for fewer than two values).
    static MeanStd meanStd(const std::deque<double>& values, std::size_t newest);
};
