/*
 * Passes its input through in real time and, on request, pulls that same input in a loop on the
 * caller's thread to fill a file or a PCM buffer. The real-time callback caches the engine's pull
 * block; renderToFile and renderToBuffer wait for it, then run renderLocked through it and copy
 * each chunk out. renderLock_ guards the input bus and the cached block: offline renders and
 * resource changes wait for it, while the render thread only tries it and puts out silence when it
 * is taken. The engine must have called the unit since the last allocation before either of the
 * two can start.
 */
#include "SXOfflineRenderAudioUnit.h"

#include "AUParameterHelpers.h"
#include "AVAudioFile.h"
#include "AVAudioSettings.h"
#include "OSStatusError.h"
#include "SXSettings.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace {

constexpr const char* kChannelCountText =
    "SXOfflineRenderAudioUnit self.outputBus.format.channelCount != _inputBus.bus.format.channelCount";
constexpr const char* kNotConnectedText = "Node needs to be connected and engine needs to be running";

std::string lowercased(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative char values, which
    // bytes of non-ASCII text can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A compressed file is complete (and readable) only once closed; a failure there is the render's too.
bool closeFile(AVAudioFile& file, std::optional<NSError>* error) {
    try {
        file.close();
    } catch (const NSError& e) {
        if (error) error->emplace(e);
        return false;
    }
    return true;
}

}  // namespace

SXOfflineRenderAudioUnit::SXOfflineRenderAudioUnit(const AudioComponentDescription& description,
                                                   AudioComponentInstantiationOptions options)
    : SXAudioUnit(description, options) {
    ensureInitialised();
}

SXOfflineRenderAudioUnit::~SXOfflineRenderAudioUnit() = default;

void SXOfflineRenderAudioUnit::createParameters() {
    // When the settings give no valid format, an empty one stands in.
    setDefaultFormat(
        AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount()).value_or(AVAudioFormat()));
    inputBus_.setUp(defaultFormat(), 8);
    std::vector<std::shared_ptr<AUAudioUnitBus>> busses;
    if (inputBus_.bus) busses.push_back(inputBus_.bus);
    setInputBusArray(AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input, busses));
    // The unit has no parameters of its own, so the tree has no children.
    setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameterNode>>{}));
}

// Both resource changes hold the render lock, as an offline render on another thread pulls into the input bus:
// one in progress finishes on the resources it began with, and one that starts later finds the new ones.
void SXOfflineRenderAudioUnit::allocateRenderResources() {
    // Taken before renderLock_ here and in deallocateRenderResources; keep the order the same in
    // both.
    const RenderResourcesChange change(*this);
    const std::lock_guard lock(renderLock_);
    SXAudioUnit::allocateRenderResources();
    // A new allocation may come with a new graph: the next real-time render hands its pull block.
    forgetPullInputBlock();
    setInternalRenderEnabled(true);
    auto output = outputBus();
    // A missing bus counts as 0 channels. The counts must match because renderRealtime hands
    // buffers over one to one and mixes nothing up or down.
    const auto outputChannels = output ? output->format().channelCount() : 0;
    const auto inputChannels = inputBus_.bus ? inputBus_.bus->format().channelCount() : 0;
    if (outputChannels != inputChannels) {
        // The base class has allocated by now, so the flag is taken back before the throw.
        setRenderResourcesAllocated(false);
        throw OSStatusError(kAudioUnitErr_FailedInitialization, kChannelCountText);
    }
    // This bus and the silent buffer are sized here for the largest render call, since the render
    // thread must not allocate.
    inputBus_.allocate(maximumFramesToRender());
    silentBuffer_ = AVAudioPCMBuffer::make(defaultFormat(), maximumFramesToRender());
    if (silentBuffer_) silentBuffer_->setFrameLength(silentBuffer_->frameCapacity());
}

void SXOfflineRenderAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    const std::lock_guard lock(renderLock_);
    SXAudioUnit::deallocateRenderResources();
    inputBus_.deallocate();
}

