#pragma once

#include "SXCustomUgen.h"
#include "SXOperationGenerator.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class SXPeriodicFunction;

// What the periodic function's custom word hands a trigger to: the render thread only counts triggers here,
// and the main queue, at its next drain, calls the handler once per trigger counted. It refers to the
// periodic function weakly, so the word's user data keeps nothing alive.
struct SXPeriodicTrigger {
    std::atomic<uint32_t> pending{0};
    std::weak_ptr<SXPeriodicFunction> function;
};

// Calls a handler on the main queue at a fixed period, timed by the audio render clock: a generator whose
// program emits a trigger every period and hands it to its custom word "triggerFunction". It outputs silence,
// and fires only while it is part of a running graph and started (it starts stopped). A period that is not a
// finite positive number of seconds is refused (logged): the node is then silent and never fires.
class SXPeriodicFunction : public SXOperationGenerator {
public:
    using Handler = std::function<void()>;

    // Every `every` seconds; with a frequency in hertz, every 1 / frequency seconds.
    static std::shared_ptr<SXPeriodicFunction> make(double every, Handler handler);
    static std::shared_ptr<SXPeriodicFunction> withFrequency(double frequency, Handler handler);
    ~SXPeriodicFunction() override;

    const Handler& internalHandler() const { return internalHandler_; }
    double duration() const { return duration_; }
    const std::shared_ptr<SXCustomUgen>& triggerFunctionUgen() const { return triggerFunctionUgen_; }

    // The word's compute function: pops the trigger; a non-zero one is counted for the main queue.
    static void periodicTrigger(SXCustomUgen& ugen, SXSporthStack& stack, std::any& userData);

private:
    // Made only through make(): a periodic function without its program is not offered.
    struct Key {
        explicit Key() = default;
    };

public:
    explicit SXPeriodicFunction(Key) {}

private:
    Handler internalHandler_ = [] {};
    double duration_ = 1;
    std::shared_ptr<SXCustomUgen> triggerFunctionUgen_;
    std::shared_ptr<SXPeriodicTrigger> trigger_ = std::make_shared<SXPeriodicTrigger>();
    uint64_t drainHandler_ = 0;
};
