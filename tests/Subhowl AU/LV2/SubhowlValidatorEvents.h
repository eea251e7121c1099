#pragma once

// The host events the instrument's run() takes without allocating or locking once warmed up: notes, parameter
// changes, controllers and the pitch wheel (what they announce on the instrument's notification centre waits for
// the plug-in's main queue). Shared by the validator runs with and without an interface open; realtime test
// binaries only.

#include "AllocationCounter.h"
#include "LV2TestHost.h"
#include "LockCounter.h"

#include <functional>
#include <vector>

namespace SubhowlValidatorEvents {

inline constexpr uint32_t kFirstControl = 3;
inline constexpr uint32_t kFrames = 256;

struct Change {
    const char* name;
    std::function<void()> prepare;  // sets the instance's input for its next run
};

inline std::vector<Change> changes(LV2TestInstance& synth) {
    auto* s = &synth;
    return {
        {"notes", [s] { s->noteOn(10, 40); s->noteOff(200, 36); }},
        {"nothing", [] {}},
        {"one parameter change", [s] { s->setControl("subhowlcutoff", s->control("subhowlcutoff") * 0.9f); }},
        {"every parameter", [s] {
             for (std::size_t p = kFirstControl; p < s->controls().size(); ++p) s->controls()[p] *= 0.99f;
         }},
        {"the mod wheel", [s] { s->addMIDI(0, {0xB0, 1, 50}); }},
        {"a host's panic", [s] {
             s->noteOn(0, 40);
             s->addMIDI(10, {0xB0, 123, 0});
             s->addMIDI(20, {0xB0, 120, 0});
         }},
        {"a controller at every frame", [s] {
             for (int64_t f = 0; f < kFrames; ++f) s->addMIDI(f, {0xB0, uint8_t(f % 2 ? 74 : 1), uint8_t(f % 128)});
         }},
        {"the pitch wheel at every frame", [s] {
             for (int64_t f = 0; f < kFrames; ++f) s->addMIDI(f, {0xE0, uint8_t(f % 128), 64});
         }},
    };
}

// Allocations (and locks taken) of one run() after `prepare` changed the instance's input.
inline std::size_t allocationsOfOneRun(LV2TestInstance& synth, const std::function<void()>& prepare,
                                       std::size_t* locks = nullptr) {
    prepare();
    AllocationCounter::reset();
    LockCounter::reset();
    {
        AllocationCounter::Scope counting;
        LockCounter::Scope countingLocks;
        synth.runInPlace(kFrames);
    }
    if (locks) *locks = LockCounter::count();
    return AllocationCounter::count();
}

}  // namespace SubhowlValidatorEvents
