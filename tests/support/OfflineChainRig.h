#pragma once

// Renders a chain of framework nodes offline through the engine manager's engine: a test generator as the
// source (a constant level, or a sine when a frequency is set), the node under test as the output.
// Use inside a SonorixEngineFixture test.

#include "AUParameterHelpers.h"
#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "SXComponent.h"
#include "SXManager.h"
#include "SXNode.h"
#include "SXSettings.h"
#include "TestGainGeneratorUnit.h"

#include <algorithm>
#include <memory>
#include <vector>

struct OfflineChainRig {
    static constexpr AVAudioFrameCount kBlock = 512;

    OfflineChainRig() {
        SXManager::engine()->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline,
                                                       SXSettings::audioFormat(), kBlock);
    }

    // A generator of a constant `level`, or of a sine of that peak when `frequency` is above 0.
    std::shared_ptr<SXNode> source(float level, float frequency = 0) {
        registerComponent<TestGainGenerator>();
        std::shared_ptr<AVAudioUnit> unit;
        AVAudioUnit::instantiate(componentDescriptionOf<TestGainGenerator>(), 0,
                                 [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { unit = u; });
        // Set at once: a change through the tree would glide there from the default.
        auto generator = std::dynamic_pointer_cast<TestGainGeneratorUnit>(unit->auAudioUnit());
        generator->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, level);
        generator->setParameterImmediatelyWithAddress(TestGainDSP::frequencyAddress, frequency);
        return std::make_shared<SXNode>(unit, false);
    }

    void play(const std::shared_ptr<SXNode>& output) {
        SXManager::setOutput(output);
        SXManager::start();
    }

    // Renders the frames in blocks; returns every channel.
    std::vector<std::vector<float>> renderChannels(std::size_t frames) {
        auto format = SXSettings::audioFormat();
        auto buffer = AVAudioPCMBuffer::make(format, kBlock);
        std::vector<std::vector<float>> channels(format.channelCount());
        std::size_t done = 0;
        while (done < frames) {
            auto n = AVAudioFrameCount(std::min<std::size_t>(kBlock, frames - done));
            if (SXManager::engine()->renderOffline(n, *buffer) != AVAudioEngineManualRenderingStatus::success) break;
            for (std::size_t c = 0; c < channels.size(); ++c)
                channels[c].insert(channels[c].end(), buffer->floatChannelData()[c], buffer->floatChannelData()[c] + n);
            done += n;
        }
        return channels;
    }
    std::vector<float> render(std::size_t frames) { return renderChannels(frames)[0]; }
};
