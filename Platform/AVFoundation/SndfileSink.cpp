/*
 * Creates a PCM file from a stream description and writes double frames into it. The constructor
 * maps the container, sample type and byte order to one libsndfile format; write then passes
 * floats on as they are, or quantizes to integers itself. finish closes the file and reports a
 * failed close, which the destructor cannot do. Errors leave through fail as exceptions naming the
 * path.
 */
#include "SndfileSink.h"

#include "AVAudioFileError.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

SndfileSink::~SndfileSink() = default;

void SndfileSink::fail(OSStatus code, const std::string& why) const { throw AVAudioFileError::about(path_, code, why); }

SndfileSink::SndfileSink(const std::filesystem::path& path, const AudioFileWriteFormat& format) : path_(path) {
    const auto& d = format.description;
    channels_ = d.mChannelsPerFrame;
    bits_ = int(d.mBitsPerChannel);
    isFloat_ = d.mFormatFlags & kAudioFormatFlagIsFloat;
    int major = SF_FORMAT_WAV;
    if (format.type == AudioFileType::aiff || format.type == AudioFileType::aifc) major = SF_FORMAT_AIFF;
    if (format.type == AudioFileType::caf) major = SF_FORMAT_CAF;
    int sub = 0;
    if (isFloat_) sub = bits_ == 32 ? SF_FORMAT_FLOAT : SF_FORMAT_DOUBLE;
    else if (bits_ == 8) sub = (d.mFormatFlags & kAudioFormatFlagIsSignedInteger) ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_U8;
    else if (bits_ == 16) sub = SF_FORMAT_PCM_16;
    else if (bits_ == 24) sub = SF_FORMAT_PCM_24;
    else sub = SF_FORMAT_PCM_32;
    // The container's own byte order is asked for as such (libsndfile takes some sample types only so).
    const bool bigEndian = d.mFormatFlags & kAudioFormatFlagIsBigEndian;
    // True for little-endian WAV and for big-endian AIFF or CAF. Little-endian CAF compares false
    // with true, so SF_ENDIAN_LITTLE is asked for explicitly.
    const bool containerOrder = bigEndian == (major != SF_FORMAT_WAV);
    const int endian = containerOrder ? SF_ENDIAN_FILE : bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;

    SF_INFO info{};
    info.samplerate = int(d.mSampleRate);
    info.channels = int(channels_);
    info.format = major | sub | endian;
    // Checked before sf_open, so a refused format leaves whatever is at the path untouched.
    if (!sf_format_check(&info)) fail(kAudioFileUnsupportedDataFormatError, "cannot be created: the container cannot hold that data format");
    file_.reset(sf_open(path_.c_str(), SFM_WRITE, &info));
    if (!file_) fail(kAudioFilePermissionsError, std::string("cannot be created: ") + sf_strerror(nullptr));
    sf_command(file_.get(), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
}

void SndfileSink::write(const double* in, AVAudioFrameCount frames) {
    if (!file_) fail(kAudioFileNotOpenError, "was closed and cannot be written");
    const std::size_t samples = std::size_t(frames) * channels_;
    sf_count_t wrote;
    if (isFloat_) {
        wrote = sf_writef_double(file_.get(), in, frames);
    } else {
        // Rounded to the nearest step of the file's type and left-justified in 32 bits.
        const double scale = std::ldexp(1.0, bits_ - 1);
        const int shift = 32 - bits_;
        ints_.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            // At 16 bits the scale is 32768: 0.5 becomes 16384, and 1.0 is clamped to 32767, the
            // highest step. NaN must be replaced first, because clamp lets it through and its
            // conversion to an integer is undefined.
            const double q = std::isnan(in[i]) ? 0.0 : std::clamp(std::nearbyint(in[i] * scale), -scale, scale - 1);
            // Multiplied in 64 bits rather than shifted, as q may be negative; 16384 x 65536 gives
            // 1073741824, half of full scale.
            ints_[i] = int(int64_t(q) * (int64_t(1) << shift));
        }
        wrote = sf_writef_int(file_.get(), ints_.data(), frames);
    }
    if (wrote != sf_count_t(frames)) fail(kAudioFilePermissionsError, std::string("could not be written: ") + sf_strerror(file_.get()));
}

void SndfileSink::seek(AVAudioFramePosition frame) {
    if (!file_ || sf_seek(file_.get(), frame, SEEK_SET) < 0)
        fail(kAudioFileInvalidFileError, "cannot seek to frame " + std::to_string(frame));
}

void SndfileSink::finish() {
    if (!file_) return;
    // Released before closing, so the handle cannot close the file again when fail throws. Later
    // calls to write or seek then fail, and another finish does nothing.
    const int closed = sf_close(file_.release());
    if (closed != 0) fail(kAudioFilePermissionsError, std::string("could not be completed: ") + sf_error_number(closed));
}
