// The conductor's MIDI and keyboard entries: notes and a source's time-stamped messages go through the serial audio
// queue, program changes through the main queue, everything else acts on the calling thread.
#include "Conductor.h"

#include "AUEventTimeScope.h"
#include "DispatchQueue.h"
#include "LocalNotificationCenter.h"
#include "NotificationCenter.h"
#include "SXMIDIControl.h"

#include <algorithm>
#include <map>

bool Conductor::passesChannelFilter(uint8_t channel) const { return omniMode() || channel == midiChannelIn(); }

void Conductor::enqueueNoteOn(uint8_t note, uint8_t velocity, uint8_t channel, uint64_t offset,
                              MIDITimeStamp timeStamp) {
    std::weak_ptr<Conductor> weak = weak_from_this();
    audioQueue_->async([weak, note, velocity, channel, offset, timeStamp] {
        auto self = weak.lock();
        if (!self || !self->subhowl_->enablePlayback()) return;
        if (timeStamp != 0) self->subhowl_->core()->playAtTime(note, velocity, channel, timeStamp);
        else self->subhowl_->core()->play(note, velocity, channel, offset);
    });
}

void Conductor::enqueueNoteOff(uint8_t note, uint8_t channel, uint64_t offset, MIDITimeStamp timeStamp) {
    std::weak_ptr<Conductor> weak = weak_from_this();
    audioQueue_->async([weak, note, channel, offset, timeStamp] {
        auto self = weak.lock();
        if (!self) return;
        if (timeStamp != 0) self->subhowl_->stopAtTime(note, channel, timeStamp);
        else self->subhowl_->stop(note, channel, offset);
    });
}

void Conductor::enqueueEndAllNotes(bool immediate, MIDITimeStamp timeStamp) {
    std::weak_ptr<Conductor> weak = weak_from_this();
    audioQueue_->async([weak, immediate, timeStamp] {
        auto self = weak.lock();
        if (!self) return;
        self->endAllNotes(immediate, timeStamp);
    });
}

template <typename Change>
void Conductor::atSourceTime(MIDITimeStamp timeStamp, Change change) {
    if (timeStamp == 0) {
        change(*this);
        return;
    }
    audioQueue_->async([weak = weak_from_this(), timeStamp, change] {
        auto self = weak.lock();
        if (!self) return;
        const AUEventTimeScope at(self->subhowl_->core()->sampleTimeFor(timeStamp));
        change(*self);
    });
}

void Conductor::enqueueAllSoundOff(MIDITimeStamp timeStamp) {
    std::weak_ptr<Conductor> weak = weak_from_this();
    audioQueue_->async([weak, timeStamp] {
        auto self = weak.lock();
        if (!self) return;
        self->subhowl_->core()->allSoundOffAtTime(timeStamp);
        LocalNotificationCenter::shared()->postAllNotesOffViaMIDI(self->notificationObject());
    });
}

void Conductor::endAllNotes(bool immediate, MIDITimeStamp timeStamp) {
    subhowl_->core()->endAllNotesAtTime(immediate, timeStamp);
    LocalNotificationCenter::shared()->postAllNotesOffViaMIDI(notificationObject());
}

void Conductor::allSoundOff(uint64_t offset) {
    subhowl_->core()->allSoundOff(offset);
    LocalNotificationCenter::shared()->postAllNotesOffViaMIDI(notificationObject());
}

void Conductor::receivedMIDINoteOn(uint8_t noteNumber, uint8_t velocity, uint8_t channel,
                                   std::optional<MIDIUniqueID> portID, MIDITimeStamp offset) {
    if (!passesChannelFilter(channel)) return;
    if (velocity == 0) {
        receivedMIDINoteOff(noteNumber, 0, channel, portID, offset);
        return;
    }
    // A source's messages come with their time stamp as the offset.
    enqueueNoteOn(noteNumber, velocity, channel, 0, offset);
    LocalNotificationCenter::shared()->postKeyPressedViaMIDI(notificationObject(), noteNumber);
}

