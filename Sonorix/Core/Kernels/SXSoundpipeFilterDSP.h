#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "SXFilterParameter.h"
#include "SXLinearParameterRamp.h"
#include "SXSoundpipeDSPBase.h"

// A filter member's Soundpipe module: its life-cycle functions, how the ramp values (in address order) reach
// its fields every frame, and the fixed fields set right after each init (none when null).
template <typename Module>
struct SXFilterModule {
    int (*create)(Module**);
    int (*init)(sp_data*, Module*);
    int (*compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*);
    int (*destroy)(Module**);
    void (*apply)(Module*, const float* values);
    void (*configure)(Module*) = nullptr;
};

// The filter family's kernel: one module object per channel (at least two, so that one- and two-channel
// streams keep the channel-0 object and the other-channel object), one linear ramp per parameter.
//
// Addresses 0 ... n-1 are the parameters; address n is the ramp duration (seconds, read back in whole seconds).
// A value is clamped to its parameter's range as it is set, and a value that is not a finite number is ignored
// (the previous target stays: one NaN would silence a recursive filter for good). The ramps step every eighth
// frame of the render buffer; the module fields follow them every frame. Stopped, the kernel copies its input
// to its output while the ramps keep stepping. Render events are ignored (startRamp does nothing).
//
// Threads: targets and durations are atomics in the ramps; clear() comes as a request on the hand-off. init
// and deinit run while no render runs. process never allocates or locks.
template <typename Module>
class SXSoundpipeFilterDSP : public SXSoundpipeDSPBase {
public:
    static constexpr std::size_t kMaxParameters = 4;

    SXSoundpipeFilterDSP(const SXFilterModule<Module>& module, std::span<const SXFilterParameter> parameters)
        : module_(module),
          parameters_(parameters.begin(), parameters.begin() + std::min(parameters.size(), kMaxParameters)) {
        for (std::size_t p = 0; p < parameters_.size(); ++p) ramps_[p].setTarget(float(parameters_[p].defaultValue), true);
    }
    ~SXSoundpipeFilterDSP() override { destroyModules(); }

    AUParameterAddress rampDurationAddress() const { return parameters_.size(); }

    void init(int32_t channels, double rate) override {
        SXSoundpipeDSPBase::init(channels, rate);
        destroyModules();
        modules_.assign(std::size_t(std::max(channels, 2)), nullptr);
        float defaults[kMaxParameters] = {};
        for (std::size_t p = 0; p < parameters_.size(); ++p) defaults[p] = float(parameters_[p].defaultValue);
        for (Module*& m : modules_) {
            module_.create(&m);
            module_.init(sp, m);
            if (module_.configure) module_.configure(m);
            module_.apply(m, defaults);
        }
    }

    void deinit() override { destroyModules(); }

    // Clears the filters' memory. Runs where the unit's hand-off applies its clear request: on the render thread
    // at the start of a cycle, or at once while none runs.
    void clear() override { resetModules(); }

    void setParameter(AUParameterAddress address, float value, bool immediate) override {
        if (!std::isfinite(value)) return;
        if (address < parameters_.size()) {
            const SXFilterParameter& range = parameters_[address];
            setRampTarget(ramps_[address], std::clamp(value, float(range.lower), float(range.upper)), immediate);
        } else if (address == rampDurationAddress()) {
            const auto samples = int64_t(std::trunc(float(std::trunc(sampleRate)) * value));
            for (std::size_t p = 0; p < parameters_.size(); ++p)
                ramps_[p].setDurationInSamples(std::max<int64_t>(samples, 0));
        }
    }

    float getParameter(AUParameterAddress address) override {
        // The last value set (clamped), not the value in flight.
        if (address < parameters_.size()) return ramps_[address].getPendingTarget();
        if (address == rampDurationAddress()) {
            const auto rate = int64_t(std::trunc(sampleRate));
            return rate > 0 && !parameters_.empty() ? float(ramps_[0].getDurationInSamples() / rate) : 0.0f;
        }
        return 0.0f;
    }

    void process(uint32_t frameCount, uint32_t bufferOffset) override {
        lastDifference_ = 0;
        if (!outBufferListPtr || modules_.empty()) return;
        const uint32_t inputs = inBufferListPtr ? inBufferListPtr->mNumberBuffers : 0;
        const std::size_t channels = std::min<std::size_t>(
            {std::size_t(std::max(channelCount, 0)), outBufferListPtr->mNumberBuffers, modules_.size()});
        const bool running = isStarted();
        double difference = 0;
        float values[kMaxParameters] = {};
        for (uint32_t i = 0; i < frameCount; ++i) {
            const uint32_t t = bufferOffset + i;
            if (t % 8 == 0) {
                for (std::size_t p = 0; p < parameters_.size(); ++p) ramps_[p].valueAtSample(now + i);
            }
            for (std::size_t p = 0; p < parameters_.size(); ++p) values[p] = ramps_[p].getValue();
            for (std::size_t c = 0; c < channels; ++c) {
                float in = c < inputs ? static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[t] : 0.0f;
                float* out = static_cast<float*>(outBufferListPtr->mBuffers[c].mData) + t;
                if (running) {
                    module_.apply(modules_[c], values);
                    module_.compute(sp, modules_[c], &in, out);
                    if (measuresDifference_) difference += std::fabs(double(in) - double(*out));
                } else {
                    *out = in;
                }
            }
        }
        lastDifference_ = difference;
    }

    const SXLinearParameterRamp& ramp(std::size_t address) const { return ramps_[address]; }
    std::size_t moduleCount() const { return modules_.size(); }
    const Module* moduleObject(std::size_t index) const { return index < modules_.size() ? modules_[index] : nullptr; }

protected:
    // A member that reports how much it changes its input asks for the sum of |input - output| over every
    // sample of each process call (the input as read before the module runs, so also in place); 0 when stopped.
    void measureDifference() { measuresDifference_ = true; }
    double lastDifference() const { return lastDifference_; }

private:
    void destroyModules() {
        for (Module*& m : modules_) {
            if (m) module_.destroy(&m);
        }
        modules_.clear();
    }
    // Re-initialises every module object on its context: state cleared, fixed fields set again. The ramps' values
    // reach the fields again at the next frame. Never allocates once init has sized the objects for this rate.
    void resetModules() {
        for (Module* m : modules_) {
            module_.init(sp, m);
            if (module_.configure) module_.configure(m);
        }
    }

    SXFilterModule<Module> module_;
    std::vector<SXFilterParameter> parameters_;
    std::array<SXLinearParameterRamp, kMaxParameters> ramps_{};
    std::vector<Module*> modules_;
    bool measuresDifference_ = false;
    double lastDifference_ = 0;
};
