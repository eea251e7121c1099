#include "AVAudioFile.h"

#include "AudioFileContainer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

constexpr AVAudioFrameCount kChunkFrames = 4096;  // frames converted at a time
constexpr double kIntScale = 2147483648.0;      // 2^31: integer data is read left-justified in 32 bits

std::string lowerExtension(const std::filesystem::path& url) {
    std::string ext = url.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

AVAudioCommonFormat commonFormatOf(bool isFloat, int bits) {
    if (isFloat) return bits == 64 ? AVAudioCommonFormat::pcmFormatFloat64 : AVAudioCommonFormat::pcmFormatFloat32;
    if (bits == 16) return AVAudioCommonFormat::pcmFormatInt16;
    if (bits == 32) return AVAudioCommonFormat::pcmFormatInt32;
    return AVAudioCommonFormat::otherFormat;
}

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
    if (format.isInterleaved())
        return static_cast<std::byte*>(list->mBuffers[0].mData) + (frame * format.channelCount() + c) * bytes;
    return static_cast<std::byte*>(list->mBuffers[c].mData) + frame * bytes;
}

// A value in -1 ... 1 (integers scaled by 2^(bits-1)) stored into / loaded from a buffer sample.
void store(std::byte* at, AVAudioCommonFormat format, double value) {
    auto integer = [&](double scale, double low, double high) {
        double v = std::isnan(value) ? 0.0 : std::nearbyint(value * scale);
        return std::clamp(v, low, high);
    };
    switch (format) {
        case AVAudioCommonFormat::pcmFormatFloat32: {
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
            int32_t v = int32_t(integer(kIntScale, -kIntScale, kIntScale - 1));
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case AVAudioCommonFormat::otherFormat: break;
    }
}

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

// Settings values are numbers (booleans count as 0 and 1); anything else is refused.
struct SettingsReader {
    const nlohmann::json& settings;
    std::string problem;

    std::optional<double> number(const char* key) {
        auto it = settings.find(key);
        if (it == settings.end() || it->is_null()) return std::nullopt;
        if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
        if (it->is_number()) return it->get<double>();
        if (problem.empty()) problem = std::string(key) + " is not a number";
        return std::nullopt;
    }
};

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

AVAudioFile::~AVAudioFile() = default;

void AVAudioFile::Closer::operator()(sf_private_tag* file) const { sf_close(file); }

std::shared_ptr<AVAudioFile> AVAudioFile::makeForReading(const std::filesystem::path& url) {
    return std::make_shared<AVAudioFile>(url);
}

std::shared_ptr<AVAudioFile> AVAudioFile::makeForWriting(const std::filesystem::path& url,
                                                         const nlohmann::json& settings,
                                                         AVAudioCommonFormat commonFormat, bool interleaved) {
    return std::make_shared<AVAudioFile>(url, settings, commonFormat, interleaved);
}

void AVAudioFile::fail(OSStatus code, const std::string& why) const {
    throw AVAudioFileError(code, "The audio file \"" + url_.string() + "\" " + why);
}

void AVAudioFile::openForReading(AVAudioCommonFormat commonFormat, bool interleaved) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(url_, error))
        fail(kAudioFileFileNotFoundError, std::filesystem::exists(url_, error) ? "is not a regular file" : "does not exist");
    auto check = AudioFileContainerCheck::inspect(url_);
    if (!check.container)
        fail(check.foreign ? kAudioFileUnsupportedFileTypeError : kAudioFileInvalidFileError,
             "cannot be read: " + check.problem);

    SF_INFO info{};
    file_.reset(sf_open(url_.c_str(), SFM_READ, &info));
    if (!file_) fail(kAudioFileInvalidFileError, std::string("cannot be read: ") + sf_strerror(nullptr));
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_AIFF && major != SF_FORMAT_CAF)
        fail(kAudioFileUnsupportedFileTypeError, "cannot be read: not a WAV, AIFF or CAF file");
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: bitDepth_ = 8; break;
        case SF_FORMAT_PCM_16: bitDepth_ = 16; break;
        case SF_FORMAT_PCM_24: bitDepth_ = 24; break;
        case SF_FORMAT_PCM_32: bitDepth_ = 32; break;
        case SF_FORMAT_FLOAT: fileIsFloat_ = true, bitDepth_ = 32; break;
        case SF_FORMAT_DOUBLE: fileIsFloat_ = true, bitDepth_ = 64; break;
        default: fail(kAudioFileUnsupportedDataFormatError, "cannot be read: its data is not linear PCM");
    }
    std::error_code sizeError;
    const auto bytes = std::filesystem::file_size(url_, sizeError);
    if (info.channels < 1 || info.channels > 64)
        fail(kAudioFileInvalidFileError, "cannot be read: its header gives " + std::to_string(info.channels) + " channels");
    if (info.samplerate < 1)
        fail(kAudioFileInvalidFileError, "cannot be read: its header gives a sample rate of " + std::to_string(info.samplerate));
    if (info.frames < 0 || sizeError ||
        uint64_t(info.frames) > bytes / (uint64_t(info.channels) * uint64_t(std::max(1, bitDepth_ / 8))))
        fail(kAudioFileInvalidFileError, "cannot be read: its header claims more frames than the file holds");

    auto file = formatOf(commonFormatOf(fileIsFloat_, bitDepth_), info.samplerate, AVAudioChannelCount(info.channels), true);
    auto processing = AVAudioFormat::make(commonFormat, info.samplerate, AVAudioChannelCount(info.channels), interleaved);
    if (!file || !processing)
        fail(kAudioFileUnsupportedDataFormatError, "cannot be read in the processing format asked for");
    fileFormat_ = *file;
    processingFormat_ = *processing;
    length_ = info.frames;
}