AUInternalRenderBlock SXOfflineRenderAudioUnit::internalRenderBlock() {
    // The block holds a bare pointer to the unit, so it must not be called after the unit is gone.
    return [this](AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                  AUAudioFrameCount frameCount, int64_t, AudioBufferList* outputData, const AURenderEvent*,
                  const AURenderPullInputBlock& pullInputBlock) {
        return renderRealtime(actionFlags, timestamp, frameCount, outputData, pullInputBlock);
    };
}

// Render thread: never waits for the lock, never allocates.
OSStatus SXOfflineRenderAudioUnit::renderRealtime(AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                                                  AUAudioFrameCount frameCount, AudioBufferList* outputData,
                                                  const AURenderPullInputBlock& pullInputBlock) {
    // The lock is taken when an offline render or a resource change is under way. Waiting would
    // stall the engine, so this cycle is silent and still reports success.
    if (!renderLock_.try_lock()) {
        outputSilence(outputData, frameCount);
        return noErr;
    }
    std::lock_guard lock(renderLock_, std::adopt_lock);
    // Comes before the enabled check, so that a silenced unit still learns the pull block and can
    // render offline.
    cachePullInputBlock(pullInputBlock);
    if (!internalRenderEnabled()) {
        outputSilence(outputData, frameCount);
        return noErr;
    }
    AudioUnitRenderActionFlags pullFlags = 0;
    const OSStatus status = inputBus_.pullInputBuffers(&pullFlags, timestamp, frameCount, 0, pullInputBlock);
    if (status != noErr) return status;
    if (!outputData || outputData->mNumberBuffers == 0) return noErr;
    const AudioBufferList* input = inputBus_.mutableAudioBufferList;
    const UInt32 buffers = std::min(outputData->mNumberBuffers, input->mNumberBuffers);
    // Null data means the caller leaves the memory to the unit: the output is pointed at the input
    // bus's buffers and nothing is copied.
    if (!outputData->mBuffers[0].mData) {
        for (UInt32 i = 0; i < buffers; ++i) outputData->mBuffers[i] = input->mBuffers[i];
    } else {
        for (UInt32 i = 0; i < buffers; ++i) {
            auto& out = outputData->mBuffers[i];
            // The smaller size bounds the copy and is then reported as the output's size: with
            // room for 4096 bytes and 2048 bytes of input, 2048 are copied and reported.
            const auto bytes = std::min(out.mDataByteSize, input->mBuffers[i].mDataByteSize);
            if (out.mData && input->mBuffers[i].mData) std::memcpy(out.mData, input->mBuffers[i].mData, bytes);
            out.mDataByteSize = bytes;
        }
    }
    return noErr;
}

// The engine hands the same block every cycle until it rebuilds its graph, and a new one after. Copying it
// allocates nothing: the engine's pull blocks are small enough to be held in place.
void SXOfflineRenderAudioUnit::cachePullInputBlock(const AURenderPullInputBlock& pullInputBlock) {
    // The block is recognised by its address, which spares a copy in each cycle. This holds only
    // as long as a going block is announced through pullInputBlockEnding; otherwise a new block at
    // the old address would pass for the cached one.
    if (!pullInputBlock || pullInputBlockSource_.load(std::memory_order_relaxed) == &pullInputBlock) return;
    pullInputBlock_ = pullInputBlock;
    pullInputBlockSource_.store(&pullInputBlock, std::memory_order_relaxed);
    // Set last, so that a thread that sees the flag without holding the lock also sees the
    // finished copy.
    hasPullInputBlock_.store(true, std::memory_order_release);
}

void SXOfflineRenderAudioUnit::forgetPullInputBlock() {
    // The reverse order of cachePullInputBlock: the flag falls before the block is cleared.
    hasPullInputBlock_.store(false, std::memory_order_release);
    pullInputBlockSource_.store(nullptr, std::memory_order_relaxed);
    pullInputBlock_ = nullptr;
}

