#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "SXFilterParameter.h"
#include "SXLinearParameterRamp.h"
#include "SXSoundpipeDSPBase.h"

// A member's Soundpipe module: its life-cycle functions, how the ramp values (in address order) reach its fields
// every frame, and the fixed fields set right after each init (none when null).
//
// Three optional traits serve the delays and reverbs: a module that renders the first two channels as one
// stereo pair (computePair instead of compute); a module sized by a loop time, initialised with the kernel's
// loop time (initializeConstant, 0.1 s until then) instead of init; and a member whose values reach the module
// unclamped.
template <typename Module>
struct SXFilterModule {
    int (*create)(Module**);
    int (*init)(sp_data*, Module*);
    int (*compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*);
    int (*destroy)(Module**);
    void (*apply)(Module*, const float* values);
    void (*configure)(Module*) = nullptr;
    int (*computePair)(sp_data*, Module*, SPFLOAT*, SPFLOAT*, SPFLOAT*, SPFLOAT*) = nullptr;
    int (*initWithLoopTime)(sp_data*, Module*, SPFLOAT) = nullptr;
    bool clampsValues = true;
};

// The filter family's kernel: one module object per channel (at least two, so that one- and two-channel
// streams keep the channel-0 object and the other-channel object), one linear ramp per parameter. A pair module
// has one object for channels 0 and 1: a one-channel stream feeds channel 0 to both of its inputs and takes
// channel 0 back; channels from the third on pass unchanged.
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
    static constexpr std::size_t kMaxParameters = 10;
    static constexpr float kDefaultLoopTime = 0.1f;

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
        modules_.assign(module_.computePair ? 1 : std::size_t(std::max(channels, 2)), nullptr);
        sizedLoopTime_ = loopTime();
        float defaults[kMaxParameters] = {};
        for (std::size_t p = 0; p < parameters_.size(); ++p) defaults[p] = float(parameters_[p].defaultValue);
        for (Module*& m : modules_) {
            module_.create(&m);
            initModule(m);
            if (module_.configure) module_.configure(m);
            module_.apply(m, defaults);
        }
    }

    // The loop time of a module sized by one, used from the next init on (seconds).
    void initializeConstant(float value) override { loopTime_.store(value, std::memory_order_relaxed); }
    float loopTime() const { return loopTime_.load(std::memory_order_relaxed); }

    void deinit() override { destroyModules(); }

    // Clears the filters' memory. Runs where the unit's hand-off applies its clear request: on the render thread
    // at the start of a cycle, or at once while none runs.
    void clear() override { resetModules(); }

    void setParameter(AUParameterAddress address, float value, bool immediate) override {
        if (!std::isfinite(value)) return;
        if (address < parameters_.size()) {
            const SXFilterParameter& range = parameters_[address];
            const float v = module_.clampsValues ? std::clamp(value, float(range.lower), float(range.upper)) : value;
            setRampTarget(ramps_[address], v, immediate);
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
            if (module_.computePair) {
                processPair(t, channels, inputs, running, values);
                continue;
            }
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
    void initModule(Module* m) {
        if (module_.initWithLoopTime) {
            // The size chosen at init: a clear on the render thread then reuses the buffers.
            module_.initWithLoopTime(sp, m, sizedLoopTime_);
        } else {
            module_.init(sp, m);
        }
    }
    // One frame of a pair module at buffer position t.
    void processPair(uint32_t t, std::size_t channels, uint32_t inputs, bool running, const float* values) {
        const std::size_t outputs = std::min<std::size_t>(std::size_t(std::max(channelCount, 0)),
                                                          outBufferListPtr->mNumberBuffers);
        const auto input = [&](std::size_t c) {
            return c < inputs ? static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[t] : 0.0f;
        };
        const auto output = [&](std::size_t c) { return static_cast<float*>(outBufferListPtr->mBuffers[c].mData) + t; };
        if (!running) {
            for (std::size_t c = 0; c < outputs; ++c) *output(c) = input(c);
            return;
        }
        if (channels == 0) return;
        for (std::size_t c = 2; c < outputs; ++c) *output(c) = input(c);
        float left = input(0);
        float right = outputs >= 2 ? input(1) : left;
        float spare = 0.0f;
        module_.apply(modules_[0], values);
        module_.computePair(sp, modules_[0], &left, &right, output(0), outputs >= 2 ? output(1) : &spare);
    }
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
            initModule(m);
            if (module_.configure) module_.configure(m);
        }
    }

    SXFilterModule<Module> module_;
    std::vector<SXFilterParameter> parameters_;
    std::array<SXLinearParameterRamp, kMaxParameters> ramps_{};
    std::vector<Module*> modules_;
    bool measuresDifference_ = false;
    double lastDifference_ = 0;
    std::atomic<float> loopTime_{kDefaultLoopTime};
    float sizedLoopTime_ = kDefaultLoopTime;
};
