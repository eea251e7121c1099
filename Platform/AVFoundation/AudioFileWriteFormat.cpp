/*
 * Turns a settings dictionary into a container and data format, and judges whether a format fits
 * its container. fromSettings reads the numbers first, then settles the container, then checks
 * rate, channels and depth before building the description through linearPCM or aac, which
 * validate nothing themselves. problem() checks a finished description, so it also covers one that
 * was filled in by hand, and reports the first rule broken.
 */
#include "AudioFileWriteFormat.h"

#include "AVAudioFileError.h"
#include "AVAudioSettings.h"
#include "LinearPCMLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr UInt32 kMaxAACChannels = 8;
constexpr UInt32 kDefaultAACBitRate = 128000;

// The dot is dropped, so "Take.WAV" gives "wav"; a path without an extension gives an empty
// string.
std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Refuses NaN, infinities, fractions such as 44100.5, and rates beyond the largest signed 32-bit
// integer.
bool isWholeRate(double rate) { return std::isfinite(rate) && rate >= 1 && rate <= 2147483647.0 && rate == std::floor(rate); }

// Settings values are numbers (booleans count as 0 and 1); anything else is refused.
struct SettingsReader {
    // Held by reference, so the dictionary must outlive the reader.
    const nlohmann::json& settings;
    std::string problem;