void SXOfflineRenderAudioUnit::pullInputBlockEnding(const AURenderPullInputBlock& block) {
    // Mostly the render thread took the new graph's block over long ago: then the lock is left to it.
    if (pullInputBlockSource_.load(std::memory_order_relaxed) != &block) return;
    std::lock_guard lock(renderLock_);  // an offline render through the going graph ends first
    // Asked again under the lock, as the render thread may have cached another block during the
    // wait; that one must stay.
    if (pullInputBlockSource_.load(std::memory_order_relaxed) == &block) forgetPullInputBlock();
}

// Without memory from the caller the output points at the unit's zeroed buffer. Memory the caller gave
// is zeroed too: left as it was, it would replay whatever the engine last rendered into it.
void SXOfflineRenderAudioUnit::outputSilence(AudioBufferList* outputData, AUAudioFrameCount frameCount) {
    if (!outputData || outputData->mNumberBuffers == 0) return;
    if (!outputData->mBuffers[0].mData) {
        if (!silentBuffer_) return;
        const auto* own = silentBuffer_->audioBufferList();
        const UInt32 buffers = std::min(outputData->mNumberBuffers, own->mNumberBuffers);
        for (UInt32 i = 0; i < buffers; ++i) {
            // Zeroed on every use, because whoever received these pointers in an earlier cycle may
            // have written into them.
            std::memset(own->mBuffers[i].mData, 0, own->mBuffers[i].mDataByteSize);
            outputData->mBuffers[i] = own->mBuffers[i];
        }
        return;
    }
    for (UInt32 i = 0; i < outputData->mNumberBuffers; ++i) {
        auto& out = outputData->mBuffers[i];
        if (!out.mData) continue;
        // Counts one float channel per buffer, as in the standard non-interleaved format: 512
        // frames are 2048 bytes. A smaller mDataByteSize wins, so nothing past the caller's memory
        // is touched.
        std::memset(out.mData, 0, std::min<std::size_t>(out.mDataByteSize, std::size_t(frameCount) * sizeof(float)));
    }
}

bool SXOfflineRenderAudioUnit::outError(ErrorOut error, const std::string& domain, int32_t code,
                                        const std::string& description) {
    if (error) error->emplace(domain, code, LocalizedError::UserInfo{{NSLocalizedDescriptionKey, description}});
    return false;
}

// An infinite duration is refused too: its frame count is beyond any counter.
bool SXOfflineRenderAudioUnit::checkDuration(double seconds, ErrorOut error) {
    // NaN is refused as well, since it compares false with 0.
    if (seconds > 0 && std::isfinite(seconds)) return true;
    return outError(error, ErrorDomain, 1, "Can't render <= 0 seconds");
}

AVAudioFrameCount SXOfflineRenderAudioUnit::framesFor(double seconds) const {
    // Rounded to the nearest frame: at 44100 Hz, 0.5 s gives 22050 frames, while 0.00001 s gives
    // 0.441 and so 0, which passes checkDuration but is refused as an empty render.
    const double frames = std::round(defaultFormat().sampleRate() * seconds);
    // Out of the frame counter's range (an infinite duration too): refused by the caller as 0 frames.
    if (!(frames >= 0) || frames > double(std::numeric_limits<AVAudioFrameCount>::max())) return 0;
    return AVAudioFrameCount(frames);
}

// Uses the caller's own pull block and leaves the cached one alone, so it does not depend on the
// engine having called the unit.
bool SXOfflineRenderAudioUnit::render(AVAudioFrameCount frames, const AURenderPullInputBlock& pullInputBlock,
                                      const RenderBlock& renderBlock, ErrorOut error) {
    if (frames == 0) return outError(error, ErrorDomain, 1, "Can't render <= 0 seconds");
    if (!pullInputBlock || !renderBlock)
        return outError(error, ErrorDomain, 1, "SXOfflineRenderAudioUnit.render !pullInputBlock || !renderBlock");
    std::lock_guard lock(renderLock_);  // released on every way out
    return renderLocked(frames, pullInputBlock, renderBlock, error);
}