void Conductor::receivedMIDINoteOff(uint8_t noteNumber, uint8_t, uint8_t channel, std::optional<MIDIUniqueID>,
                                    MIDITimeStamp offset) {
    if (!passesChannelFilter(channel) || holdMode()) return;
    enqueueNoteOff(noteNumber, channel, 0, offset);
    LocalNotificationCenter::shared()->postKeyReleasedViaMIDI(notificationObject(), noteNumber);
}

void Conductor::receivedMIDIController(uint8_t controller, uint8_t value, uint8_t channel,
                                       std::optional<MIDIUniqueID>, MIDITimeStamp offset) {
    if (!passesChannelFilter(channel)) return;
    // A keyboard's or host's panic ends the notes queued before it too (hold mode or not).
    if (controller == SXMIDIControl::allSoundsOff) {
        // A source's message comes with its time stamp as the offset: it lands after the notes sent before it.
        enqueueAllSoundOff(offset);
        return;
    }
    if (controller == SXMIDIControl::allNotesOff) {
        enqueueEndAllNotes(false, offset);
        return;
    }
    atSourceTime(offset, [controller, value](Conductor& self) { self.applyController(controller, value); });
}

void Conductor::applyController(uint8_t controller, uint8_t value) {
    // Reset All Controllers is a channel-mode message like the panic: it drives no learned parameter.
    if (controller == SXMIDIControl::allControllersOff) {
        resetControllers();
        return;
    }
    // MIDI learn: every parameter bound to this controller, in parameter order.
    for (BaseParameter which : BaseParameter::parameterOrder()) {
        const auto& bound = parameter(which);
        if (bound->isBoundToController(controller)) bound->param()->setValue(float(value) / 127.0f);
    }
    if (controller == SXMIDIControl::modulationWheel) {
        applyModWheel(value);
    } else if (controller == SXMIDIControl::damperOnOff) {
        sustainPedal(value != 0);
    }
}

void Conductor::applyModWheel(uint8_t value) {
    modValue_.store(value, std::memory_order_relaxed);
    if (modwheelDest() == ModwheelDestination::vibrato) subhowl_->setVibratoDepth(float(value) / 127.0f);
    LocalNotificationCenter::shared()->postModWheelViaMIDI(notificationObject(), value);
}

void Conductor::resetControllers() {
    // What the message asks of the controllers this instrument follows: the wheels back at rest (the mod wheel
    // down, the pitch wheel centred, shown so on the pads) and the sustain pedal up.
    applyModWheel(0);
    applyPitchBend(0.5f);
    LocalNotificationCenter::shared()->postPitchBendViaMIDI(notificationObject(), 0.5f);
    sustainPedal(false);
}

void Conductor::receivedMIDIAftertouch(uint8_t, uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}

void Conductor::receivedMIDIAftertouch(uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}

void Conductor::receivedMIDIPitchWheel(uint16_t pitchWheelValue, uint8_t, std::optional<MIDIUniqueID>,
                                      MIDITimeStamp offset) {
    const float x = float(pitchWheelValue) / 16384.0f;
    atSourceTime(offset, [x](Conductor& self) { self.applyPitchBend(x); });
    LocalNotificationCenter::shared()->postPitchBendViaMIDI(notificationObject(), x);
}

void Conductor::receivedMIDIProgramChange(uint8_t program, uint8_t channel, std::optional<MIDIUniqueID>,
                                          MIDITimeStamp) {
    if (!passesChannelFilter(channel)) return;
    // The preset list belongs to the main thread, which replaces it whenever a save is made or followed: the
    // change is looked up and loaded there, in the order the changes came.
    DispatchQueue::main().async([weak = weak_from_this(), program] {
        if (auto self = weak.lock()) self->loadProgram(program);
    });
}

void Conductor::loadProgram(uint8_t program) {
    if (!presetsList_) return;
    const auto& presets = presetsList_->presets();
    if (presets.empty()) return;
    const auto index = static_cast<int64_t>(program % presets.size());
    for (const auto& preset : presets) {
        if (preset && preset->position() == index) {
            const auto chosen = preset;  // loading may replace the list
            loadPreset(chosen, false);
            return;
        }
    }
}

void Conductor::receivedMIDISystemCommand(const std::vector<uint8_t>&, std::optional<MIDIUniqueID>, MIDITimeStamp) {}

