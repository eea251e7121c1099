/*
 * Holds the memory that one plug-in instance's ports read and write, and passes MIDI in through
 * it. The constructor sizes the buffers by port index and picks the MIDI ports; connect() then
 * gives their addresses to the instance, and connectAudioAt() moves just the audio and CV ports
 * further into their blocks. Before a span prepareSequences() resets the atom ports, and addMIDI()
 * then appends events to the chosen input. The port buffers keep their size after construction, so
 * connected addresses stay good.
 */
#include "LV2PortBuffers.h"

#include "LV2URIDMap.h"

#include <lilv/lilv.h>
#include <lv2/midi/midi.h>

#include <algorithm>

namespace {

// The atom input that hears the host's MIDI: one that takes MIDI, else the plug-in's control input, else the
// first. The output that speaks MIDI must say it takes MIDI.
uint32_t lv2MIDIPort(const LV2PluginInfo& plugin, LV2PortInfo::Kind kind, bool output) {
    // A MIDI port wins at once; otherwise the first port is held until a designated one replaces
    // it. With plain atom input 2 and control input 4, neither taking MIDI, the answer is 4.
    const LV2PortInfo* chosen = nullptr;
    for (const auto& port : plugin.ports) {
        if (port.kind != kind) continue;
        if (port.supportsMIDI) return port.index;
        if (output) continue;
        if (!chosen || (port.controlDesignation && !chosen->controlDesignation)) chosen = &port;
    }
    return chosen ? chosen->index : UINT32_MAX;
}

}  // namespace

LV2PortBuffers::LV2PortBuffers(const LV2PluginInfo& plugin, uint32_t maximumFrames, uint32_t inputChannels)
    : plugin_(plugin),
      maximumFrames_(maximumFrames),
      controls_(plugin.ports.size(), 0.0f),
      blocks_(plugin.ports.size()),
      atoms_(plugin.ports.size()),
      inputList_(std::max<uint32_t>(inputChannels, 1)) {
    using Kind = LV2PortInfo::Kind;
    // The tables are indexed by port.index, so each index must be below ports.size();
    // LV2World::read() numbers ports from 0 without gaps.
    for (const auto& port : plugin.ports) {
        switch (port.kind) {
            case Kind::audioInput:
            case Kind::audioOutput:
            case Kind::cvInput:
            case Kind::cvOutput:
                blocks_[port.index].assign(maximumFrames, 0.0f);
                audioPorts_.push_back(port.index);
                break;
            case Kind::atomInput:
            case Kind::atomOutput: {
                const uint32_t bytes = std::max(kSequenceBytes, port.minimumSize);
                // Rounded up to whole 64-bit words, which keeps the atoms aligned: 16384 bytes
                // make 2048 words, 16385 make 2049.
                atoms_[port.index].assign((bytes + 7) / 8, 0);
                (port.kind == Kind::atomInput ? atomInputs_ : atomOutputs_).push_back(port.index);
                break;
            }
            default: break;
        }
    }
    midiInput_ = lv2MIDIPort(plugin, Kind::atomInput, false);
    midiOutput_ = lv2MIDIPort(plugin, Kind::atomOutput, true);
    inputChannels_.assign(inputChannels, std::vector<float>(maximumFrames, 0.0f));
    inputList_.list()->mNumberBuffers = inputChannels;
    auto& urids = LV2URIDMap::shared();
    sequenceType_ = urids.map(LV2_ATOM__Sequence);
    chunkType_ = urids.map(LV2_ATOM__Chunk);
    midiEventType_ = urids.map(LV2_MIDI__MidiEvent);
    // Comes last, because it stamps the type numbers mapped just above into the buffers.
    prepareSequences();
}

void LV2PortBuffers::connect(LilvInstanceImpl* instance) noexcept {
    for (const auto& port : plugin_.ports) {
        void* memory = nullptr;
        if (!blocks_[port.index].empty())
            memory = blocks_[port.index].data();
        else if (!atoms_[port.index].empty())
            memory = atoms_[port.index].data();
        else if (port.kind == LV2PortInfo::Kind::controlInput || port.kind == LV2PortInfo::Kind::controlOutput)
            memory = &controls_[port.index];
        // A port of unknown kind has no memory here and is connected to null.
        lilv_instance_connect_port(instance, port.index, memory);
    }
}

void LV2PortBuffers::connectAudioAt(LilvInstanceImpl* instance, uint32_t frames) noexcept {
    // The instance may then run at most maximumFrames_ - frames frames: 128 into a block of 512
    // leaves 384.
    for (uint32_t port : audioPorts_) lilv_instance_connect_port(instance, port, blocks_[port].data() + frames);
}

void LV2PortBuffers::prepareInput(uint32_t frames) noexcept {
    AudioBufferList* list = inputList_.list();
    list->mNumberBuffers = uint32_t(inputChannels_.size());
    for (std::size_t c = 0; c < inputChannels_.size(); ++c)
        list->mBuffers[c] = {1, frames * uint32_t(sizeof(float)), inputChannels_[c].data()};
}

void LV2PortBuffers::prepareSequences() noexcept {
    for (uint32_t port : atomInputs_) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms_[port].data());
        sequence->atom.type = sequenceType_;
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        lv2_atom_sequence_clear(sequence);
    }
    for (uint32_t port : atomOutputs_) {
        // An output states its room, not its content: 16384 bytes less the 8-byte header give
        // 16376. If the plug-in leaves the chunk type in place, forEachMIDIOutput() finds no
        // sequence and reports nothing.
        auto* atom = reinterpret_cast<LV2_Atom*>(atoms_[port].data());
        atom->type = chunkType_;
        atom->size = uint32_t(atoms_[port].size() * sizeof(uint64_t) - sizeof(LV2_Atom));
    }
}

void LV2PortBuffers::addMIDI(uint32_t frame, const uint8_t* bytes, uint32_t length) noexcept {
    if (midiInput_ == kNone || length == 0 || length > 3) return;
    // The append copies header and payload as one run of memory, so the bytes must follow the
    // event directly.
    struct {
        LV2_Atom_Event event;
        uint8_t bytes[4];
    } message{};
    message.event.time.frames = frame;
    message.event.body.type = midiEventType_;
    message.event.body.size = length;
    std::copy(bytes, bytes + length, message.bytes);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms_[midiInput_].data());
    // Events go in at the end without sorting, so callers must add them in frame order.
    lv2_atom_sequence_append_event(sequence, uint32_t(atoms_[midiInput_].size() * sizeof(uint64_t) - sizeof(LV2_Atom)),
                                   &message.event);
}