void AVAudioFile::openForWriting(const nlohmann::json& settings, AVAudioCommonFormat commonFormat, bool interleaved) {
    writing_ = true;
    if (!settings.is_object()) fail(kAudioFileUnsupportedDataFormatError, "cannot be created: the settings are not a dictionary");
    SettingsReader reader{settings, {}};
    auto formatID = reader.number(AVFormatIDKey);
    auto rate = reader.number(AVSampleRateKey);
    auto channels = reader.number(AVNumberOfChannelsKey);
    auto isFloat = reader.number(AVLinearPCMIsFloatKey);
    auto bits = reader.number(AVLinearPCMBitDepthKey);
    if (!reader.problem.empty()) fail(kAudioFileUnsupportedDataFormatError, "cannot be created: " + reader.problem);

    if (formatID && *formatID == double(kAudioFormatMPEG4AAC))
        fail(kAudioFileUnsupportedDataFormatError,
             "cannot be created: AAC cannot be encoded here; write linear PCM to a .wav, .aif or .caf file");
    if (formatID && *formatID != double(kAudioFormatLinearPCM))
        fail(kAudioFileUnsupportedDataFormatError, "cannot be created: only linear PCM data can be written");

    const std::string ext = lowerExtension(url_);
    int major = 0;
    if (ext == "wav") major = SF_FORMAT_WAV;
    else if (ext == "aif" || ext == "aiff" || ext == "aifc") major = SF_FORMAT_AIFF;
    else if (ext == "caf") major = SF_FORMAT_CAF;
    else if (ext == "m4a" || ext == "mp4" || ext == "aac" || ext == "m4r")
        fail(kAudioFileUnsupportedFileTypeError, "cannot be created: compressed (MPEG-4/AAC) files cannot be written here");
    else
        fail(kAudioFileUnsupportedFileTypeError, "cannot be created: its extension names no WAV, AIFF or CAF file");

    if (!rate || !std::isfinite(*rate) || *rate < 1 || *rate > 2147483647.0 || *rate != std::floor(*rate))
        fail(kAudioFileUnsupportedDataFormatError, "cannot be created: AVSampleRateKey must be a whole positive rate");
    if (!channels || *channels < 1 || *channels > 64 || *channels != std::floor(*channels))
        fail(kAudioFileUnsupportedDataFormatError, "cannot be created: AVNumberOfChannelsKey must be 1 ... 64");
    fileIsFloat_ = isFloat && *isFloat != 0;
    const bool wholeBits = !bits || (*bits >= 1 && *bits <= 64 && *bits == std::floor(*bits));
    bitDepth_ = !wholeBits ? 0 : bits ? int(*bits) : (fileIsFloat_ ? 32 : 16);
    int sub = 0;
    if (fileIsFloat_) sub = bitDepth_ == 32 ? SF_FORMAT_FLOAT : bitDepth_ == 64 ? SF_FORMAT_DOUBLE : 0;
    else if (bitDepth_ == 8) sub = major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    else if (bitDepth_ == 16) sub = SF_FORMAT_PCM_16;
    else if (bitDepth_ == 24) sub = SF_FORMAT_PCM_24;
    else if (bitDepth_ == 32) sub = SF_FORMAT_PCM_32;
    if (sub == 0)
        fail(kAudioFileUnsupportedDataFormatError,
             std::string("cannot be created: AVLinearPCMBitDepthKey must be ") +
                 (fileIsFloat_ ? "32 or 64 for floats" : "8, 16, 24 or 32 for integers"));

    auto file = formatOf(commonFormatOf(fileIsFloat_, bitDepth_), *rate, AVAudioChannelCount(*channels), true);
    auto processing = AVAudioFormat::make(commonFormat, *rate, AVAudioChannelCount(*channels), interleaved);
    if (!file || !processing) fail(kAudioFileUnsupportedDataFormatError, "cannot be created in the processing format asked for");
    fileFormat_ = *file;
    processingFormat_ = *processing;

    SF_INFO info{};
    info.samplerate = int(*rate);
    info.channels = int(*channels);
    info.format = major | sub;
    if (!sf_format_check(&info)) fail(kAudioFileUnsupportedDataFormatError, "cannot be created: the container cannot hold that data format");
    file_.reset(sf_open(url_.c_str(), SFM_WRITE, &info));
    if (!file_) fail(kAudioFilePermissionsError, std::string("cannot be created: ") + sf_strerror(nullptr));
    // Keep the header true after every write: a reader (or a crash) never meets a lying header.
    sf_command(file_.get(), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
}

// --- Position ---

void AVAudioFile::setFramePosition(AVAudioFramePosition position) {
    position = std::clamp<AVAudioFramePosition>(position, 0, length_);
    if (sf_seek(file_.get(), position, SEEK_SET) < 0) fail(kAudioFileInvalidFileError, "cannot seek to frame " + std::to_string(position));
    position_ = position;
}

// --- Reading and writing ---

void AVAudioFile::requireProcessingFormat(const AVAudioPCMBuffer& buffer, const char* operation) const {
    if (!(buffer.format() == processingFormat_))
        throw AVAudioFileError(kAudio_ParamError, std::string("AVAudioFile ") + operation +
                                                      ": the buffer is not in the file's processing format");
}

void AVAudioFile::read(AVAudioPCMBuffer& buffer) { read(buffer, buffer.frameCapacity()); }

void AVAudioFile::read(AVAudioPCMBuffer& buffer, AVAudioFrameCount frames) {
    if (writing_) fail(kAudioFileOperationNotSupportedError, "was opened for writing and cannot be read");
    requireProcessingFormat(buffer, "read");
    if (frames > buffer.frameCapacity())
        throw AVAudioFileError(kAudio_ParamError, "AVAudioFile read: more frames than the buffer holds");
    const AVAudioChannelCount channels = processingFormat_.channelCount();
    const auto common = processingFormat_.commonFormat();
    const AVAudioFrameCount chunk = std::min(frames, kChunkFrames);
    if (fileIsFloat_) doubles_.resize(std::size_t(chunk) * channels);
    else ints_.resize(std::size_t(chunk) * channels);

    AVAudioFrameCount done = 0;
    while (done < frames) {
        const sf_count_t want = std::min(frames - done, chunk);
        const sf_count_t got = fileIsFloat_ ? sf_readf_double(file_.get(), doubles_.data(), want)
                                            : sf_readf_int(file_.get(), ints_.data(), want);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f)
            for (AVAudioChannelCount c = 0; c < channels; ++c) {
                std::size_t i = std::size_t(f) * channels + c;
                double value = fileIsFloat_ ? doubles_[i] : ints_[i] / kIntScale;
                store(sampleAt(buffer, c, done + std::size_t(f)), common, value);
            }
        done += AVAudioFrameCount(got);
        if (got < want) break;
    }
    position_ += done;
    buffer.setFrameLength(done);
    if (done < frames && position_ < length_)
        fail(kAudioFileInvalidFileError, "ended before the frames its header announced");
}