bool SXOfflineRenderAudioUnit::renderThroughCachedBlock(AVAudioFrameCount frames, const RenderBlock& renderBlock,
                                                        ErrorOut error) {
    if (frames == 0) return outError(error, ErrorDomain, 1, "Can't render <= 0 seconds");
    std::lock_guard lock(renderLock_);
    // Dropped since it was first handed: the engine's graph went (a rebuild of a stopped engine, or its end).
    if (!hasPullInputBlock_.load(std::memory_order_acquire))
        return outError(error, ErrorDomain, 1, kNotConnectedText);
    // Passed by reference: the lock is held until the render ends, so neither the render thread
    // nor forgetPullInputBlock can change the block under it.
    return renderLocked(frames, pullInputBlock_, renderBlock, error);
}

bool SXOfflineRenderAudioUnit::renderLocked(AVAudioFrameCount frames, const AURenderPullInputBlock& pullInputBlock,
                                            const RenderBlock& renderBlock, ErrorOut error) {
    AudioTimeStamp timestamp{};
    timestamp.mFlags = kAudioTimeStampSampleHostTimeValid;
    // No chunk may exceed what the input bus was allocated for. The lower bound of 1 keeps the
    // loop moving: a limit of 0 would never reduce the remaining frames.
    const AVAudioFrameCount chunkLimit = std::max<AVAudioFrameCount>(1, std::min(kChunkFrames, maximumFramesToRender()));
    AVAudioFrameCount remaining = frames;
    while (remaining > 0) {
        const AVAudioFrameCount chunk = std::min(remaining, chunkLimit);
        AudioUnitRenderActionFlags flags = 0;
        const OSStatus status = inputBus_.pullInputBuffers(&flags, &timestamp, chunk, 0, pullInputBlock);
        // Ends the render at once; chunks already handed to the block are not taken back.
        if (status != noErr) return outError(error, NSOSStatusErrorDomain, status, "Cached pullInputBlock failed");
        // The block has set its own error, so none is added here.
        if (!renderBlock(inputBus_.mutableAudioBufferList, chunk, error)) return false;
        // Sample time runs on without gaps: 2500 frames with a limit of 1024 are pulled as 1024,
        // 1024 and 452, at sample times 0, 1024 and 2048.
        timestamp.mSampleTime += chunk;
        remaining -= chunk;
    }
    return true;
}

AURenderPullInputBlock SXOfflineRenderAudioUnit::getPullInputBlock(ErrorOut error) {
    const double sampleRate = defaultFormat().sampleRate();
    // One render quantum per attempt: 512 frames at 44100 Hz make 11609 microseconds, so four
    // attempts wait about 46 ms in all. With no sample rate the wait is 0, which also avoids a
    // division by zero.
    const auto wait = std::chrono::microseconds(
        sampleRate > 0 ? int64_t(double(maximumFramesToRender()) / sampleRate * 1e6) : 0);
    for (int attempt = 0; attempt < kPullBlockWaits; ++attempt) {
        if (hasPullInputBlock_.load(std::memory_order_acquire)) {
            std::lock_guard lock(renderLock_);  // the render thread replaces the block only under the lock
            return pullInputBlock_;
        }
        std::this_thread::sleep_for(wait);
    }
    outError(error, ErrorDomain, 1, kNotConnectedText);
    return nullptr;
}

AVAudioFormat SXOfflineRenderAudioUnit::defaultFileFormat() const {
    return AVAudioFormat::make(AVAudioCommonFormat::pcmFormatInt16, 44100, defaultFormat().channelCount(), true)
        .value_or(AVAudioFormat());
}

