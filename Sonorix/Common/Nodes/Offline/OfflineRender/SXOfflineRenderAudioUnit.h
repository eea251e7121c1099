#pragma once

#include "AVAudioFormat.h"
#include "AVAudioPCMBuffer.h"
#include "BufferedInputBus.h"
#include "NSError.h"
#include "SXAudioUnit.h"
#include "URL.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The unit of the offline render node. In a running graph it passes its input through; on request it
// renders a duration of its input faster than real time on the caller's thread, into a file or a buffer,
// by calling the pull block the engine handed to its render block. While it does, a lock keeps the
// real-time render away from the input bus and the unit's real-time output is silence.
//
// Failures come back through the error out-parameter (when one is given) with a false or empty result.
class SXOfflineRenderAudioUnit : public SXAudioUnit {
public:
    using ErrorOut = std::optional<NSError>*;
    // Takes one chunk of rendered input: the list and its frame count. False ends the render (set the error).
    using RenderBlock = std::function<bool(AudioBufferList* buffers, AVAudioFrameCount frames, ErrorOut error)>;

    static constexpr const char* ErrorDomain = "SXOfflineRenderAudioUnit";
    static constexpr AVAudioFrameCount kChunkFrames = 1024;
    static constexpr int kPullBlockWaits = 4;

    SXOfflineRenderAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    ~SXOfflineRenderAudioUnit() override;

    void createParameters() override;
    // Both wait for an offline render in progress on another thread, which ends on the resources it began with.
    // Throws OSStatusError -10875 when the output and input channel counts differ.
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;
    bool canProcessInPlace() const override { return false; }
    // An offline render pulls the input on the caller's thread.
    bool pullsOnOtherThreads() const override { return true; }
    // Drops the cached block when it is the one going; waits for an offline render through it to end.
    void pullInputBlockEnding(const AURenderPullInputBlock& block) override;

    // Settings by the URL's extension when none are given (see the source).
    bool renderToFile(const URL& url, double seconds, const std::optional<nlohmann::json>& settings, ErrorOut error);
    std::shared_ptr<AVAudioPCMBuffer> renderToBuffer(double seconds, ErrorOut error);
    // Pulls `frames` frames in chunks from sample time 0 under the render lock, handing each to the block. The
    // block must not call on the engine or its manager: a change of the graph waits for the lock (the old graph
    // must outlive the render that pulls through it).
    bool render(AVAudioFrameCount frames, const AURenderPullInputBlock& pullInputBlock, const RenderBlock& renderBlock,
                ErrorOut error);
    // The pull block the engine handed over; waits up to four render quanta for the first render call. The copy
    // is good until the engine's graph changes: renderToFile and renderToBuffer use the cached block itself.
    AURenderPullInputBlock getPullInputBlock(ErrorOut error);
    // 16-bit integers, 44100 Hz, the default format's channels, interleaved.
    AVAudioFormat defaultFileFormat() const;

    bool internalRenderEnabled() const { return internalRenderEnabled_.load(std::memory_order_relaxed); }
    void setInternalRenderEnabled(bool enabled) { internalRenderEnabled_.store(enabled, std::memory_order_relaxed); }

    // Stores the error in the out-parameter when one is given; always false.
    static bool outError(ErrorOut error, const std::string& domain, int32_t code, const std::string& description);
    // True for more than 0 seconds (and finite); else "Can't render <= 0 seconds".
    static bool checkDuration(double seconds, ErrorOut error);

private:
    OSStatus renderRealtime(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                            AUAudioFrameCount frameCount, AudioBufferList* outputData,
                            const AURenderPullInputBlock& pullInputBlock);
    void outputSilence(AudioBufferList* outputData, AUAudioFrameCount frameCount);
    // Render thread, under the lock: keeps the block the engine hands now.
    void cachePullInputBlock(const AURenderPullInputBlock& pullInputBlock);
    // With the lock held.
    void forgetPullInputBlock();
    // Renders through the cached block under the lock, so that its graph cannot go meanwhile.
    bool renderThroughCachedBlock(AVAudioFrameCount frames, const RenderBlock& renderBlock, ErrorOut error);
    // With the lock held.
    bool renderLocked(AVAudioFrameCount frames, const AURenderPullInputBlock& pullInputBlock,
                      const RenderBlock& renderBlock, ErrorOut error);
    AVAudioFrameCount framesFor(double seconds) const;

    BufferedInputBus inputBus_;
    std::shared_ptr<AVAudioPCMBuffer> silentBuffer_;
    // The engine's pull block, copied on the first real-time render after an allocation. The engine hands
    // a new block when its graph is rebuilt; the render thread takes that one over while it holds the lock, and
    // the old graph drops it as it goes (pullInputBlockEnding). Written only under the lock.
    AURenderPullInputBlock pullInputBlock_;
    std::atomic<const AURenderPullInputBlock*> pullInputBlockSource_{nullptr};
    std::atomic<bool> hasPullInputBlock_{false};
    std::mutex renderLock_;
    std::atomic<bool> internalRenderEnabled_{true};
};
