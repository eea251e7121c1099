/*
 * Schedules delayed work on the main queue and records it by target address, so that it can be
 * cancelled or counted per target. The record is a mutex-guarded map of weak references: it keeps
 * no item alive, and the target is only a key, never dereferenced. An item takes itself off the
 * record when it runs, and cancelling takes off the target's whole list.
 */
#include "PerformRequests.h"

#include "DispatchQueue.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

std::mutex requestsMutex;
// The caller must hold requestsMutex for as long as it uses the map or anything in it.
std::map<const void*, std::vector<std::weak_ptr<DispatchWorkItem>>>& requests() {
    static std::map<const void*, std::vector<std::weak_ptr<DispatchWorkItem>>> byTarget;
    return byTarget;
}

void forget(const void* target, const DispatchWorkItem* done) {
    std::lock_guard lock(requestsMutex);
    auto it = requests().find(target);
    if (it == requests().end()) return;
    // Expired references are dropped along with the finished item, and an emptied list is erased
    // so that the map does not grow with dead targets.
    std::erase_if(it->second, [&](const auto& weak) {
        auto item = weak.lock();
        return !item || item.get() == done;
    });
    if (it->second.empty()) requests().erase(it);
}

}  // namespace

std::shared_ptr<DispatchWorkItem> PerformRequests::perform(const void* target, double delaySeconds,
                                                           std::function<void()> work) {
    // The item forgets itself when it runs; it reaches itself only through a weak reference.
    auto self = std::make_shared<std::weak_ptr<DispatchWorkItem>>();
    // Capturing the item strongly in its own closure would form a cycle and keep it alive.
    auto item = DispatchWorkItem::make([target, self, work = std::move(work)] {
        // Forgetting comes before the work, so work that cancels or counts its target's requests
        // does not find the running item, and a request it arms anew stays recorded.
        if (auto running = self->lock()) forget(target, running.get());
        work();
    });
    *self = item;
    {
        std::lock_guard lock(requestsMutex);
        // Recorded before it is queued; otherwise a short delay could let the item run and forget
        // itself before its entry existed.
        requests()[target].push_back(item);
    }
    DispatchQueue::main().asyncAfter(DispatchTime::now() + delaySeconds, item);
    return item;
}

void PerformRequests::cancelPreviousPerformRequests(const void* target) {
    std::vector<std::weak_ptr<DispatchWorkItem>> pending;
    {
        std::lock_guard lock(requestsMutex);
        auto it = requests().find(target);
        if (it == requests().end()) return;
        // The list is taken out under the lock and its items cancelled after the lock is released.
        pending.swap(it->second);
        requests().erase(it);
    }
    for (auto& weak : pending)
        if (auto item = weak.lock()) item->cancel();
}

std::size_t PerformRequests::pendingCount(const void* target) {
    std::lock_guard lock(requestsMutex);
    auto it = requests().find(target);
    if (it == requests().end()) return 0;
    // An item cancelled through the pointer perform returned may still be listed, so cancelled and
    // expired ones are left out of the count.
    return std::count_if(it->second.begin(), it->second.end(), [](const auto& weak) {
        auto item = weak.lock();
        return item && !item->isCancelled();
    });
}
