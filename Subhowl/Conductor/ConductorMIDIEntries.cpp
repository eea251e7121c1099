// The conductor's MIDI and keyboard entries: notes go through the serial audio queue, everything else acts
// on the calling thread.
#include "Conductor.h"

#include "LocalNotificationCenter.h"
#include "SXMIDIControl.h"

#include <set>

bool Conductor::passesChannelFilter(uint8_t channel) const { return omniMode() || channel == midiChannelIn(); }

void Conductor::enqueueNoteOn(uint8_t note, uint8_t velocity, uint8_t channel, uint64_t offset) {
    std::weak_ptr<Conductor> weak = weak_from_this();
    audioQueue_->async([weak, note, velocity, channel, offset] {
        auto self = weak.lock();
        if (!self || !self->subhowl_->enablePlayback()) return;
        self->subhowl_->core()->play(note, velocity, channel, offset);
    });
}

void Conductor::enqueueNoteOff(uint8_t note, uint8_t channel, uint64_t offset) {
    std::weak_ptr<Conductor> weak = weak_from_this();
    audioQueue_->async([weak, note, channel, offset] {
        if (auto self = weak.lock()) self->subhowl_->stop(note, channel, offset);
    });
}

void Conductor::receivedMIDINoteOn(uint8_t noteNumber, uint8_t velocity, uint8_t channel,
                                   std::optional<MIDIUniqueID> portID, MIDITimeStamp offset) {
    if (!passesChannelFilter(channel)) return;
    if (velocity == 0) {
        receivedMIDINoteOff(noteNumber, 0, channel, portID, 0);
        return;
    }
    enqueueNoteOn(noteNumber, velocity, channel, offset);
    LocalNotificationCenter::shared()->postKeyPressedViaMIDI(notificationObject(), noteNumber);
}

void Conductor::receivedMIDINoteOff(uint8_t noteNumber, uint8_t, uint8_t channel, std::optional<MIDIUniqueID>,
                                    MIDITimeStamp offset) {
    if (!passesChannelFilter(channel) || holdMode()) return;
    enqueueNoteOff(noteNumber, channel, offset);
    LocalNotificationCenter::shared()->postKeyReleasedViaMIDI(notificationObject(), noteNumber);
}

void Conductor::receivedMIDIController(uint8_t controller, uint8_t value, uint8_t channel,
                                       std::optional<MIDIUniqueID>, MIDITimeStamp) {
    if (!passesChannelFilter(channel)) return;
    // MIDI learn: every parameter bound to this controller, in parameter order.
    for (BaseParameter which : BaseParameter::parameterOrder()) {
        const auto& bound = parameter(which);
        if (bound->isBoundToController(controller)) bound->param()->setValue(float(value) / 127.0f);
    }
    if (controller == SXMIDIControl::modulationWheel) {
        modValue_.store(value, std::memory_order_relaxed);
        if (modwheelDest() == ModwheelDestination::vibrato) subhowl_->setVibratoDepth(float(value) / 127.0f);
        LocalNotificationCenter::shared()->postModWheelViaMIDI(notificationObject(), value);
    } else if (controller == SXMIDIControl::damperOnOff) {
        sustainPedal(value != 0);
    }
}

void Conductor::receivedMIDIAftertouch(uint8_t, uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}

void Conductor::receivedMIDIAftertouch(uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}

void Conductor::receivedMIDIPitchWheel(uint16_t pitchWheelValue, uint8_t, std::optional<MIDIUniqueID>,
                                      MIDITimeStamp) {
    const float x = float(pitchWheelValue) / 16384.0f;
    applyPitchBend(x);
    LocalNotificationCenter::shared()->postPitchBendViaMIDI(notificationObject(), x);
}

void Conductor::receivedMIDIProgramChange(uint8_t program, uint8_t channel, std::optional<MIDIUniqueID>,
                                          MIDITimeStamp) {
    if (!passesChannelFilter(channel) || !presetsList_) return;
    const auto presets = presetsList_->presets();
    if (presets.empty()) return;
    const auto index = static_cast<int64_t>(program % presets.size());
    for (const auto& preset : presets) {
        if (preset && preset->position() == index) {
            loadPreset(preset, false);
            return;
        }
    }
}

void Conductor::receivedMIDISystemCommand(const std::vector<uint8_t>&, std::optional<MIDIUniqueID>, MIDITimeStamp) {}

void Conductor::receivedMIDISetupChange() {
    if (!midi_) return;
    // One snapshot of the sources gives each new source's name and unique ID together, so a source is
    // opened by its own ID: never twice, and two sources sharing a name are both opened.
    const auto sources = midi_->inputInfos();
    std::vector<EndpointInfo> appeared;
    {
        std::lock_guard lock(listMutex_);
        std::set<std::string> known;
        for (const auto& input : midiInputs_) known.insert(input->name());
        for (const auto& source : sources) {
            if (known.count(source.name)) continue;
            midiInputs_.push_back(MIDIInput::make(source.name, true));
            appeared.push_back(source);
        }
    }
    for (const auto& source : appeared) {
        if (source.midiUniqueID != 0)
            midi_->openInput(source.midiUniqueID);
        else
            midi_->openInput(source.name);
    }
}

void Conductor::noteOn(uint8_t note, uint8_t velocity, uint64_t offset) {
    enqueueNoteOn(note, velocity, midiChannelIn(), offset);
}

void Conductor::noteOff(uint8_t note, uint64_t offset) { enqueueNoteOff(note, midiChannelIn(), offset); }
