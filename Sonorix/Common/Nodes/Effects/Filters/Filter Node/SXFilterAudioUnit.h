#pragma once

#include <atomic>
#include <span>
#include <vector>

#include "SXAudioUnitBase.h"
#include "SXFilterParameter.h"

// The unit of every kernel member of the filter family, built from the member's parameter table: one parameter
// per row in address order (readable and writable; all but a Boolean switch can ramp), each set to its default,
// and the kernel its factory makes. The ramp duration has no parameter: it is the address after the last one,
// known to the kernel and the node only. A member may publish further parameters after it (`trailing`, from the
// address after the ramp duration on).
class SXFilterAudioUnit : public SXAudioUnitBase {
public:
    using KernelFactory = SXDSPBase* (*)(int channelCount, double sampleRate);

    SXFilterAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                      std::span<const SXFilterParameter> parameters, KernelFactory factory,
                      std::span<const SXFilterParameter> trailing = {});

    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override;
    bool canProcessInPlace() const override { return true; }

    // Gives a unit one parameter per row of the table, in address order, then the trailing ones after the ramp
    // duration's address, each set to its default.
    static void publishParameters(SXAudioUnitBase& unit, std::span<const SXFilterParameter> parameters,
                                  std::span<const SXFilterParameter> trailing = {});

    // What the node last sent as its ramp duration, in seconds (0 until then). The kernel keeps its own.
    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    void setRampDuration(double seconds) { rampDuration_.store(seconds, std::memory_order_relaxed); }

private:
    KernelFactory factory_;
    std::atomic<double> rampDuration_{0};
};