void AVAudioFile::write(const AVAudioPCMBuffer& buffer) {
    if (!writing_) fail(kAudioFileOperationNotSupportedError, "was opened for reading and cannot be written");
    requireProcessingFormat(buffer, "write");
    const AVAudioChannelCount channels = processingFormat_.channelCount();
    const auto common = processingFormat_.commonFormat();
    const AVAudioFrameCount frames = buffer.frameLength();
    const AVAudioFrameCount chunk = std::min(frames, kChunkFrames);
    if (fileIsFloat_) doubles_.resize(std::size_t(chunk) * channels);
    else ints_.resize(std::size_t(chunk) * channels);
    const double scale = std::ldexp(1.0, bitDepth_ - 1);
    const int shift = 32 - bitDepth_;

    for (AVAudioFrameCount done = 0; done < frames;) {
        const AVAudioFrameCount n = std::min(frames - done, chunk);
        for (AVAudioFrameCount f = 0; f < n; ++f)
            for (AVAudioChannelCount c = 0; c < channels; ++c) {
                double value = load(sampleAt(buffer, c, done + f), common);
                std::size_t i = std::size_t(f) * channels + c;
                if (fileIsFloat_) {
                    doubles_[i] = value;
                } else {
                    double q = std::isnan(value) ? 0.0 : std::clamp(std::nearbyint(value * scale), -scale, scale - 1);
                    ints_[i] = int(int64_t(q) * (int64_t(1) << shift));
                }
            }
        const sf_count_t wrote = fileIsFloat_ ? sf_writef_double(file_.get(), doubles_.data(), n)
                                              : sf_writef_int(file_.get(), ints_.data(), n);
        if (wrote != sf_count_t(n)) fail(kAudioFilePermissionsError, std::string("could not be written: ") + sf_strerror(file_.get()));
        done += n;
        position_ += n;
        length_ = std::max(length_, position_);
    }
}
