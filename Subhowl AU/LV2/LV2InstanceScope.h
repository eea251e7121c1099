#pragma once

#include "LV2FrameworkContext.h"

#include <cstdint>
#include <mutex>

// The framework keeps some state process-wide that a unit reads and writes while it is made, allocated or
// given state: the settings' sample rate, the audio session's rate and buffer, the engine manager's engine
// and output. Plug-in instances in one process each need their own, so every such host call runs inside a
// scope that holds one process-wide lock, sets the settings to the calling instance's rate and block, and
// puts the instance's engine-manager members in place (taking them back, changed, when it ends). Rendering
// never takes it.
class LV2InstanceScope {
public:
    LV2InstanceScope(double sampleRate, uint32_t blockFrames, LV2FrameworkContext& context);
    ~LV2InstanceScope();
    LV2InstanceScope(const LV2InstanceScope&) = delete;
    LV2InstanceScope& operator=(const LV2InstanceScope&) = delete;

private:
    std::unique_lock<std::recursive_mutex> lock_;
    LV2FrameworkContext& context_;
    bool swapped_ = false;  // a nested scope of the same instance finds its members in place already
};
