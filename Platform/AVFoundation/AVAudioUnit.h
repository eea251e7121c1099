#pragma once

#include "AUAudioUnit.h"
#include "AVAudioNode.h"

#include <exception>
#include <functional>

// A node that renders through an audio unit. Its busses and formats are the unit's.
class AVAudioUnit : public AVAudioNode {
public:
    using CompletionHandler = std::function<void(std::shared_ptr<AVAudioUnit>, std::exception_ptr)>;

    explicit AVAudioUnit(std::shared_ptr<AUAudioUnit> auAudioUnit);

    // Makes the registered unit and wraps it in the node form for its type (effect, MIDI instrument or
    // plain). In-process units complete before this returns; an unknown description completes with an error.
    static void instantiate(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                            const CompletionHandler& completionHandler);
    static std::shared_ptr<AVAudioUnit> make(std::shared_ptr<AUAudioUnit> auAudioUnit);

    const std::shared_ptr<AUAudioUnit>& auAudioUnit() const { return auAudioUnit_; }
    AudioUnit audioUnit() const { return auAudioUnit_->audioUnit(); }
    AudioComponentDescription audioComponentDescription() const { return auAudioUnit_->componentDescription(); }
    std::string name() const { return auAudioUnit_->audioUnitName().value_or(""); }
    std::string manufacturerName() const { return auAudioUnit_->manufacturerName().value_or(""); }
    uint32_t version() const { return auAudioUnit_->componentVersion(); }

    AVAudioNodeBus numberOfInputs() const override;
    AVAudioNodeBus numberOfOutputs() const override;
    AVAudioFormat inputFormat(AVAudioNodeBus bus) const override;
    AVAudioFormat outputFormat(AVAudioNodeBus bus) const override;
    void reset() override { auAudioUnit_->reset(); }
    const char* className() const override { return "AVAudioUnit"; }

protected:
    void setInputFormat(AVAudioNodeBus bus, const AVAudioFormat& format) override;
    void setOutputFormat(AVAudioNodeBus bus, const AVAudioFormat& format) override;

private:
    std::shared_ptr<AUAudioUnit> auAudioUnit_;
};

// A unit that processes its input (types 'aufx' and 'aumf'). Built-in effects register their
// description in the unit registry; this constructor makes the registered unit.
class AVAudioUnitEffect : public AVAudioUnit {
public:
    // Raises the platform exception for a description nothing is registered under.
    explicit AVAudioUnitEffect(const AudioComponentDescription& audioComponentDescription);
    explicit AVAudioUnitEffect(std::shared_ptr<AUAudioUnit> unit) : AVAudioUnit(std::move(unit)) {}

    bool bypass() const { return auAudioUnit()->shouldBypassEffect(); }
    void setBypass(bool bypass) { auAudioUnit()->setShouldBypassEffect(bypass); }
    const char* className() const override { return "AVAudioUnitEffect"; }
};

// A unit that makes sound from MIDI (type 'aumu'). The note calls schedule MIDI for the next cycle.
class AVAudioUnitMIDIInstrument : public AVAudioUnit {
public:
    explicit AVAudioUnitMIDIInstrument(const AudioComponentDescription& audioComponentDescription);
    explicit AVAudioUnitMIDIInstrument(std::shared_ptr<AUAudioUnit> unit) : AVAudioUnit(std::move(unit)) {}

    void startNote(uint8_t note, uint8_t velocity, uint8_t channel);
    void stopNote(uint8_t note, uint8_t channel);
    void sendController(uint8_t controller, uint8_t value, uint8_t channel);
    void sendPitchBend(uint16_t pitchbend, uint8_t channel);
    void sendProgramChange(uint8_t program, uint8_t channel);
    void sendMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2);
    void sendMIDIEvent(uint8_t status, uint8_t data1);
    const char* className() const override { return "AVAudioUnitMIDIInstrument"; }
};

// The platform sampler with its default settings: an instrument with no sounds loaded, so it renders silence.
class AVAudioUnitSampler : public AVAudioUnitMIDIInstrument {
public:
    AVAudioUnitSampler();
    static std::shared_ptr<AVAudioUnitSampler> make() { return std::make_shared<AVAudioUnitSampler>(); }
    const char* className() const override { return "AVAudioUnitSampler"; }
};
