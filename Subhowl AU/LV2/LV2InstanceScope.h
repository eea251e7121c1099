#pragma once

#include <cstdint>
#include <mutex>

// The framework keeps some settings process-wide (the sample rate, the audio session's rate and buffer)
// that a unit reads while it is made, allocated or given state. Plug-in instances in one process may run
// at different rates, so every such host call runs inside a scope that holds one process-wide lock and
// sets those settings to the calling instance's values first. Rendering never takes it.
class LV2InstanceScope {
public:
    LV2InstanceScope(double sampleRate, uint32_t blockFrames);
    LV2InstanceScope(const LV2InstanceScope&) = delete;
    LV2InstanceScope& operator=(const LV2InstanceScope&) = delete;

private:
    std::unique_lock<std::recursive_mutex> lock_;
};
