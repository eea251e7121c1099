/*
 * Keeps PCM samples in one zeroed allocation and describes them by channel pointers and two buffer
 * lists. make() checks the size, lays out the memory and sets the pointers, which then stay fixed.
 * Later length changes go through setFrameLength(), which has updateLists() rewrite both lists
 * from the pointers and the length.
 */
#include "AVAudioPCMBuffer.h"

#include "NSException.h"

#include <atomic>

namespace {

constexpr std::size_t kMostBytes = std::size_t(1) << 32;  // 4 GB: more than a buffer list can describe
// One limit for the whole process; relaxed order is enough because no other data depends on it.
std::atomic<std::size_t> mostBytes{kMostBytes};

}  // namespace

void AVAudioPCMBuffer::setMostBytesForTesting(std::optional<std::size_t> bytes) {
    mostBytes.store(bytes.value_or(kMostBytes), std::memory_order_relaxed);
}

std::shared_ptr<AVAudioPCMBuffer> AVAudioPCMBuffer::make(const AVAudioFormat& format, AVAudioFrameCount capacity) {
    if (format.isEmpty() || capacity == 0 || format.bytesPerSample() == 0) return nullptr;
    std::size_t bytes = std::size_t(capacity) * format.bytesPerSample() * format.channelCount();
    if (bytes > mostBytes.load(std::memory_order_relaxed)) return nullptr;
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<AVAudioPCMBuffer> buffer(new AVAudioPCMBuffer());
    buffer->format_ = format;
    buffer->capacity_ = capacity;
    buffer->storage_.assign(bytes, std::byte{0});
    UInt32 buffers = format.isInterleaved() ? 1 : format.channelCount();
    buffer->list_ = AudioBufferListStorage(buffers);
    buffer->mutableList_ = AudioBufferListStorage(buffers);
    std::size_t channelBytes = std::size_t(capacity) * format.bytesPerSample();
    // For stereo float with a capacity of 512, the second channel starts at byte 4 when
    // interleaved and at byte 2048 when not.
    for (UInt32 c = 0; c < format.channelCount(); ++c)
        buffer->channels_.push_back(format.isInterleaved() ? buffer->storage_.data() + c * format.bytesPerSample()
                                                           : buffer->storage_.data() + c * channelBytes);
    // length_ is still 0 here, so the lists start with empty byte sizes but valid pointers.
    buffer->updateLists();
    return buffer;
}

void AVAudioPCMBuffer::setFrameLength(AVAudioFrameCount length) {
    // Checked before anything changes, so a refused length leaves the buffer as it was.
    if (length > capacity_)
        throw NSException(NSException::invalidArgumentException,
                          "required condition is false: length <= frameCapacity");
    length_ = length;
    updateLists();
}

void AVAudioPCMBuffer::updateLists() {
    // Taken from the storage, since a callee may have changed mNumberBuffers in the mutable list.
    UInt32 buffers = list_.capacity();
    UInt32 perBuffer = format_.isInterleaved() ? format_.channelCount() : 1;
    // Rewriting both also restores sizes and pointers that a render call changed in the mutable
    // list.
    for (auto* storage : {&list_, &mutableList_}) {
        AudioBufferList* l = storage->list();
        l->mNumberBuffers = buffers;
        for (UInt32 b = 0; b < buffers; ++b) {
            l->mBuffers[b].mNumberChannels = perBuffer;
            l->mBuffers[b].mDataByteSize = length_ * format_.bytesPerFrame();
            l->mBuffers[b].mData = channels_[b];
        }
    }
}

float* const* AVAudioPCMBuffer::floatChannelData() const {
    // The pointers are stored untyped, so the format decides which one of the typed accessors may
    // hand them out.
    return format_.commonFormat() == AVAudioCommonFormat::pcmFormatFloat32
               ? reinterpret_cast<float* const*>(channels_.data())
               : nullptr;
}

int16_t* const* AVAudioPCMBuffer::int16ChannelData() const {
    return format_.commonFormat() == AVAudioCommonFormat::pcmFormatInt16
               ? reinterpret_cast<int16_t* const*>(channels_.data())
               : nullptr;
}

int32_t* const* AVAudioPCMBuffer::int32ChannelData() const {
    return format_.commonFormat() == AVAudioCommonFormat::pcmFormatInt32
               ? reinterpret_cast<int32_t* const*>(channels_.data())
               : nullptr;
}
