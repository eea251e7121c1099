/*
 * Builds the unit through the component registry, gives it a ramp table and pulls blocks from it
 * on the calling thread. The unit's completion and loop handlers only bump counters, which a test
 * compares after each render. Because samples equal frame indices, output can be checked against
 * rampFrom to see which frames were read and in what order.
 */
#pragma once

// A wave-table unit made as its node makes it, with tables holding a ramp (each frame's value is its index, the
// second channel the negated index), rendered directly as a host would, stereo.

#include "AURenderEvent.h"
#include "OperationUnitRender.h"
#include "SXComponent.h"
#include "SXWaveTable.h"
#include "SXWaveTableAudioUnit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct WaveTableRig {
    explicit WaveTableRig(uint32_t frames = 2000, uint32_t channels = 1, float sampleRate = 44100) {
        registerComponent<SXWaveTable>();
        unit = std::dynamic_pointer_cast<SXWaveTableAudioUnit>(
            AUAudioUnit::instantiate(componentDescriptionOf<SXWaveTable>()));
        // Both handlers hold this rig's address, so the rig has to stay where it was built while
        // the unit can still call them.
        unit->setCompletionHandler([this] { ++completions; });
        unit->setLoopCallback([this] { ++loops; });
        if (frames > 0) {
            // Room for two channels whatever the channel count: 100 frames ask for 200 samples.
            unit->setupAudioFileTable(2 * frames);
            load(frames, channels, sampleRate);
        }
    }

    static std::vector<float> ramp(uint32_t frames, uint32_t channels, float scale = 1) {
        std::vector<float> data(std::size_t(frames) * channels);
        for (uint32_t i = 0; i < frames; ++i) {
            data[i] = scale * float(i);
            // Channels lie one after the other, not interleaved: 3 stereo frames give 0, 1, 2, -0,
            // -1, -2.
            if (channels == 2) data[frames + i] = -scale * float(i);
        }
        return data;
    }
    bool load(uint32_t frames, uint32_t channels = 1, float sampleRate = 44100, float scale = 1) {
        const auto data = ramp(frames, channels, scale);
        return unit->loadAudioData(data.data(), frames * channels, sampleRate, channels);
    }

    // Frames of both channels; render resources are allocated by the first call.
    std::vector<std::vector<float>> render(uint32_t frames) {
        if (!renderer) renderer.emplace(*unit);
        std::vector<std::vector<float>> out(2);
        for (uint32_t done = 0; done < frames;) {
            // Blocks hold at most 512 frames: 1200 are rendered as 512, 512 and 176.
            const uint32_t n = std::min<uint32_t>(frames - done, 512);
            auto part = renderer->render(n);
            for (int c = 0; c < 2; ++c) out[c].insert(out[c].end(), part[c].begin(), part[c].end());
            done += n;
        }
        return out;
    }
    std::vector<float> left(uint32_t frames) { return render(frames)[0]; }

    void midi(uint8_t status, uint8_t data1, uint8_t data2) {
        AUMIDIEvent event{};
        event.eventType = AURenderEventType::MIDI;
        event.length = 3;
        event.data[0] = status;
        event.data[1] = data1;
        event.data[2] = data2;
        // Handed straight to the kernel, so it is handled before the next render call.
        unit->kernel().handleMIDIEvent(event);
    }

    // Declared before the renderer built on it, so the renderer is destroyed first.
    std::shared_ptr<SXWaveTableAudioUnit> unit;
    std::optional<OperationUnitRender> renderer;
    int completions = 0;
    int loops = 0;
};

// value, value + step, ... for count values.
inline std::vector<float> rampFrom(double first, double step, std::size_t count) {
    std::vector<float> values(count);
    // Computed from the index in double and rounded once, so no error builds up along the ramp.
    for (std::size_t i = 0; i < count; ++i) values[i] = float(first + step * double(i));
    return values;
}
