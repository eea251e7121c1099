#pragma once

#include "DispatchWorkItem.h"

#include <functional>
#include <memory>

// Delayed performs bound to a target object, run on the main queue: `perform` arms one, and
// `cancelPreviousPerformRequests` cancels every one still pending for that target.
class PerformRequests {
public:
    static std::shared_ptr<DispatchWorkItem> perform(const void* target, double delaySeconds, std::function<void()> work);
    static void cancelPreviousPerformRequests(const void* target);
    static std::size_t pendingCount(const void* target);
};
