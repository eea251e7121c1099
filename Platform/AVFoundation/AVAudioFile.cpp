/*
 * Moves audio between a file and PCM buffers in a processing format chosen at opening. The
 * constructor settles the direction: opening for reading sets up source_, opening for writing sets
 * up sink_, and writing_ tells them apart even after close. Both directions pass through doubles_
 * as interleaved values at most one chunk long, so the file's own sample type never meets the
 * buffer's. Reads and writes start at position_ and move it on, and they share doubles_, so calls
 * on one object must not overlap.
 */
#include "AVAudioFile.h"

#include "AudioFileSink.h"
#include "AudioFileSource.h"
#include "AudioFileWriteFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Bounds doubles_ whatever the size of the caller's buffer: a stereo chunk takes at most 4096 * 2
// = 8192 doubles.
constexpr AVAudioFrameCount kConversionChunkFrames = 4096;  // frames converted at a time
constexpr double kIntScale = 2147483648.0;      // 2^31: integer data is read left-justified in 32 bits

// The common format of a file's data: floats of 32 or 64 bits, integers of 16 or 32; anything else
// (8- and 24-bit integers, compressed data) has none.
AVAudioCommonFormat commonFormatOf(const AudioStreamBasicDescription& d) {
    if (d.mFormatID != kAudioFormatLinearPCM) return AVAudioCommonFormat::otherFormat;
    // Tested before the integer widths, because a 32-bit float file would otherwise be taken for
    // pcmFormatInt32.
    if (d.mFormatFlags & kAudioFormatFlagIsFloat)
        return d.mBitsPerChannel == 64 ? AVAudioCommonFormat::pcmFormatFloat64 : AVAudioCommonFormat::pcmFormatFloat32;
    if (d.mBitsPerChannel == 16) return AVAudioCommonFormat::pcmFormatInt16;
    if (d.mBitsPerChannel == 32) return AVAudioCommonFormat::pcmFormatInt32;
    return AVAudioCommonFormat::otherFormat;
}

// The result can be empty, so callers check it before use. Data without a common format, such as
// 24-bit integers, goes through makeOther and can still be opened, as only the processing format
// has to be a common one.
std::optional<AVAudioFormat> formatOf(AVAudioCommonFormat common, double rate, AVAudioChannelCount channels,
                                      bool interleaved) {
    return common == AVAudioCommonFormat::otherFormat ? AVAudioFormat::makeOther(rate, channels, interleaved)
                                                      : AVAudioFormat::make(common, rate, channels, interleaved);
}

// The sample at frame f of channel c of a buffer, as a pointer to its first byte.
std::byte* sampleAt(const AVAudioPCMBuffer& buffer, AVAudioChannelCount c, std::size_t frame) {
    const auto& format = buffer.format();
    const AudioBufferList* list = buffer.audioBufferList();
    std::size_t bytes = format.bytesPerSample();
    // Interleaved data sits in one buffer with the channels side by side. For stereo Int16, frame
    // 3 of channel 1 is at byte (3 * 2 + 1) * 2 = 14 of mBuffers[0]; when not interleaved it is at
    // byte 3 * 2 = 6 of mBuffers[1].
    if (format.isInterleaved())
        return static_cast<std::byte*>(list->mBuffers[0].mData) + (frame * format.channelCount() + c) * bytes;
    return static_cast<std::byte*>(list->mBuffers[c].mData) + frame * bytes;
}

