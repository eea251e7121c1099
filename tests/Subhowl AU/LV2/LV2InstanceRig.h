/*
 * Plays the host's part for a plug-in instance inside a test. Constructing the rig makes the
 * instance, connects its ports and activates it; a test then queues events with add and calls run,
 * which renders a block and empties the queue. The instance is connected to the rig's own vectors,
 * so one that is resized has to be connected again.
 */
#pragma once

// The wrapper driven in-process as a host drives it: a URID map of the test's own, and an instance with its
// ports on the test's buffers (MIDI in, two outputs, one control port per value given).

#include "LV2PluginInstance.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct URIMap {
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) {
                         auto& ids = static_cast<URIMap*>(h)->ids;
                         // A URI seen before keeps its number and a new one gets the count plus
                         // one, so ids start at 1 and never take 0, which LV2 reserves.
                         return ids.emplace(uri, LV2_URID(ids.size() + 1)).first->second;
                     }};
    LV2_Feature feature{LV2_URID__map, &map};
    const LV2_Feature* features[2]{&feature, nullptr};
    LV2_URID operator()(const char* uri) { return map.map(this, uri); }
};

struct LV2InstanceRig {
    URIMap uris;
    LV2PluginDefinition definition;
    std::unique_ptr<LV2PluginInstance> instance;
    // 64-bit elements give the sequence the eight-byte alignment that atoms need.
    std::vector<uint64_t> midi = std::vector<uint64_t>(8192);
    std::vector<float> left = std::vector<float>(16384, 1.0f), right = std::vector<float>(16384, 1.0f);
    std::vector<float> controls;

    explicit LV2InstanceRig(LV2PluginDefinition d, double rate = 48000, std::vector<float> controlValues = {0.25f})
        : definition(std::move(d)), controls(std::move(controlValues)) {
        instance = LV2PluginInstance::make(definition, rate, uris.features);
        if (!instance) return;
        clearMIDI();
        instance->connectPort(0, midi.data());
        instance->connectPort(1, left.data());
        instance->connectPort(2, right.data());
        for (std::size_t i = 0; i < controls.size(); ++i) instance->connectPort(uint32_t(3 + i), &controls[i]);
        instance->activate();
    }
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(midi.data()); }
    void clearMIDI() {
        // Clearing resets only the sequence's size, so the type has to be written here.
        sequence()->atom.type = uris(LV2_ATOM__Sequence);
        lv2_atom_sequence_clear(sequence());
    }
    // Takes at most eight data bytes. Events stay in the order of the calls, whatever their
    // frames; a three-byte message takes 16 + 3 bytes, padded to 24.
    void add(int64_t frame, std::vector<uint8_t> bytes, const char* type = LV2_MIDI__MidiEvent) {
        struct {
            LV2_Atom_Event event;
            uint8_t bytes[8];
        } event{};
        event.event.time.frames = frame;
        event.event.body.type = uris(type);
        event.event.body.size = uint32_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), event.bytes);
        lv2_atom_sequence_append_event(sequence(), uint32_t(midi.size() * 8 - sizeof(LV2_Atom)), &event.event);
    }
    void run(uint32_t frames) {
        instance->run(frames);
        clearMIDI();
    }
};
