/*
 * Queues work in a map sorted by deadline, then by order of queuing, and runs it against the
 * steady clock or a manual one. handles_ maps each handle to its key in items_, so the two must
 * change together. drain and pump both run work through runDue.
 */
#include "UIRunLoop.h"

#include <chrono>

UIRunLoop& UIRunLoop::main() {
    static UIRunLoop loop;
    return loop;
}

double UIRunLoop::now() const {
    if (manual_) return manualNow_;
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void UIRunLoop::useManualClock(bool manual) {
    if (manual == manual_) return;
    // Pending deadlines keep their distance from now in the new clock.
    const double before = now();
    manual_ = manual;
    if (manual) manualNow_ = 0;
    // Work due at 503 when the old clock reads 500 is due at 3 on a fresh manual clock.
    const double shift = now() - before;
    std::map<Key, Work> moved;
    for (auto& [key, work] : items_) {
        const Key k{key.deadline + shift, key.order};
        moved.emplace(k, std::move(work));
        handles_[key.order] = k;
    }
    items_ = std::move(moved);
}

uint64_t UIRunLoop::asyncAfter(double delay, Work work) {
    const Key key{now() + (delay > 0 ? delay : 0), nextOrder_++};
    items_.emplace(key, std::move(work));
    handles_[key.order] = key;
    return key.order;
}

void UIRunLoop::cancel(uint64_t handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return;
    items_.erase(it->second);
    handles_.erase(it);
}

size_t UIRunLoop::runDue(double limit) {
    size_t ran = 0;
    while (!items_.empty() && items_.begin()->first.deadline <= limit) {
        // The item leaves both maps before it runs, so its work may queue, cancel or reset freely.
        auto node = items_.extract(items_.begin());
        handles_.erase(node.key().order);
        if (manual_ && node.key().deadline > manualNow_) manualNow_ = node.key().deadline;
        node.mapped()();
        ++ran;
    }
    return ran;
}

size_t UIRunLoop::drain() { return runDue(now()); }

size_t UIRunLoop::pump(double until) {
    if (!manual_) return drain();
    const size_t ran = runDue(until);
    if (until > manualNow_) manualNow_ = until;
    return ran;
}

std::optional<double> UIRunLoop::nextDeadline() const {
    if (items_.empty()) return std::nullopt;
    return items_.begin()->first.deadline;
}

void UIRunLoop::reset() {
    // nextOrder_ keeps counting, so a handle from before the reset cannot cancel later work.
    items_.clear();
    handles_.clear();
    manualNow_ = 0;
}
