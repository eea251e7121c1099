/*
 * Looks up a plug-in by its URI among the listed components, makes its unit from the component
 * description, and drives the unit's render block cycle by cycle. A test calls make, builds a
 * Render on the unit, and only then allocates render resources, as Render's constructor sets the
 * bus formats and the largest cycle. Each cycle passes the running sample time to the unit, and
 * the input block computes the tone from the time stamp it is given. The output stays in left and
 * right until the next cycle.
 */
#pragma once

// Making a listed LV2 plug-in's unit and rendering it directly, as a host does: its input pulled from a sine (or
// from silence), its output in two channels of the test's own.

#include "AVAudioUnitComponentManager.h"
#include "AudioComponentRegistry.h"
#include "LV2AudioUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace LV2HostTest {

// Null when the URI is not listed, and also when it is listed more than once.
inline std::shared_ptr<AVAudioUnitComponent> listed(const std::string& uri) {
    auto found = AVAudioUnitComponentManager::shared().components(
        [&](const AVAudioUnitComponent& c) { return c.uri() == uri; });
    return found.size() == 1 ? found.front() : nullptr;
}

// The listed plug-in's unit, made as the registry makes it.
inline std::shared_ptr<LV2AudioUnit> make(const std::string& uri) {
    auto component = listed(uri);
    if (!component) {
        ADD_FAILURE() << uri << " is not listed";
        return nullptr;
    }
    return std::dynamic_pointer_cast<LV2AudioUnit>(AUAudioUnit::instantiate(component->audioComponentDescription()));
}

struct Render {
    static constexpr AUAudioFrameCount kMaximumFrames = 512;

    explicit Render(std::shared_ptr<AUAudioUnit> u, double rate = 48000) : unit(std::move(u)), sampleRate(rate) {
        auto format = *AVAudioFormat::standardFormat(rate, 2);
        for (auto busses : {unit->inputBusses(), unit->outputBusses()})
            if (busses && busses->count()) (*busses)[0]->setFormat(format);
        unit->setMaximumFramesToRender(kMaximumFrames);
        block = unit->renderBlock();
        // Captures this, so a copied or moved Render would go on pulling through the original.
        pull = [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* ts, AUAudioFrameCount frames, int64_t,
                      AudioBufferList* list) {
            for (AUAudioFrameCount f = 0; f < frames; ++f) {
                // The phase follows the time stamp, so the sine runs on unbroken from one cycle to
                // the next.
                const double t = (ts->mSampleTime + f) / sampleRate;
                const float v = float(toneLevel * std::sin(2 * M_PI * toneFrequency * t));
                for (UInt32 c = 0; c < list->mNumberBuffers; ++c) static_cast<float*>(list->mBuffers[c].mData)[f] = v;
            }
            return noErr;
        };
    }

    // Renders a cycle at the running sample time.
    OSStatus operator()(AUAudioFrameCount frames = kMaximumFrames) {
        // Filled in anew each cycle, because a unit may change the sizes or point the list at
        // buffers of its own. frames must not exceed kMaximumFrames, the length of left and right.
        list.list()->mNumberBuffers = 2;
        list.list()->mBuffers[0] = {1, frames * 4, left.data()};
        list.list()->mBuffers[1] = {1, frames * 4, right.data()};
        AudioTimeStamp ts;
        ts.mSampleTime = sampleTime;
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        sampleTime += frames;
        return block(&flags, &ts, frames, 0, list.list(), pull);
    }
    // Renders that many frames; the left channel.
    std::vector<float> frames(std::size_t count) {
        std::vector<float> out;
        while (out.size() < count) {
            // For 1200 frames the cycles are 512, 512 and 176.
            const auto n = AUAudioFrameCount(std::min<std::size_t>(kMaximumFrames, count - out.size()));
            EXPECT_EQ((*this)(n), noErr);
            out.insert(out.end(), left.begin(), left.begin() + n);
        }
        return out;
    }

    std::shared_ptr<AUAudioUnit> unit;
    double sampleRate;
    double sampleTime = 0;
    double toneFrequency = 1000, toneLevel = 0.5;
    AURenderBlock block;
    AURenderPullInputBlock pull;
    std::vector<float> left = std::vector<float>(kMaximumFrames), right = std::vector<float>(kMaximumFrames);
    AudioBufferListStorage list{2};
};

}  // namespace LV2HostTest