    // An absent or null key gives nullopt and leaves `problem` alone, while a wrong type gives
    // nullopt and sets it. The caller therefore has to look at `problem` before treating a missing
    // value as a default. The first wrong type is the one kept.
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

bool AudioFileWriteFormat::isAACSampleRate(double rate) {
    static constexpr double rates[] = {7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    // Exact comparison works because whole rates of this size have exact doubles.
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

std::optional<AudioFileType> AudioFileWriteFormat::typeForExtension(const std::filesystem::path& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "wav") return AudioFileType::wave;
    if (ext == "aif" || ext == "aiff") return AudioFileType::aiff;
    if (ext == "aifc") return AudioFileType::aifc;
    if (ext == "caf") return AudioFileType::caf;
    if (ext == "m4a" || ext == "mp4") return AudioFileType::m4a;
    return std::nullopt;
}

AudioStreamBasicDescription AudioFileWriteFormat::linearPCM(AudioFileType type, double rate, UInt32 channels,
                                                           UInt32 bits, bool isFloat) {
    // CAF and AIFC get big-endian samples here, although problem() accepts either byte order for
    // them.
    const bool bigEndian = type == AudioFileType::aiff || type == AudioFileType::aifc || type == AudioFileType::caf;
    auto d = LinearPCMLayout::packed(rate, channels, bits, isFloat, bigEndian ? kAudioFormatFlagIsBigEndian : 0u);
    // Clearing the signed flag is what lets 8-bit WAVE pass problem(), which refuses it when set.
    if (!isFloat && type == AudioFileType::wave && bits == 8) d.mFormatFlags &= ~UInt32(kAudioFormatFlagIsSignedInteger);
    return d;
}

AudioStreamBasicDescription AudioFileWriteFormat::aac(double rate, UInt32 channels) {
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatMPEG4AAC;
    // An AAC-LC packet decodes to 1024 frames. The byte and bit sizes stay as constructed, since
    // compressed packets have no fixed size.
    d.mFramesPerPacket = 1024;
    d.mChannelsPerFrame = channels;
    return d;
}

std::string AudioFileWriteFormat::problem() const {
    const auto& d = description;
    if (isAAC()) {
        if (type != AudioFileType::m4a) return "AAC is written only into M4A files (.m4a or .mp4)";
        if (!isAACSampleRate(d.mSampleRate)) return "AAC is written at one of its standard rates up to 48000 Hz";
        if (d.mChannelsPerFrame < 1 || d.mChannelsPerFrame > kMaxAACChannels) return "AAC is written with 1 ... 8 channels";
        // bitRate starts at 0, so an AAC format built by hand fails here until it is set.
        if (bitRate < 8000) return "the AAC bit rate must be at least 8000 bits per second";
        return {};
    }
    if (d.mFormatID != kAudioFormatLinearPCM) return "only linear PCM or AAC data can be written";
    if (type == AudioFileType::m4a)
        return "compressed (MPEG-4/AAC) files hold AAC only: ask for kAudioFormatMPEG4AAC";
    if (!isWholeRate(d.mSampleRate)) return "the sample rate must be a whole positive rate";
    if (d.mChannelsPerFrame < 1 || d.mChannelsPerFrame > AVAudioFormat::kMaxChannelCount) return "the channel count must be 1 ... 64";
    const bool isFloat = d.mFormatFlags & kAudioFormatFlagIsFloat;
    const bool isSigned = d.mFormatFlags & kAudioFormatFlagIsSignedInteger;
    const bool bigEndian = d.mFormatFlags & kAudioFormatFlagIsBigEndian;
    const UInt32 bits = d.mBitsPerChannel;
    // Only whole-byte depths get past this test, which keeps the bits / 8 below exact.
    if (isFloat ? (bits != 32 && bits != 64) : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return isFloat ? "floats must have 32 or 64 bits" : "integers must have 8, 16, 24 or 32 bits";
    // For example, 24-bit stereo must have 24 / 8 * 2 = 6 bytes per frame, and the same per
    // packet.
    if ((d.mFormatFlags & kAudioFormatFlagIsNonInterleaved) || d.mFramesPerPacket != 1 ||
        d.mBytesPerFrame != bits / 8 * d.mChannelsPerFrame || d.mBytesPerPacket != d.mBytesPerFrame)
        return "the data must be packed and interleaved, one frame per packet of bytes per frame";
    if (!isFloat) {
        // 8-bit WAVE is the one integer case that must be unsigned; floats skip this test
        // altogether.
        const bool wantSigned = !(type == AudioFileType::wave && bits == 8);
        if (isSigned != wantSigned) return wantSigned ? "the samples must be signed" : "8-bit WAVE samples are unsigned";
    }
    if (type == AudioFileType::wave && bigEndian) return "WAVE files hold little-endian samples";
    if (type == AudioFileType::aiff && !bigEndian) return "AIFF files hold big-endian samples";
    return {};
}

AudioFileWriteFormat AudioFileWriteFormat::fromSettings(const std::filesystem::path& path, const nlohmann::json& settings,
                                                       std::optional<AudioFileType> type) {
    auto fail = [&](const std::string& why) {
        return AVAudioFileError::about(path, kAudioFileUnsupportedDataFormatError, "cannot be created: " + why);
    };
    if (!settings.is_object()) throw fail("the settings are not a dictionary");
    SettingsReader reader{settings, {}};
    // All six values are read before any is judged, so a wrongly typed one is refused even where
    // it would go unused, such as a text bit rate for linear PCM.
    auto formatID = reader.number(AVFormatIDKey);
    auto rate = reader.number(AVSampleRateKey);
    auto channels = reader.number(AVNumberOfChannelsKey);
    auto isFloat = reader.number(AVLinearPCMIsFloatKey);
    auto bits = reader.number(AVLinearPCMBitDepthKey);
    auto bitRate = reader.number(AVEncoderBitRateKey);
    if (!reader.problem.empty()) throw fail(reader.problem);
    // Format IDs are 32-bit integers, which a double holds exactly. A missing ID leaves `aac`
    // false and so means linear PCM.
    const bool aac = formatID && *formatID == double(kAudioFormatMPEG4AAC);
    if (formatID && !aac && *formatID != double(kAudioFormatLinearPCM))
        throw fail("only linear PCM or AAC data can be written");

    AudioFileWriteFormat format;
    // A container passed by the caller wins; the extension is consulted only without one.
    if (!type) type = typeForExtension(path);
    if (!type)
        throw AVAudioFileError::about(path, kAudioFileUnsupportedFileTypeError,
                                      "cannot be created: its extension names no WAV, AIFF, CAF or M4A file");
    format.type = *type;
    // AAC and M4A must come together. An .m4a path with no format ID is therefore refused rather
    // than taken as AAC.
    if (aac != (*type == AudioFileType::m4a)) {
        if (aac) throw fail("AAC is written only into M4A files (.m4a or .mp4)");
        throw AVAudioFileError::about(path, kAudioFileUnsupportedFileTypeError,
                                      "cannot be created: compressed (MPEG-4/AAC) files hold AAC only");
    }
    if (!rate || !isWholeRate(*rate)) throw fail("AVSampleRateKey must be a whole positive rate");
    const double most = aac ? kMaxAACChannels : AVAudioFormat::kMaxChannelCount;
    // The range is settled before the conversion to UInt32 below, and the floor comparison refuses
    // counts such as 1.5 as well as NaN.
    if (!channels || *channels < 1 || *channels > most || *channels != std::floor(*channels))
        throw fail(aac ? "AVNumberOfChannelsKey must be 1 ... 8 for AAC" : "AVNumberOfChannelsKey must be 1 ... 64");

    if (aac) {
        if (!isAACSampleRate(*rate)) throw fail("AAC is written at one of its standard rates up to 48000 Hz");
        // Written as a negated range so that NaN fails too. A fraction is allowed and cut off on
        // conversion: 128000.7 becomes 128000.
        if (bitRate && !(*bitRate >= 8000 && *bitRate <= 2147483647.0))
            throw fail("AVEncoderBitRateKey must be 8000 ... 2147483647 bits per second");
        format.description = AudioFileWriteFormat::aac(*rate, UInt32(*channels));
        format.bitRate = bitRate ? UInt32(*bitRate) : kDefaultAACBitRate;
        return format;
    }
    const bool floats = isFloat && *isFloat != 0;
    const bool wholeBits = !bits || (*bits >= 1 && *bits <= 64 && *bits == std::floor(*bits));
    // Depth 0 marks a depth that is fractional or outside 1 ... 64, such as 16.5, and fails the
    // test that follows. Checking first also keeps the conversion to int in range. With no depth
    // given, floats get 32 bits and integers 16.
    const int depth = !wholeBits ? 0 : bits ? int(*bits) : (floats ? 32 : 16);
    const bool valid = floats ? (depth == 32 || depth == 64) : (depth == 8 || depth == 16 || depth == 24 || depth == 32);
    if (!valid)
        throw fail(std::string("AVLinearPCMBitDepthKey must be ") +
                   (floats ? "32 or 64 for floats" : "8, 16, 24 or 32 for integers"));
    format.description = linearPCM(format.type, *rate, UInt32(*channels), UInt32(depth), floats);
    return format;
}