namespace {

// Whether the hub's input for the source's unique ID listens to this very source, rather than to one of the same
// name and ID that has gone since.
bool hubListensTo(const EndpointInfo& source, const std::map<MIDIUniqueID, MIDIEndpointRef>& listened) {
    const auto input = listened.find(source.midiUniqueID);
    return input != listened.end() && input->second == source.midiEndpointRef;
}

// Sources and records go by name; where several share a name (two keyboards of one model), the n-th source of the
// name stands for the n-th record of it.
template <typename Item, typename NameOf>
Item* nthNamed(std::vector<Item>& items, const std::string& name, std::size_t n, NameOf nameOf) {
    for (auto& item : items)
        if (nameOf(item) == name && n-- == 0) return &item;
    return nullptr;
}

}  // namespace

void Conductor::openSource(const EndpointInfo& source) {
    if (source.midiUniqueID == 0) {
        midi_->openInput(source.name);
        return;
    }
    // The hub keeps the port of a source's earlier visit under its unique ID (a source that comes back gets the
    // same one), and that port's connection went with the source: dispose of it before a new one takes its key.
    const auto ports = midi_->inputPorts();
    if (const auto stale = ports.find(source.midiUniqueID); stale != ports.end()) MIDIPortDispose(stale->second);
    midi_->openInput(source.midiUniqueID);
}

void Conductor::receivedMIDISetupChange() {
    if (!midi_) return;
    std::lock_guard changing(sourcesMutex_);
    // One snapshot of the sources gives each source's name, unique ID and reference together, so a source is
    // opened by its own ID: never twice, and two sources sharing a name are both opened.
    const auto sources = midi_->inputInfos();
    const auto listened = midi_->endpoints();
    std::vector<EndpointInfo> toOpen;
    {
        std::lock_guard lock(listMutex_);
        std::map<std::string, std::size_t> sourcesNamed;
        for (const auto& source : sources) {
            const std::size_t n = sourcesNamed[source.name]++;
            auto* input = nthNamed(midiInputs_, source.name, n, [](const auto& input) { return input->name(); });
            if (!input) {
                midiInputs_.push_back(MIDIInput::make(source.name, true));
                toOpen.push_back(source);
            } else if ((*input)->isOpen() && source.midiUniqueID != 0 && !hubListensTo(source, listened)) {
                toOpen.push_back(source);  // back under a known name
            }
        }
        std::map<std::string, std::size_t> inputsNamed;
        for (const auto& input : midiInputs_) {
            const auto there = sourcesNamed.find(input->name());
            input->setIsPresent(there != sourcesNamed.end() && inputsNamed[input->name()]++ < there->second);
        }
    }
    for (const auto& source : toOpen) openSource(source);
    DispatchQueue::main().async([weak = weak_from_this()] {
        if (auto self = weak.lock()) NotificationCenter::defaultCenter().post(midiSourcesChanged(), self.get());
    });
}

const std::string& Conductor::midiSourcesChanged() {
    static const std::string name = "MIDISourcesChanged";
    return name;
}

void Conductor::setMIDIInputOpen(const std::shared_ptr<MIDIInput>& input, bool open) {
    if (!input) return;
    std::lock_guard changing(sourcesMutex_);
    input->setIsOpen(open);
    if (!midi_) return;
    std::size_t n = 0;
    {
        std::lock_guard lock(listMutex_);
        for (const auto& other : midiInputs_) {
            if (other == input) break;
            if (other->name() == input->name()) ++n;
        }
    }
    auto sources = midi_->inputInfos();
    const auto* source = nthNamed(sources, input->name(), n, [](const EndpointInfo& info) { return info.name; });
    if (!source) return;  // gone: the choice holds when it comes back
    const auto listened = midi_->endpoints();
    if (open && !hubListensTo(*source, listened)) openSource(*source);
    else if (!open && hubListensTo(*source, listened)) midi_->closeInput(source->midiUniqueID);
}

void Conductor::noteOn(uint8_t note, uint8_t velocity, uint64_t offset) {
    enqueueNoteOn(note, velocity, midiChannelIn(), offset);
}

void Conductor::noteOff(uint8_t note, uint64_t offset) { enqueueNoteOff(note, midiChannelIn(), offset); }