// A value in -1 ... 1 (integers scaled by 2^(bits-1)) stored into / loaded from a buffer sample.
void store(std::byte* at, AVAudioCommonFormat format, double value) {
    auto integer = [&](double scale, double low, double high) {
        // NaN has no integer value and clamp would let it through, so it becomes silence before
        // the cast.
        double v = std::isnan(value) ? 0.0 : std::nearbyint(value * scale);
        // Clamping after scaling catches full scale: 1.0 gives 32768, one more than int16_t holds,
        // and is stored as 32767, while -1.0 fits exactly as -32768.
        return std::clamp(v, low, high);
    };
    switch (format) {
        case AVAudioCommonFormat::pcmFormatFloat32: {
            // Floats are not clamped, so peaks beyond -1 ... 1 survive in a float buffer.
            float v = float(value);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case AVAudioCommonFormat::pcmFormatFloat64: std::memcpy(at, &value, sizeof value); break;
        case AVAudioCommonFormat::pcmFormatInt16: {
            int16_t v = int16_t(integer(32768.0, -32768.0, 32767.0));
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case AVAudioCommonFormat::pcmFormatInt32: {
            // The upper limit 2147483647 is exact in a double; in a float it would round up to
            // 2^31 and overflow the cast.
            int32_t v = int32_t(integer(kIntScale, -kIntScale, kIntScale - 1));
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case AVAudioCommonFormat::otherFormat: break;
    }
}

// Divides by the same scale store multiplies by. Since the scales are powers of two, integers come
// back unchanged: 16384 loads as 0.5 and stores as 16384 again.
double load(const std::byte* at, AVAudioCommonFormat format) {
    switch (format) {
        case AVAudioCommonFormat::pcmFormatFloat32: {
            float v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case AVAudioCommonFormat::pcmFormatFloat64: {
            double v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case AVAudioCommonFormat::pcmFormatInt16: {
            int16_t v;
            std::memcpy(&v, at, sizeof v);
            return v / 32768.0;
        }
        case AVAudioCommonFormat::pcmFormatInt32: {
            int32_t v;
            std::memcpy(&v, at, sizeof v);
            return v / kIntScale;
        }
        case AVAudioCommonFormat::otherFormat: break;
    }
    return 0;
}

}  // namespace

// --- Opening ---

AVAudioFile::AVAudioFile(const std::filesystem::path& url) : url_(url) {
    openForReading(AVAudioCommonFormat::pcmFormatFloat32, false);
}

AVAudioFile::AVAudioFile(const std::filesystem::path& url, AVAudioCommonFormat commonFormat, bool interleaved)
    : url_(url) {
    openForReading(commonFormat, interleaved);
}

AVAudioFile::AVAudioFile(const std::filesystem::path& url, const nlohmann::json& settings) : url_(url) {
    openForWriting(settings, AVAudioCommonFormat::pcmFormatFloat32, false);
}

AVAudioFile::AVAudioFile(const std::filesystem::path& url, const nlohmann::json& settings,
                         AVAudioCommonFormat commonFormat, bool interleaved)
    : url_(url) {
    openForWriting(settings, commonFormat, interleaved);
}

AVAudioFile::~AVAudioFile() {
    try {
        // A caller that has to know whether the file was completed must call close itself, since
        // the error is dropped here.
        close();
    } catch (const AVAudioFileError&) {
        // Nothing to tell from a destructor; a sink that cannot complete its file removes it.
    }
}

void AVAudioFile::close() {
    source_.reset();
    if (!sink_) return;
    // Moved out before finish, so that sink_ is already empty if finish throws and a later close,
    // including the destructor's, does not finish the same sink twice.
    auto sink = std::move(sink_);
    sink->finish();
}

std::shared_ptr<AVAudioFile> AVAudioFile::makeForReading(const std::filesystem::path& url) {
    return std::make_shared<AVAudioFile>(url);
}

std::shared_ptr<AVAudioFile> AVAudioFile::makeForWriting(const std::filesystem::path& url,
                                                         const nlohmann::json& settings,
                                                         AVAudioCommonFormat commonFormat, bool interleaved) {
    return std::make_shared<AVAudioFile>(url, settings, commonFormat, interleaved);
}

// Never returns, which is why callers use it as a guard and go on without a return of their own.
void AVAudioFile::fail(OSStatus code, const std::string& why) const { throw AVAudioFileError::about(url_, code, why); }

void AVAudioFile::openForReading(AVAudioCommonFormat commonFormat, bool interleaved) {
    source_ = AudioFileSource::open(url_);
    fileDataFormat_ = source_->dataFormat();
    const double rate = fileDataFormat_.mSampleRate;
    const auto channels = AVAudioChannelCount(fileDataFormat_.mChannelsPerFrame);
    auto file = formatOf(commonFormatOf(fileDataFormat_), rate, channels, true);
    auto processing = AVAudioFormat::make(commonFormat, rate, channels, interleaved);
    // Both formats are checked before they are dereferenced below; throwing here means the
    // constructor fails and no half-opened object exists.
    if (!file || !processing) fail(kAudioFileUnsupportedDataFormatError, "cannot be read in the processing format asked for");
    fileFormat_ = *file;
    processingFormat_ = *processing;
    length_ = source_->length();
}

void AVAudioFile::openForWriting(const nlohmann::json& settings, AVAudioCommonFormat commonFormat, bool interleaved) {
    writing_ = true;
    const auto format = AudioFileWriteFormat::fromSettings(url_, settings);
    const auto& d = format.description;
    auto file = formatOf(commonFormatOf(d), d.mSampleRate, AVAudioChannelCount(d.mChannelsPerFrame), true);
    auto processing = AVAudioFormat::make(commonFormat, d.mSampleRate, AVAudioChannelCount(d.mChannelsPerFrame), interleaved);
    if (!file || !processing) fail(kAudioFileUnsupportedDataFormatError, "cannot be created in the processing format asked for");
    // Created only after both formats have been accepted, so a refused processing format never
    // gets as far as making a sink.
    sink_ = AudioFileSink::create(url_, format);
    fileDataFormat_ = d;
    fileFormat_ = *file;
    processingFormat_ = *processing;
}

// --- Position ---

void AVAudioFile::setFramePosition(AVAudioFramePosition position) {
    // The end itself is a valid position, which is where appending starts. With a length of 1000,
    // -5 becomes 0 and 1500 becomes 1000, so a write cannot leave a gap.
    position = std::clamp<AVAudioFramePosition>(position, 0, length_);
    if (source_) source_->seek(position);
    else if (sink_) sink_->seek(position);
    else fail(kAudioFileNotOpenError, "was closed");
    // Set after the seek, so a seek that throws leaves the old position.
    position_ = position;
}

// --- Reading and writing ---

void AVAudioFile::requireProcessingFormat(const AVAudioPCMBuffer& buffer, const char* operation) const {
    // The conversion loops address the buffer by processingFormat_'s channel count and sample
    // type, so a buffer of another layout would be accessed out of place.
    if (!(buffer.format() == processingFormat_))
        throw AVAudioFileError(kAudio_ParamError, std::string("AVAudioFile ") + operation +
                                                      ": the buffer is not in the file's processing format");
}

void AVAudioFile::read(AVAudioPCMBuffer& buffer) { read(buffer, buffer.frameCapacity()); }

// Fills the buffer from its first frame, replacing what it held. A request for 10000 frames is
// converted as 4096, 4096 and 1808; a request for 0 skips the loop and leaves a frame length of 0.
void AVAudioFile::read(AVAudioPCMBuffer& buffer, AVAudioFrameCount frames) {
    if (writing_) fail(kAudioFileOperationNotSupportedError, "was opened for writing and cannot be read");
    if (!source_) fail(kAudioFileNotOpenError, "was closed and cannot be read");
    requireProcessingFormat(buffer, "read");
    if (frames > buffer.frameCapacity())
        throw AVAudioFileError(kAudio_ParamError, "AVAudioFile read: more frames than the buffer holds");
    const AVAudioChannelCount channels = processingFormat_.channelCount();
    const auto common = processingFormat_.commonFormat();
    const AVAudioFrameCount chunk = std::min(frames, kConversionChunkFrames);
    doubles_.resize(std::size_t(chunk) * channels);

    AVAudioFrameCount done = 0;
    try {
        while (done < frames) {
            const AVAudioFrameCount want = std::min(frames - done, chunk);
            const AVAudioFrameCount got = source_->read(doubles_.data(), want);
            // The stride lets one loop serve whatever spacing the channel's samples have; a buffer
            // without float data goes sample by sample through store, which rounds and clamps.
            if (float* const* floats = buffer.floatChannelData()) {  // the usual processing format, directly
                const std::size_t stride = buffer.stride();
                for (AVAudioChannelCount c = 0; c < channels; ++c) {
                    float* to = floats[c] + std::size_t(done) * stride;
                    for (AVAudioFrameCount f = 0; f < got; ++f) to[f * stride] = float(doubles_[std::size_t(f) * channels + c]);
                }
            } else {
                for (AVAudioFrameCount f = 0; f < got; ++f)
                    for (AVAudioChannelCount c = 0; c < channels; ++c)
                        store(sampleAt(buffer, c, done + std::size_t(f)), common, doubles_[std::size_t(f) * channels + c]);
            }
            done += got;
            // A short chunk ends the read without an error. If 10000 frames are asked for and 5000
            // remain, the chunks give 4096 and 904, and the buffer's frame length of 5000 tells
            // the caller.
            if (got < want) break;
        }
    } catch (const AVAudioFileError&) {
        // Chunks converted before the failure still count: the position and the frame length cover
        // them, and the caller gets the error as well.
        position_ += done;
        buffer.setFrameLength(done);
        throw;
    }
    position_ += done;
    buffer.setFrameLength(done);
}

void AVAudioFile::write(const AVAudioPCMBuffer& buffer) {
    if (!writing_) fail(kAudioFileOperationNotSupportedError, "was opened for reading and cannot be written");
    if (!sink_) fail(kAudioFileNotOpenError, "was closed and cannot be written");
    requireProcessingFormat(buffer, "write");
    const AVAudioChannelCount channels = processingFormat_.channelCount();
    const auto common = processingFormat_.commonFormat();
    // Takes the valid frames, not the capacity, so an empty buffer writes nothing.
    const AVAudioFrameCount frames = buffer.frameLength();
    const AVAudioFrameCount chunk = std::min(frames, kConversionChunkFrames);
    doubles_.resize(std::size_t(chunk) * channels);

    for (AVAudioFrameCount done = 0; done < frames;) {
        const AVAudioFrameCount n = std::min(frames - done, chunk);
        if (const float* const* floats = buffer.floatChannelData()) {
            const std::size_t stride = buffer.stride();
            for (AVAudioChannelCount c = 0; c < channels; ++c) {
                const float* from = floats[c] + std::size_t(done) * stride;
                for (AVAudioFrameCount f = 0; f < n; ++f) doubles_[std::size_t(f) * channels + c] = from[f * stride];
            }
        } else {
            for (AVAudioFrameCount f = 0; f < n; ++f)
                for (AVAudioChannelCount c = 0; c < channels; ++c)
                    doubles_[std::size_t(f) * channels + c] = load(sampleAt(buffer, c, done + f), common);
        }
        // The counters below move only after the sink has taken the chunk, so if it throws,
        // position_ and length_ cover just the chunks before it.
        sink_->write(doubles_.data(), n);
        done += n;
        position_ += n;
        // Overwriting inside the file must not shorten it. With a length of 1000, writing 300
        // frames at 200 keeps 1000, while writing them at 900 extends it to 1200.
        length_ = std::max(length_, position_);
    }
}
