#pragma once

#include <atomic>
#include <functional>
#include <memory>

// Dispatch work that can be cancelled until it starts: a cancelled item that is still
// waiting in a queue is skipped when its turn comes.
class DispatchWorkItem {
public:
    explicit DispatchWorkItem(std::function<void()> block) : block_(std::move(block)) {}
    static std::shared_ptr<DispatchWorkItem> make(std::function<void()> block) {
        return std::make_shared<DispatchWorkItem>(std::move(block));
    }

    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

    // Runs the block unless cancelled.
    void perform() {
        if (!cancelled_ && block_) block_();
    }

private:
    std::function<void()> block_;
    std::atomic<bool> cancelled_{false};
};
