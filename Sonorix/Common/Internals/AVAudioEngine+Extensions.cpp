#include "AVAudioEngine+Extensions.h"

#include "NSError.h"
#include "SXLog.h"
#include "SXSettings.h"
#include "SXTry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

[[noreturn]] void fail(const std::string& text) {
    throw NSError(AVAudioEngineExtensions::ErrorDomain, 1, {{NSLocalizedDescriptionKey, text}});
}

// Frames beyond the signed 64-bit range cannot be counted; such durations are refused with the others.
constexpr double kMostFrames = 9.2e18;

}  // namespace

void AVAudioEngineExtensions::connect(AVAudioEngine& engine, const std::shared_ptr<AVAudioNode>& node,
                                      const std::shared_ptr<AVAudioNode>& to) {
    engine.connect(node, to, SXSettings::audioFormat());
}

void AVAudioEngineExtensions::renderToFile(AVAudioEngine& engine, AVAudioFile& file,
                                           AVAudioFrameCount maximumFrameCount, double duration,
                                           const std::function<void()>& prerender,
                                           const std::function<void(double)>& progress) {
    // An infinite duration would never end (and overflows the frame count): refused like a negative one.
    if (!(duration >= 0) || !std::isfinite(duration) ||
        file.processingFormat().sampleRate() * duration >= kMostFrames)
        fail("Seconds needs to be a positive value");

    SXTry([&] {
        if (engine.isRunning()) engine.stop();
        engine.enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, file.processingFormat(),
                                         maximumFrameCount);
        engine.reset();
        engine.start();
    });

    // A failure past the start (the buffer, a render, a write, a closure of the caller) leaves the engine as a
    // finished render does: stopped and rendering for its device again. The failure is what the caller hears of.
    try {
        auto buffer =
            AVAudioPCMBuffer::make(engine.manualRenderingFormat(), engine.manualRenderingMaximumFrameCount());
        if (!buffer) fail("Couldn't create buffer in renderToFile");

        if (prerender) prerender();

        const auto target = AVAudioFramePosition(engine.manualRenderingFormat().sampleRate() * duration);
        while (file.framePosition() < target) {
            const auto frames = AVAudioFrameCount(
                std::min<AVAudioFramePosition>(buffer->frameCapacity(), target - file.framePosition()));
            switch (engine.renderOffline(frames, *buffer)) {
                case AVAudioEngineManualRenderingStatus::success:
                    file.write(*buffer);
                    if (progress) progress(std::min(1.0, double(file.framePosition()) / double(target)));
                    break;
                case AVAudioEngineManualRenderingStatus::cannotDoInCurrentContext:
                    SXLog("renderToFile cannotDoInCurrentContext");
                    break;
                case AVAudioEngineManualRenderingStatus::error:
                case AVAudioEngineManualRenderingStatus::insufficientDataFromInputNode:
                default:
                    fail("renderToFile render error");
            }
        }
    } catch (...) {
        try {
            engine.stop();
            engine.disableManualRenderingMode();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }

    SXTry([&] {
        engine.stop();
        engine.disableManualRenderingMode();
    });
}
