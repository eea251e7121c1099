/*
 * Wraps an AUAudioUnit as an engine node: bus counts and formats are read from and written to the
 * unit's own busses, and note and controller calls become MIDI messages for it. Units come from a
 * component description, either directly through a constructor, which throws on failure, or
 * through instantiate(), which reports to a completion handler. Built-in effects are registered
 * before either lookup.
 */
#include "AVAudioUnit.h"

#include "AVAudioUnitSilentInstrument.h"
#include "BuiltInEffectRegistry.h"
#include "DispatchQueue.h"
#include "MusicDevice.h"
#include "NSException.h"
#include "OSStatusError.h"

namespace {
std::shared_ptr<AUAudioUnit> makeRegistered(const AudioComponentDescription& description) {
    registerBuiltInEffects();
    try {
        return AUAudioUnit::instantiate(description, 0);
    } catch (const OSStatusError& error) {
        // Turns a failed lookup into the exception type the constructors use for bad arguments;
        // exceptions of other types pass through unchanged.
        throw NSException(NSException::invalidArgumentException,
                          std::string("no audio unit for the component description: ") + error.localizedDescription());
    }
}
}  // namespace

AVAudioUnit::AVAudioUnit(std::shared_ptr<AUAudioUnit> auAudioUnit) : auAudioUnit_(std::move(auAudioUnit)) {
    // Tests the member, since the parameter has been moved from. The other methods rely on this
    // check and use the unit without testing it.
    if (!auAudioUnit_) throw NSException(NSException::invalidArgumentException, "an audio unit is required");
}

std::shared_ptr<AVAudioUnit> AVAudioUnit::make(std::shared_ptr<AUAudioUnit> unit) {
    // Picks the node class by component type, so the caller gets note methods for a music device;
    // a type not listed becomes a plain AVAudioUnit.
    switch (unit->componentDescription().componentType) {
        case kAudioUnitType_Effect:
        case kAudioUnitType_MusicEffect: return std::make_shared<AVAudioUnitEffect>(std::move(unit));
        case kAudioUnitType_MusicDevice: return std::make_shared<AVAudioUnitMIDIInstrument>(std::move(unit));
        default: return std::make_shared<AVAudioUnit>(std::move(unit));
    }
}

void AVAudioUnit::instantiate(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                              const CompletionHandler& completionHandler) {
    if (options & kAudioComponentInstantiation_LoadOutOfProcess) {
        // No second process here: the unit is made in process on a worker thread, and the completion comes
        // later on that thread, as the platform's out-of-process loading does.
        DispatchQueue::global().async([description, options, completionHandler] {
            // The flag must be cleared, or the nested call would queue itself again without end.
            instantiate(description, options & ~AudioComponentInstantiationOptions(kAudioComponentInstantiation_LoadOutOfProcess),
                        completionHandler);
        });
        return;
    }
    std::shared_ptr<AVAudioUnit> node;
    std::exception_ptr error;
    registerBuiltInEffects();
    try {
        node = make(AUAudioUnit::instantiate(description, options));
    } catch (...) {
        error = std::current_exception();
    }
    // Called outside the try block, so an exception from the handler is not taken for a failed
    // instantiation. On failure the node is null and the error is set.
    if (completionHandler) completionHandler(std::move(node), error);
}

AVAudioNodeBus AVAudioUnit::numberOfInputs() const {
    auto busses = auAudioUnit_->inputBusses();
    return busses ? AVAudioNodeBus(busses->count()) : 0;
}

AVAudioNodeBus AVAudioUnit::numberOfOutputs() const {
    auto busses = auAudioUnit_->outputBusses();
    return busses ? AVAudioNodeBus(busses->count()) : 0;
}

AVAudioFormat AVAudioUnit::inputFormat(AVAudioNodeBus bus) const {
    auto busses = auAudioUnit_->inputBusses();
    // A missing bus array or a bus out of range gives a default format instead of an error.
    return busses && bus < busses->count() ? (*busses)[bus]->format() : AVAudioFormat();
}

