/*
 * Opens a PCM file, checks its header and hands out its frames as interleaved doubles. The
 * constructor settles the stream description, the length and whether samples are float; read and
 * seek rely on these. position_ mirrors libsndfile's own read position, so that read can stop at
 * the end without asking the library. Every failure is thrown through fail.
 */
#include "SndfileSource.h"

#include "AVAudioFileError.h"
#include "AudioFileContainer.h"

#include <sndfile.h>

#include <algorithm>

namespace {

constexpr double kIntScale = 2147483648.0;  // 2^31

}  // namespace

SndfileSource::~SndfileSource() = default;

void SndfileSource::fail(OSStatus code, const std::string& why) const {
    throw AVAudioFileError::about(path_, code, why);
}

SndfileSource::SndfileSource(const std::filesystem::path& path) : path_(path) {
    auto check = AudioFileContainerCheck::inspect(path_);
    // A foreign file is reported as an unsupported type, any other failed check as an invalid
    // file.
    if (!check.container)
        fail(check.foreign ? kAudioFileUnsupportedFileTypeError : kAudioFileInvalidFileError,
             "cannot be read: " + check.problem);

    SF_INFO info{};
    file_.reset(sf_open(path_.c_str(), SFM_READ, &info));
    if (!file_) fail(kAudioFileInvalidFileError, std::string("cannot be read: ") + sf_strerror(nullptr));
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_AIFF && major != SF_FORMAT_CAF &&
        major != SF_FORMAT_AU)
        fail(kAudioFileUnsupportedFileTypeError, "cannot be read: not a WAV, AIFF, CAF or AU file");
    int bits = 0;
    bool isSigned = true;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8: isSigned = false, bits = 8; break;
        case SF_FORMAT_PCM_S8: bits = 8; break;
        case SF_FORMAT_PCM_16: bits = 16; break;
        case SF_FORMAT_PCM_24: bits = 24; break;
        case SF_FORMAT_PCM_32: bits = 32; break;
        case SF_FORMAT_FLOAT: isFloat_ = true, bits = 32; break;
        case SF_FORMAT_DOUBLE: isFloat_ = true, bits = 64; break;
        default: fail(kAudioFileUnsupportedDataFormatError, "cannot be read: its data is not linear PCM");
    }
    std::error_code sizeError;
    // The error_code form does not throw; a failure is picked up below and reported through fail
    // like the others.
    const auto bytes = std::filesystem::file_size(path_, sizeError);
    // Must come before the frame check, which divides by the channel count.
    if (info.channels < 1 || info.channels > int(AVAudioFormat::kMaxChannelCount))
        fail(kAudioFileInvalidFileError, "cannot be read: its header gives " + std::to_string(info.channels) + " channels");
    if (info.samplerate < 1)
        fail(kAudioFileInvalidFileError, "cannot be read: its header gives a sample rate of " + std::to_string(info.samplerate));
    // Dividing the file size avoids the overflow that multiplying a huge frame count could cause.
    // For 16-bit stereo a frame is 4 bytes, so a 1000-byte file may claim at most 250 frames.
    if (info.frames < 0 || sizeError || uint64_t(info.frames) > bytes / (uint64_t(info.channels) * uint64_t(bits / 8)))
        fail(kAudioFileInvalidFileError, "cannot be read: its header claims more frames than the file holds");

    format_.mSampleRate = info.samplerate;
    format_.mFormatID = kAudioFormatLinearPCM;
    format_.mFormatFlags = kAudioFormatFlagIsPacked | (isFloat_ ? kAudioFormatFlagIsFloat : 0u) |
                           (!isFloat_ && isSigned ? kAudioFormatFlagIsSignedInteger : 0u);
    const int endian = sf_command(file_.get(), SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0);
    // Data that needs swapping has the order opposite to the host's: big-endian on a little-endian
    // machine, little-endian on a big-endian one.
    if ((endian == SF_TRUE) != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__))
        format_.mFormatFlags |= kAudioFormatFlagIsBigEndian;
    format_.mBitsPerChannel = UInt32(bits);
    format_.mChannelsPerFrame = UInt32(info.channels);
    format_.mFramesPerPacket = 1;
    format_.mBytesPerFrame = UInt32(bits / 8 * info.channels);
    format_.mBytesPerPacket = format_.mBytesPerFrame;
    length_ = info.frames;
}

void SndfileSource::seek(AVAudioFramePosition frame) {
    // The end itself is allowed; a read from there returns 0 frames.
    frame = std::clamp<AVAudioFramePosition>(frame, 0, length_);
    if (sf_seek(file_.get(), frame, SEEK_SET) < 0) fail(kAudioFileInvalidFileError, "cannot seek to frame " + std::to_string(frame));
    // Set only once the seek has succeeded, since fail throws.
    position_ = frame;
}

AVAudioFrameCount SndfileSource::read(double* out, AVAudioFrameCount frames) {
    const auto channels = std::size_t(format_.mChannelsPerFrame);
    // Cut to the frames left: with length 1000 and position 900, a request for 512 becomes 100.
    frames = AVAudioFrameCount(std::min<AVAudioFramePosition>(frames, length_ - position_));
    if (frames == 0) return 0;
    sf_count_t got;
    if (isFloat_) {
        got = sf_readf_double(file_.get(), out, frames);
    } else {
        ints_.resize(std::size_t(frames) * channels);
        got = sf_readf_int(file_.get(), ints_.data(), frames);
        // A 16-bit sample of 16384 arrives as 1073741824 and becomes 0.5. The max keeps a negative
        // count from turning into a huge unsigned bound.
        for (std::size_t i = 0; i < std::size_t(std::max<sf_count_t>(got, 0)) * channels; ++i) out[i] = ints_[i] / kIntScale;
    }
    // The request was already cut to the announced length, so a short read is an error, not the
    // end of the file.
    if (got < sf_count_t(frames)) fail(kAudioFileInvalidFileError, "ended before the frames its header announced");
    position_ += got;
    return AVAudioFrameCount(got);
}
