/*
 * Builds a program in which a metronome feeds a custom word, and turns the triggers that word
 * counts into handler calls on the main queue. The render side and the queue side share one atomic
 * counter.
 */
#include "SXPeriodicFunction.h"

#include "DispatchQueue.h"
#include "SXLog.h"
#include "SXNumberParameter.h"

#include <cmath>

std::shared_ptr<SXPeriodicFunction> SXPeriodicFunction::make(double every, Handler handler) {
    auto node = std::make_shared<SXPeriodicFunction>(Key());
    node->trigger_->function = node;
    // The user data is in place before the first compile, which duplicates the ugen with it.
    node->triggerFunctionUgen_ = SXCustomUgen::make("triggerFunction", "f", node->trigger_, periodicTrigger);
    // An empty std::function would throw when called, so it becomes a handler that does nothing.
    node->internalHandler_ = handler ? std::move(handler) : Handler([] {});
    std::string sporth;
    if (std::isfinite(every) && every > 0) {
        node->duration_ = every;
        // The word pops the trigger, leaving the two zeros as silent outputs.
        sporth = SXNumberParameter::decimalText(every) + " dmetro (_triggerFunction fe) 0 0";
    } else {
        SXLog("A periodic function needs a finite period above 0 seconds, not", every);
    }
    setUp(node, sporth, {node->triggerFunctionUgen_});
    // Triggers counted by the render thread become handler calls when the main queue drains.
    node->drainHandler_ = DispatchQueue::main().addDrainHandler([trigger = node->trigger_] {
        // The exchange takes the count and clears it in one step, so a trigger arriving meanwhile
        // waits for the next drain.
        for (uint32_t n = trigger->pending.exchange(0, std::memory_order_acq_rel); n > 0; --n)
            if (auto function = trigger->function.lock()) DispatchQueue::main().async([function] { function->internalHandler_(); });
    });
    return node;
}

std::shared_ptr<SXPeriodicFunction> SXPeriodicFunction::withFrequency(double frequency, Handler handler) {
    // 2 Hz gives 0.5 s; 0 Hz gives infinity, which make refuses.
    return make(1.0 / frequency, std::move(handler));
}

SXPeriodicFunction::~SXPeriodicFunction() {
    if (drainHandler_) DispatchQueue::main().removeDrainHandler(drainHandler_);
}

void SXPeriodicFunction::periodicTrigger(SXCustomUgen&, SXSporthStack& stack, std::any& userData) {
    // The pop comes before the test so that the stack stays balanced when there is no trigger.
    if (stack.popFloat() == 0.0f) return;
    if (auto* trigger = std::any_cast<std::shared_ptr<SXPeriodicTrigger>>(&userData))
        (*trigger)->pending.fetch_add(1, std::memory_order_relaxed);
}
