#pragma once

#include "CoreAudioTypes.h"
#include "LV2PluginInfo.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

struct LilvInstanceImpl;

// The memory every port of one instance is connected to, made at set-up for the largest block: a float per
// control port, a block of frames per audio and CV port, an atom sequence per atom port. Between set-ups the
// render thread only writes into it.
class LV2PortBuffers {
public:
    // Bytes of an atom sequence buffer, unless a port asks for more.
    static constexpr uint32_t kSequenceBytes = 16384;

    LV2PortBuffers(const LV2PluginInfo& plugin, uint32_t maximumFrames, uint32_t inputChannels);

    // Connects every port; audio and CV ports at the start of their blocks.
    void connect(LilvInstanceImpl* instance) noexcept;
    // Connects the audio and CV ports `frames` into their blocks, for a span that starts there.
    void connectAudioAt(LilvInstanceImpl* instance, uint32_t frames) noexcept;

    float& control(uint32_t port) noexcept { return controls_[port]; }
    float* audio(uint32_t port) noexcept { return blocks_[port].data(); }
    uint32_t maximumFrames() const { return maximumFrames_; }

    // The channels pulled from upstream, in memory of their own.
    AudioBufferList* input() noexcept { return inputList_.list(); }
    // Points the input list at its own memory again (a pull may have pointed it elsewhere), for `frames`.
    void prepareInput(uint32_t frames) noexcept;

    // Before a span: empty sequences on the inputs, room on the outputs.
    void prepareSequences() noexcept;
    // Into the MIDI input, at a frame of the span; dropped when there is no MIDI input or no room.
    void addMIDI(uint32_t frame, const uint8_t* bytes, uint32_t length) noexcept;
    bool hasMIDIInput() const { return midiInput_ != kNone; }
    // The MIDI the plug-in wrote in the last span: f(frame, bytes, length).
    template <typename F>
    void forEachMIDIOutput(F&& f) const noexcept {
        if (midiOutput_ == kNone) return;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(atoms_[midiOutput_].data());
        if (sequence->atom.type != sequenceType_) return;
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event) {
            if (event->body.type != midiEventType_ || event->time.frames < 0) continue;
            f(uint32_t(event->time.frames), reinterpret_cast<const uint8_t*>(event + 1), event->body.size);
        }
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    const LV2PluginInfo& plugin_;
    uint32_t maximumFrames_;
    std::vector<float> controls_;                 // by port index
    std::vector<std::vector<float>> blocks_;      // by port index; audio and CV ports only
    std::vector<std::vector<uint64_t>> atoms_;    // by port index; atom ports only (64-bit aligned)
    std::vector<uint32_t> atomInputs_, atomOutputs_, audioPorts_;
    uint32_t midiInput_ = kNone, midiOutput_ = kNone;
    std::vector<std::vector<float>> inputChannels_;
    AudioBufferListStorage inputList_;
    LV2_URID sequenceType_, chunkType_, midiEventType_;
};
