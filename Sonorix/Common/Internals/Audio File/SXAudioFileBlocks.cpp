/*
 * Hands out float samples in blocks of at most kBlockFrames, from arrays in memory or from an
 * opened file, through the same read. The constructor used settles the source for good: memory_ is
 * set for arrays, file_ and chunk_ for a file. The peak scan goes through read too, so it works
 * alike on both.
 */
#include "SXAudioFileBlocks.h"

#include "AVAudioFileError.h"

#include <algorithm>
#include <cmath>

SXAudioFileBlocks::SXAudioFileBlocks(const ChannelData& channels, double sampleRate)
    : memory_(&channels), channels_(uint32_t(channels.size())), sampleRate_(sampleRate) {
    frames_ = channels.empty() ? 0 : int64_t(channels.front().size());
    // Bounding the length by the shortest channel lets read check one range for all of them: sizes
    // 1000 and 990 give 990 frames.
    for (const auto& channel : channels) frames_ = std::min(frames_, int64_t(channel.size()));
}

SXAudioFileBlocks::SXAudioFileBlocks(const std::filesystem::path& url)
    : file_(std::make_unique<AVAudioFile>(url)) {
    const auto& format = file_->processingFormat();
    channels_ = format.channelCount();
    frames_ = file_->length();
    sampleRate_ = format.sampleRate();
    chunk_ = AVAudioPCMBuffer::make(format, kBlockFrames);
    if (!chunk_) throw AVAudioFileError::about(url, kAudioFileUnsupportedDataFormatError, "cannot be read in blocks");
}

bool SXAudioFileBlocks::isCompressed() const {
    return file_ && file_->fileDataFormat().mFormatID != kAudioFormatLinearPCM;
}

void SXAudioFileBlocks::read(int64_t from, AVAudioFrameCount count, ChannelData& block) {
    // With 100000 frames, from 65536 takes a count up to 34464; one more throws. A count of 0 at
    // the very end passes.
    if (from < 0 || count > kBlockFrames || from + int64_t(count) > frames_)
        throw AVAudioFileError(kAudio_ParamError, "A block outside the samples was asked for");
    block.resize(channels_);
    for (auto& channel : block) channel.resize(count);
    if (memory_) {
        for (uint32_t c = 0; c < channels_; ++c)
            std::copy_n((*memory_)[c].begin() + from, count, block[c].begin());
        return;
    }
    // Reads in sequence already stand at the right frame, so only a jump pays for a seek.
    if (file_->framePosition() != from) file_->setFramePosition(from);
    file_->read(*chunk_, count);
    // A file that holds less than its header says is no source to trust.
    if (chunk_->frameLength() < count)
        throw AVAudioFileError::about(file_->url(), kAudioFileInvalidFileError, "ended before the frames it announced");
    for (uint32_t c = 0; c < channels_; ++c) std::copy_n(chunk_->floatChannelData()[c], count, block[c].begin());
}

float SXAudioFileBlocks::peak() {
    float peak = 0;
    ChannelData block;
    // 100000 frames are read as 65536 and then 34464; with no frames the loop is skipped and the
    // peak is 0.
    for (int64_t at = 0; at < frames_; at += kBlockFrames) {
        const auto count = AVAudioFrameCount(std::min<int64_t>(kBlockFrames, frames_ - at));
        read(at, count, block);
        for (const auto& channel : block)
            for (float v : channel) peak = std::max(peak, std::fabs(v));
    }
    return peak;
}
