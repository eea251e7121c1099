#pragma once

#include <compare>

// A point on the dispatch clock, in seconds. `DispatchTime::now() + 0.5` is half a second from now.
struct DispatchTime {
    double seconds = 0;

    static DispatchTime now();

    DispatchTime operator+(double delay) const { return {seconds + delay}; }
    double operator-(DispatchTime other) const { return seconds - other.seconds; }
    auto operator<=>(const DispatchTime&) const = default;
};

// The clock that delayed dispatch work runs by: the steady clock, or a manual clock that tests move.
class DispatchClock {
public:
    static DispatchTime now();

    // Stops the clock at its current reading; from now on only advance() moves it.
    static void useManualClock();
    // Stops the clock and sets it to `start` (tests that want readings from a round origin).
    static void useManualClock(DispatchTime start);
    // Back to the steady clock.
    static void useSystemClock();
    static bool isManual();
    // Moves the manual clock forward (a negative or non-finite step is ignored) and wakes every queue.
    static void advance(double seconds);
};

// Holds the manual clock for the life of a test scope.
class DispatchTestClock {
public:
    DispatchTestClock() { DispatchClock::useManualClock(); }
    explicit DispatchTestClock(DispatchTime start) { DispatchClock::useManualClock(start); }
    ~DispatchTestClock() { DispatchClock::useSystemClock(); }
    DispatchTestClock(const DispatchTestClock&) = delete;
    DispatchTestClock& operator=(const DispatchTestClock&) = delete;

    void advance(double seconds) { DispatchClock::advance(seconds); }
    DispatchTime now() const { return DispatchClock::now(); }
};
