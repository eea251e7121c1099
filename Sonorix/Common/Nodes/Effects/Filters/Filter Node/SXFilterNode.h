#pragma once

#include "AudioComponentDescriptions.h"
#include "AUParameterHelpers.h"
#include "ClosedRange.h"
#include "SXComponent.h"
#include "SXInput.h"
#include "SXLog.h"
#include "SXNode.h"
#include "SXNodeUnitInstantiation.h"
#include "SXSettings.h"
#include "SXToggleable.h"
#include "SXTypeName.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

// The node of every kernel member of the filter family, driven by the member's kernel parameter table.
//
// A member declares its subtype and initialiser name, names its parameters with SX_FILTER_NODE_PARAMETER and
// offers a make(input, values...) with the table's defaults that calls build. Making a node registers the unit
// as "Local <Node>", instantiates it (the completion runs before build goes on), feeds it the input and sets
// every parameter at once in address order; the ramp duration is not sent, so the kernel ramps over its own
// 10000 samples until rampDuration is first set. After that a changed value goes through its AUParameter and
// ramps. The node keeps every value as given; the kernel clamps.
//
// "rampDuration" and each parameter under its table identifier are published by key: a write by key goes
// through the setter, and every setter write tells the key's observers once.
//
// Threads: the values are atomics, so a setter may run on any one thread while others read.
template <typename Node, typename Unit, typename Kernel>
class SXFilterNode : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = Unit;
    using SXKernelType = Kernel;
    static constexpr std::size_t parameterCount = Kernel::parameters.size();
    static constexpr AUParameterAddress rampDurationAddress = parameterCount;
    using Values = std::array<double, parameterCount>;

    static AudioComponentDescription ComponentDescription() {
        static const AudioComponentDescription description = AUDescription::effect(Node::subtype);
        return description;
    }

    explicit SXFilterNode(const Values& values) {
        for (std::size_t p = 0; p < parameterCount; ++p) values_[p].store(values[p], std::memory_order_relaxed);
        publish("rampDuration", this, &SXFilterNode::rampDuration, &SXFilterNode::setRampDuration);
        for (std::size_t p = 0; p < parameterCount; ++p)
            publish<double>(Kernel::parameters[p].identifier, [this, p] { return parameterValue(p); },
                            [this, p](double newValue) { setParameterValue(p, newValue); });
    }

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<Unit>& internalAU() const { return internalAU_; }

    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    // Sent every time, also when unchanged, once the unit exists.
    void setRampDuration(double seconds) {
        if (internalAU_) {
            internalAU_->setRampDuration(seconds);
            internalAU_->setParameterWithAddress(rampDurationAddress, float(seconds));
        }
        rampDuration_.store(seconds, std::memory_order_relaxed);
        didChangeValue("rampDuration");
    }

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override {
        if (internalAU_) internalAU_->start();
    }
    void stop() override {
        if (internalAU_) internalAU_->stop();
    }
    // Clears the filter's memory (through the kernel's hand-off while it renders).
    void clear() {
        if (internalAU_) internalAU_->clear();
    }

    // The value of the parameter at an address, as last set (not clamped); 0 past the last parameter.
    // (Not named value/setValue: those would hide reading and writing by key.)
    double parameterValue(AUParameterAddress address) const {
        return address < parameterCount ? values_[address].load(std::memory_order_relaxed) : 0.0;
    }
    // A changed value ramps to its clamped target once the unit exists; an equal one sends nothing.
    // An address past the last parameter changes nothing.
    void setParameterValue(AUParameterAddress address, double newValue) {
        if (address >= parameterCount) return;
        // One load and one store: a writer racing this one may send the same value twice, which is harmless.
        if (newValue != parameterValue(address) && internalAU_) {
            if (internalAU_->isSetUp()) {
                if (parameters_[address]) parameters_[address]->setValue(AUValue(newValue));
            } else {
                internalAU_->setParameterImmediatelyWithAddress(address, float(newValue));
            }
        }
        values_[address].store(newValue, std::memory_order_relaxed);
        didChangeValue(Kernel::parameters[address].identifier);
    }
    // The tree's parameter at an address; null without a unit or past the last parameter.
    const std::shared_ptr<AUParameter>& parameter(AUParameterAddress address) const {
        static const std::shared_ptr<AUParameter> none;
        return address < parameterCount ? parameters_[address] : none;
    }

    static constexpr ClosedRange<double> rangeAt(std::size_t address) { return Kernel::parameters[address].range(); }
    static constexpr double defaultAt(std::size_t address) { return Kernel::parameters[address].defaultValue; }

protected:
    static std::shared_ptr<Node> build(const std::shared_ptr<SXNode>& input, const Values& values) {
        registerComponent<Node>();
        auto node = std::make_shared<Node>(values);
        instantiateNodeUnit<SXFilterNode, Unit>(node, &SXFilterNode::internalAU_, input);
        auto& au = node->internalAU_;
        if (!au || !au->parameterTree()) {
            const std::string file = SXTypeName<Node>();
            SXLogAt(file.c_str(), Node::initializerName, __LINE__, SXSettings::general(), OSLogType::info,
                    "Parameter Tree Failed");
            return node;
        }
        for (std::size_t p = 0; p < parameterCount; ++p)
            node->parameters_[p] = parameterForKey(*au->parameterTree(), Kernel::parameters[p].identifier);
        for (std::size_t p = 0; p < parameterCount; ++p)
            au->setParameterImmediatelyWithAddress(p, float(values[p]));
        return node;
    }

private:
    std::shared_ptr<Unit> internalAU_;
    std::array<std::shared_ptr<AUParameter>, parameterCount> parameters_{};
    std::atomic<double> rampDuration_{SXSettings::rampDuration()};
    std::array<std::atomic<double>, parameterCount> values_{};
};

// Names a member's parameter at an address: the property `name` with its setter `setName`, its AUParameter
// reference `nameParameter`, and the statics `nameRange` and `defaultName` from the kernel's table.
#define SX_FILTER_NODE_PARAMETER(address, name, Name)                                                  \
    static constexpr ClosedRange<double> name##Range = rangeAt(address);                                \
    static constexpr double default##Name = defaultAt(address);                                         \
    double name() const { return parameterValue(address); }                                             \
    void set##Name(double newValue) { setParameterValue(address, newValue); }                           \
    const std::shared_ptr<AUParameter>& name##Parameter() const { return parameter(address); }