bool SXOfflineRenderAudioUnit::renderToFile(const URL& url, double seconds,
                                            const std::optional<nlohmann::json>& settings, ErrorOut error) {
    const auto format = defaultFormat();
    nlohmann::json fileSettings;
    if (settings) {
        // Settings from the caller are used as they are, whatever the extension says.
        fileSettings = *settings;
    } else if (const auto ext = lowercased(url.pathExtension()); ext == "mp4" || ext == "m4a") {
        fileSettings = {{AVFormatIDKey, kAudioFormatMPEG4AAC},
                        {AVNumberOfChannelsKey, format.channelCount()},
                        {AVSampleRateKey, format.sampleRate()}};
    } else {
        fileSettings = SXSettings::audioFormat().settings();
        // The settings' format may keep its channels in separate buffers; in the file they are
        // interleaved.
        fileSettings[AVLinearPCMIsNonInterleaved] = false;
    }
    // Both checks come before the file is made, so a bad duration or an unconnected node creates
    // none.
    if (!checkDuration(seconds, error)) return false;
    if (!getPullInputBlock(error)) return false;

    std::shared_ptr<AVAudioFile> file;
    try {
        // The file takes its input in the pull format, so chunks can be copied byte for byte; any
        // conversion to the file's settings is left to the file.
        file = AVAudioFile::makeForWriting(url.fileSystemPath(), fileSettings, format.commonFormat(),
                                           format.isInterleaved());
    } catch (const NSError& e) {
        if (error) error->emplace(e);
        return false;
    }
    auto buffer = AVAudioPCMBuffer::make(format, maximumFramesToRender());
    if (!buffer) return outError(error, ErrorDomain, 1, "renderToFile couldn't create buffer");
    // For a non-interleaved format this is the size of one channel's frame, which suits the copy
    // below, made buffer by buffer.
    const UInt32 bytesPerFrame = format.streamDescription().mBytesPerFrame;

    const auto frames = framesFor(seconds);
    // The file is closed only after a successful render, so the error of a failed one is not
    // overwritten by a second from closing.
    return renderThroughCachedBlock(frames,
                  [&](AudioBufferList* list, AVAudioFrameCount chunk, ErrorOut blockError) {
                      const auto* target = buffer->audioBufferList();
                      const UInt32 buffers = std::min(list->mNumberBuffers, target->mNumberBuffers);
                      for (UInt32 i = 0; i < buffers; ++i)
                          std::memcpy(target->mBuffers[i].mData, list->mBuffers[i].mData, bytesPerFrame * chunk);
                      // The length must follow each chunk, as the last one is usually shorter and
                      // the write takes the buffer's frame length.
                      buffer->setFrameLength(chunk);
                      try {
                          file->write(*buffer);
                      } catch (const NSError& e) {
                          if (blockError) blockError->emplace(e);
                          return false;
                      }
                      return true;
                  },
                  error) &&
           closeFile(*file, error);
}

std::shared_ptr<AVAudioPCMBuffer> SXOfflineRenderAudioUnit::renderToBuffer(double seconds, ErrorOut error) {
    if (!checkDuration(seconds, error)) return nullptr;
    if (!getPullInputBlock(error)) return nullptr;
    const auto format = defaultFormat();
    const auto frames = framesFor(seconds);
    // Stays null without an error when the duration rounds to 0 frames. renderThroughCachedBlock
    // then refuses before it calls the block, so the null buffer is never used.
    auto result = frames > 0 ? AVAudioPCMBuffer::make(format, frames) : nullptr;
    if (!result && frames > 0) {
        outError(error, ErrorDomain, 1, "renderToBuffer couldn't create buffer");
        return nullptr;
    }
    const UInt32 bytesPerFrame = format.streamDescription().mBytesPerFrame;
    // Frames copied so far, and so the place of the next chunk: at 4 bytes per frame, a second
    // chunk after 1024 frames starts at byte 4096.
    AVAudioFrameCount written = 0;
    const bool rendered = renderThroughCachedBlock(
        frames,
        [&](AudioBufferList* list, AVAudioFrameCount chunk, ErrorOut) {
            const auto* target = result->audioBufferList();
            const UInt32 buffers = std::min(list->mNumberBuffers, target->mNumberBuffers);
            for (UInt32 i = 0; i < buffers; ++i)
                std::memcpy(static_cast<std::byte*>(target->mBuffers[i].mData) + std::size_t(bytesPerFrame) * written,
                            list->mBuffers[i].mData, std::size_t(bytesPerFrame) * chunk);
            written += chunk;
            return true;
        },
        error);
    // A render that failed midway returns nothing, not the part that was already copied.
    if (!rendered) return nullptr;
    result->setFrameLength(written);
    return result;
}
