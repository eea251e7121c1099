#include "BPMHistoryAveraging.h"

#include "BPMHistoryStatistics.h"

void BPMHistoryAveraging::record(double value) {
    // A negative limit keeps only the newest value, as 0 does.
    while (!bpmHistory.empty() && countLimit < static_cast<long long>(bpmHistory.size())) bpmHistory.pop_front();
    bpmHistory.push_back(value);
    if (bpmHistory.size() == 1) {
        results = {value, 0};
        return;
    }
    auto stats = BPMHistoryStatistics::meanStd(bpmHistory, bpmHistory.size());
    results = {stats.mean, stats.std};
}
