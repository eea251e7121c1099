#include "CGGradient.h"

#include <algorithm>

CGGradient::CGGradient(const std::vector<CGColor>& colors, const std::vector<CGFloat>& locations) {
    const size_t n = colors.size();
    stops_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        CGFloat loc = i < locations.size() ? locations[i] : (n > 1 ? CGFloat(i) / CGFloat(n - 1) : 0);
        stops_.push_back({std::clamp(loc, 0.0, 1.0), colors[i]});
    }
    // Stable, so stops at a shared location keep the order they were given in.
    std::stable_sort(stops_.begin(), stops_.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
}