AVAudioFormat AVAudioUnit::outputFormat(AVAudioNodeBus bus) const {
    auto busses = auAudioUnit_->outputBusses();
    return busses && bus < busses->count() ? (*busses)[bus]->format() : AVAudioFormat();
}

void AVAudioUnit::setInputFormat(AVAudioNodeBus bus, const AVAudioFormat& format) {
    auto busses = auAudioUnit_->inputBusses();
    // An equal format is not set again, and a bus out of range is ignored.
    if (busses && bus < busses->count() && !((*busses)[bus]->format() == format)) (*busses)[bus]->setFormat(format);
}

void AVAudioUnit::setOutputFormat(AVAudioNodeBus bus, const AVAudioFormat& format) {
    auto busses = auAudioUnit_->outputBusses();
    if (busses && bus < busses->count() && !((*busses)[bus]->format() == format)) (*busses)[bus]->setFormat(format);
}

AVAudioUnitEffect::AVAudioUnitEffect(const AudioComponentDescription& description)
    : AVAudioUnit(makeRegistered(description)) {}

AVAudioUnitMIDIInstrument::AVAudioUnitMIDIInstrument(const AudioComponentDescription& description)
    : AVAudioUnit(makeRegistered(description)) {}

void AVAudioUnitMIDIInstrument::startNote(uint8_t note, uint8_t velocity, uint8_t channel) {
    // The status byte is the message kind in the high four bits and the channel in the low four.
    // The mask keeps a large channel from altering the kind: channel 17 becomes 1, giving 0x91.
    MusicDeviceMIDIEvent(audioUnit(), 0x90u | (channel & 0x0f), note, velocity, 0);
}
void AVAudioUnitMIDIInstrument::stopNote(uint8_t note, uint8_t channel) {
    MusicDeviceMIDIEvent(audioUnit(), 0x80u | (channel & 0x0f), note, 0, 0);
}
void AVAudioUnitMIDIInstrument::sendController(uint8_t controller, uint8_t value, uint8_t channel) {
    MusicDeviceMIDIEvent(audioUnit(), 0xB0u | (channel & 0x0f), controller, value, 0);
}
void AVAudioUnitMIDIInstrument::sendPitchBend(uint16_t bend, uint8_t channel) {
    // Splits a 14-bit bend into two 7-bit data bytes, low one first: the centre, 8192, becomes 0
    // and 64. Higher bits are dropped, so 16384 is sent as 0 and 0.
    MusicDeviceMIDIEvent(audioUnit(), 0xE0u | (channel & 0x0f), bend & 0x7f, (bend >> 7) & 0x7f, 0);
}
void AVAudioUnitMIDIInstrument::sendProgramChange(uint8_t program, uint8_t channel) {
    MusicDeviceMIDIEvent(audioUnit(), 0xC0u | (channel & 0x0f), program, 0, 0);
}
void AVAudioUnitMIDIInstrument::sendMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2) {
    // The status is sent as given, so the caller puts the channel into it.
    MusicDeviceMIDIEvent(audioUnit(), status, data1, data2, 0);
}
void AVAudioUnitMIDIInstrument::sendMIDIEvent(uint8_t status, uint8_t data1) {
    MusicDeviceMIDIEvent(audioUnit(), status, data1, 0, 0);
}

namespace {
std::shared_ptr<AUAudioUnit> makeDefaultSampler() {
    // The static makes the registration happen once, on first use, however many samplers follow.
    static const bool registered = [] {
        AUAudioUnit::registerSubclass<AVAudioUnitSilentInstrument>(AVAudioUnitSilentInstrument::samplerDescription(),
                                                                   "AUSampler", 1);
        return true;
    }();
    (void)registered;
    // Makes the unit directly instead of looking it up by its description.
    return std::make_shared<AVAudioUnitSilentInstrument>(AVAudioUnitSilentInstrument::samplerDescription(), 0);
}
}  // namespace

AVAudioUnitSampler::AVAudioUnitSampler() : AVAudioUnitMIDIInstrument(makeDefaultSampler()) {}
