#pragma once

#include <functional>
#include <memory>

// A preset list's start-up reading on a thread of its own: the thread that makes the list goes on at once (a host's
// thread making its first instance, however long the user's list), and whoever needs what was read waits for it.
// The thread ends as soon as it has read; nothing joins it, so a process that never needs the list never waits.
class PresetsListReading {
public:
    // Starts `read` on the reading thread. What it throws is logged: the reading ends there.
    explicit PresetsListReading(std::function<void()> read);
    // Waits for the reading to end: what it reads goes with its owner.
    ~PresetsListReading();
    PresetsListReading(const PresetsListReading&) = delete;
    PresetsListReading& operator=(const PresetsListReading&) = delete;

    // Returns once the reading has ended, at once from then on; what it wrote is then seen. Never on the reading
    // thread itself.
    void wait() const;
    bool isDone() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
