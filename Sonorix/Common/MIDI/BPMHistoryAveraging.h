#pragma once

#include <deque>

// A moving average of the tempo listener's refined tempi over the newest countLimit + 1 values.
struct BPMHistoryAveraging {
    struct Results {
        double avg = 0;
        double std = 0;
    };

    std::deque<double> bpmHistory;
    int countLimit = 0;
    Results results;

    void record(double value);
};
