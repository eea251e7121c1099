#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// The dezipper of the older kernels: one per parameter, held by value by its kernel. Changes from other
// threads (setters) store single values (atomics) and bump an atomic counter that the render side checks with
// dezipperCheck; setImmediate, init, startRamp and getAndStep move the ramp itself and run on the render thread
// (or while none renders). A ramp may follow one of two curves, blended by skew, and may skip its first offset
// frames.
class ParameterRamper {
public:
    struct InternalData {
        std::atomic<float> uiValue{0};
        std::atomic<float> taper{1.0f};
        std::atomic<float> skew{0};
        std::atomic<uint32_t> offset{0};
        float startValue = 0;
        float goal = 0;
        uint32_t duration = 0;
        uint32_t samplesRemaining = 0;  // 0: the ramp has ended and the value is goal
        std::atomic<int32_t> changeCounter{0};
        int32_t updateCounter = 0;
    };

    explicit ParameterRamper(float value);
    ParameterRamper(ParameterRamper&&) noexcept = default;
    ParameterRamper& operator=(ParameterRamper&&) noexcept = default;

    void setImmediate(float value);
    void init();
    void reset();

    void setTaper(float taper);
    float getTaper() const { return data->taper.load(std::memory_order_relaxed); }
    // Clamped into 0 ... 1.
    void setSkew(float skew);
    float getSkew() const { return data->skew.load(std::memory_order_relaxed); }
    void setOffset(uint32_t offset);
    uint32_t getOffset() const { return data->offset.load(std::memory_order_relaxed); }
    void setUIValue(float value);
    float getUIValue() const { return data->uiValue.load(std::memory_order_relaxed); }

    // Render side: acts on changes made since the last check.
    void dezipperCheck(uint32_t rampFrames);
    void startRamp(float value, uint32_t frames);
    // The value at the current position, without stepping.
    float get() const;
    // Once per frame.
    float getAndStep();

    const InternalData& internalData() const { return *data; }

private:
    // After a setter's store: counts the change for dezipperCheck.
    void noteChange();

    std::unique_ptr<InternalData> data;
};
