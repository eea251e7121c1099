/*
 * Keeps parallel histories of tempo and time, and derives from them window statistics and the
 * slope and intercept of a line. Each record call trims the histories, appends the new pair,
 * recomputes the statistics and then the line, which reads the means just computed. timeAt works
 * from the stored times alone and uses neither the statistics nor the line.
 */
#include "BPMHistoryStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

template <typename List>
void dropOldestBeyond(List& list, std::size_t limit) {
    // Dropping one entry per call is enough because record adds one at a time: with a limit of 384
    // a list peaks at 385.
    if (limit < list.size()) list.pop_front();
}

std::vector<BPMHistoryStatistics::MeanStd> windows(const std::deque<double>& values, const std::vector<int>& counts) {
    std::vector<BPMHistoryStatistics::MeanStd> stats;
    // A window counts only once the list holds more values than its size: with counts 3 and 6 and
    // five values, only the 3 window is reported, so the result can be shorter than counts.
    for (int h : counts)
        if (h >= 0 && static_cast<std::size_t>(h) < values.size())
            stats.push_back(BPMHistoryStatistics::meanStd(values, static_cast<std::size_t>(h)));
    return stats;
}

}  // namespace

BPMHistoryStatistics::MeanStd BPMHistoryStatistics::meanStd(const std::deque<double>& values, std::size_t newest) {
    const std::size_t n = std::min(newest, values.size());
    if (n == 0) return {};
    const auto first = values.end() - static_cast<std::ptrdiff_t>(n);
    double sum = 0;
    for (auto it = first; it != values.end(); ++it) sum += *it;
    const double mean = sum / static_cast<double>(n);
    if (n < 2) return {mean, 0};
    double squares = 0;
    for (auto it = first; it != values.end(); ++it) squares += (*it - mean) * (*it - mean);
    // Dividing by n - 1 gives the sample deviation: 118, 120 and 122 have mean 120 and squares 8,
    // so the result is 2.
    return {mean, std::sqrt(squares / static_cast<double>(n - 1))};
}

void BPMHistoryStatistics::record(double bpm, uint64_t time) {
    const int largest = historyCounts.empty() ? 0 : *std::max_element(historyCounts.begin(), historyCounts.end());
    if (largest >= 2) {
        const auto limit = static_cast<std::size_t>(largest);
        dropOldestBeyond(bpmHistory, limit);
        dropOldestBeyond(timeHistory, limit);
        dropOldestBeyond(actualTimeHistory, limit);
    }
    bpmHistory.push_back(bpm);
    timeHistory.push_back(static_cast<double>(time));
    actualTimeHistory.push_back(time);

    bpmStats = windows(bpmHistory, historyCounts);
    timeStats = windows(timeHistory, historyCounts);

    const int k = regressionCountIndex;
    if (k < 1 || timeStats.size() < static_cast<std::size_t>(k) || bpmStats.size() < static_cast<std::size_t>(k))
        return;
    const double mT = timeStats[static_cast<std::size_t>(k - 1)].mean;
    const double mB = bpmStats[static_cast<std::size_t>(k - 1)].mean;
    const std::size_t pairs = std::min(timeHistory.size(), bpmHistory.size());
    double products = 0;
    double squares = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        products += (timeHistory[i] - mT) * (bpmHistory[i] - mB);
        squares += (timeHistory[i] - mT) * (timeHistory[i] - mT);
    }
    // All times alike give no line; the previous one stays.
    const double slope = products / squares;
    // This intercept puts the line through the point (mT, mB).
    const double c = mB - mT * slope;
    if (squares > 0 && std::isfinite(slope) && std::isfinite(c)) lineFn = Line{slope, c};
}

uint64_t BPMHistoryStatistics::timeAt(float ratio) const {
    const std::size_t n = timeHistory.size();
    if (n == 0) return 0;
    // A lone time is taken from the integer history, so it avoids double, which holds every whole
    // number only up to 2 to the 53rd.
    if (n == 1) return actualTimeHistory.back();
    const auto index = static_cast<std::size_t>(regressionCountIndex);
    const std::size_t w =
        index < historyCounts.size() ? static_cast<std::size_t>(std::max(historyCounts[index], 0)) : 0;
    // With 100 times and a window of 96 the span starts at index 4; with 96 times or fewer it
    // starts at the oldest.
    const std::size_t s = n > w ? n - w : 0;
    const double a = timeHistory[s];
    const double z = timeHistory[n - 1];
    // Times 1000 and 2000 with ratio 0.25 give 1250; a ratio above 1 extrapolates past the newest
    // time.
    const double t = std::trunc(a + (z - a) * static_cast<double>(ratio));
    // Times that went backwards or a wild ratio must not turn into an out-of-range integer.
    if (!(t > 0)) return 0;
    // The bound is 2 to the 64th, the first double too large for uint64_t, and casting such a
    // value would be undefined.
    if (t >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(t);
}
