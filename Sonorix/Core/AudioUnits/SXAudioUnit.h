#pragma once

#include "AUAudioUnit.h"
#include "AVAudioFormat.h"

#include <memory>
#include <mutex>

// The base of the older Audio Units, which keep an older kernel (SXDSPKernel) as a member and write their
// own render blocks. It provides the default format, one output bus and the scheduling of parameter changes
// as ramps: each change of a tree parameter reaches the kernel in the next render cycle (or at the frame of the
// thread's time scope) as a parameter event ramping over rampDuration, however many come (see
// AUAudioUnit::scheduleParameterChange). While the unit does not render, a member that follows its kernel
// (SXEffectAudioUnit::followKernel) has the kernel take each at once.
//
// Initialisation completes on first use (never in the base constructor), so that the subclass's
// createParameters is the one that runs; a subclass constructor may use the unit freely in its body.
class SXAudioUnit : public AUAudioUnit {
public:
    SXAudioUnit(const AudioComponentDescription& componentDescription, AudioComponentInstantiationOptions options,
                std::size_t scheduledEventCapacity = kHostScheduledEventCapacity);
    ~SXAudioUnit() override;

    // Subclasses build their parameter tree, input busses and bus structures here. Base: nothing.
    virtual void createParameters() {}
    virtual void start() {}
    virtual void stop() {}
    virtual bool isPlaying() const { return false; }
    virtual bool isSetUp() const { return false; }

    double rampDuration() const;
    // A changed value sets up the ramp again; an equal one changes nothing.
    void setRampDuration(double seconds);
    // The tree's value observer schedules every change with a ramp of rampDuration × the output rate frames.
    void setUpParameterRamp();

    std::shared_ptr<AUAudioUnitBusArray> inputBusses() override;
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override;
    std::shared_ptr<AUParameterTree> parameterTree() const override;
    AUImplementorValueProvider getter() const;
    AUImplementorValueObserver setter() const;

    // The platform's, then setUpParameterRamp.
    void allocateRenderResources() override;

    std::shared_ptr<AUAudioUnitBus> outputBus() const;
    void setOutputBus(std::shared_ptr<AUAudioUnitBus> bus);
    std::shared_ptr<AUAudioUnitBusArray> inputBusArray() const;
    void setInputBusArray(std::shared_ptr<AUAudioUnitBusArray> busArray);
    std::shared_ptr<AUAudioUnitBusArray> outputBusArray() const;
    void setOutputBusArray(std::shared_ptr<AUAudioUnitBusArray> busArray);
    AVAudioFormat defaultFormat() const;
    void setDefaultFormat(const AVAudioFormat& format);

protected:
    void ensureInitialised() const;

private:
    mutable std::mutex fieldsMutex_;       // the bus and format properties are atomic
    std::shared_ptr<AUAudioUnitBusArray> outputBusArray_;
    double rampDuration_ = 0;
    std::shared_ptr<AUAudioUnitBus> outputBus_;
    std::shared_ptr<AUAudioUnitBusArray> inputBusArray_;
    AVAudioFormat defaultFormat_;
    mutable bool initialised_ = false;
};
