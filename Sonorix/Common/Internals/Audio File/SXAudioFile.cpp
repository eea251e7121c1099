/*
 * Opens audio files, builds paths in the base directories and computes the lazily kept views. The
 * views form a chain: pcmBuffer() reads the file through readWholeFile(), and floatChannelData()
 * and maxLevel() draw on that buffer through the virtual getter. Each view has its own mark for
 * being computed, so a buffer assigned later does not refresh arrays or a level already made. Path
 * errors are thrown, while a LocalizedError from reading the whole file is only logged.
 */
#include "SXAudioFile.h"

#include "Bundle.h"
#include "FileManager.h"
#include "NSError.h"
#include "SXLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

void logReadFailure(const std::string& description) {
    SXLogTo(SXSettings::fileHandling(), OSLogType::error, "Cannot readIntBuffer " + description);
}

}  // namespace

NSError SXAudioFile::cannotCreateFile() { return NSError(NSURLErrorDomain, NSURLErrorCannotCreateFile); }

// --- Base directories ---

std::string SXAudioFile::BaseDirectory::create(const std::string& file, bool write) const {
    // A plain name only: nothing that could reach outside the folder.
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos ||
        file.find('\0') != std::string::npos)
        throw cannotCreateFile();
    switch (value_) {
        case temp: {
            std::string directory = FileManager::defaultManager().temporaryDirectory().path();
            // Adds the separator only where it is lacking: "/tmp" and "/tmp/" both lead to
            // "/tmp/a.caf".
            if (directory.empty() || directory.back() != '/') directory += '/';
            return directory + file;
        }
        case documents: return FileManager::defaultManager().documentsDirectory().path() + "/" + file;
        // A resource must already exist, as its path comes from the bundle's lookup and is not put
        // together here.
        case resources: {
            if (write) throw cannotCreateFile();
            auto url = Bundle::main()->url(file, "");
            if (!url) throw cannotCreateFile();
            return url->path();
        }
        case custom:
            SXLogTo(SXSettings::fileHandling(), OSLogType::error, "SXAudioFile: custom directory not implemented");
            throw cannotCreateFile();
    }
    // Reached only by a value outside the enum, since each case above returns or throws.
    throw cannotCreateFile();
}

// --- Opening ---

SXAudioFile::SXAudioFile(const std::filesystem::path& fileURL) : AVAudioFile(fileURL) {}

SXAudioFile::SXAudioFile(const std::filesystem::path& fileURL, AVAudioCommonFormat commonFormat, bool interleaved)
    : AVAudioFile(fileURL, commonFormat, interleaved) {}

SXAudioFile::SXAudioFile(const std::filesystem::path& fileURL, const nlohmann::json& settings)
    : AVAudioFile(fileURL, settings) {}

SXAudioFile::SXAudioFile(const std::filesystem::path& fileURL, const nlohmann::json& settings,
                         AVAudioCommonFormat commonFormat, bool interleaved)
    : AVAudioFile(fileURL, settings, commonFormat, interleaved) {}

// Owned by a shared_ptr from the start, which the background methods need for shared_from_this().
std::shared_ptr<SXAudioFile> SXAudioFile::makeForReading(const std::filesystem::path& fileURL) {
    return std::make_shared<SXAudioFile>(fileURL);
}

// --- Lazy views ---

std::shared_ptr<AVAudioPCMBuffer> SXAudioFile::readWholeFile() {
    const AVAudioFormat& format = processingFormat();
    const AVAudioFramePosition frames = length();
    // The length comes from the file's header: check it before a buffer is made for it.
    const uint64_t bytesPerFrame = uint64_t(format.bytesPerSample()) * format.channelCount();
    // The sign is tested before the cast to unsigned and zero before the division. Dividing the
    // limit avoids a product that could overflow: stereo 32-bit floats take 8 bytes a frame, so up
    // to 134217728 frames fit.
    const bool fits = frames >= 0 && frames <= AVAudioFramePosition(std::numeric_limits<AVAudioFrameCount>::max()) &&
                      bytesPerFrame > 0 && uint64_t(frames) <= maximumBufferBytes / bytesPerFrame;
    // A buffer always exists, also for an empty or refused file: one frame of room, none valid.
    auto buffer = fits ? AVAudioPCMBuffer::make(format, AVAudioFrameCount(std::max<AVAudioFramePosition>(frames, 1)))
                       : nullptr;
    if (!buffer) {
        // Makes floatChannelData() give none, because the one-frame buffer returned below holds
        // nothing of the file.
        refused_ = true;
        logReadFailure("The audio file \"" + url().string() + "\" is too long to be held in memory (" +
                       std::to_string(frames) + " frames of " + std::to_string(bytesPerFrame) + " bytes)");
        return AVAudioPCMBuffer::make(format, 1);
    }
    // A LocalizedError ends here in the log, so pcmBuffer() keeps this buffer and does not read
    // the file again.
    try {
        read(*buffer);
    } catch (const LocalizedError& error) {
        logReadFailure(error.localizedDescription());
    }
    return buffer;
}

std::shared_ptr<AVAudioPCMBuffer> SXAudioFile::pcmBuffer() {
    // The outer optional marks the view as made. An assigned null pointer therefore counts too and
    // is handed out without reading the file.
    if (!pcmBuffer_) pcmBuffer_ = readWholeFile();
    return *pcmBuffer_;
}

void SXAudioFile::setPcmBuffer(std::shared_ptr<AVAudioPCMBuffer> buffer) { pcmBuffer_ = std::move(buffer); }

const std::optional<SXAudioFile::ChannelData>& SXAudioFile::floatChannelData() {
    if (floatChannelDataComputed_) return floatChannelData_;
    auto buffer = pcmBuffer();
    // A flag apart from the optional is needed because none is a valid result. It is set after
    // pcmBuffer() returns, so an exception there leaves the view to be computed on the next call.
    floatChannelDataComputed_ = true;
    if (refused_ || !buffer || !buffer->floatChannelData()) return floatChannelData_;
    const std::size_t channels = buffer->format().channelCount();
    const std::size_t frames = buffer->frameLength();
    const std::size_t stride = buffer->stride();
    float* const* data = buffer->floatChannelData();
    ChannelData result(channels, std::vector<float>(frames, 0.0f));
    // In interleaved stereo the stride is 2: channel 1 starts at data[0] + 1, and its frame 3 is
    // data[0][7].
    for (std::size_t c = 0; c < channels; ++c) {
        // Interleaved samples are all reached from the first channel's pointer.
        const float* channel = buffer->format().isInterleaved() ? data[0] + c : data[c];
        for (std::size_t f = 0; f < frames; ++f) result[c][f] = channel[f * stride];
    }
    floatChannelData_ = std::move(result);
    return floatChannelData_;
}

// Assigning none counts as computed as well, so it stays none and is not derived from the buffer
// again.
void SXAudioFile::setFloatChannelData(std::optional<ChannelData> data) {
    floatChannelData_ = std::move(data);
    floatChannelDataComputed_ = true;
}

float SXAudioFile::maxLevel() {
    if (maxLevel_) return *maxLevel_;
    auto buffer = pcmBuffer();
    float level = noLevel;
    if (samplesCount() > 0 && channelCount() > 0) {
        float peak = 0;
        float* const* data = buffer ? buffer->floatChannelData() : nullptr;
        const bool interleaved = buffer && buffer->format().isInterleaved();
        const uint32_t present = buffer ? buffer->format().channelCount() : 0;
        // An assigned buffer may have fewer channels than the file, so the loop stops at the
        // smaller count. Without float data it does not run, and the level stays noLevel.
        for (uint32_t c = 0; data && c < channelCount() && c < present; ++c) {
            const float* channel = interleaved ? data[0] + c : data[c];
            for (std::size_t f = 0; f < buffer->frameLength(); ++f)
                peak = std::max(peak, std::fabs(channel[f * buffer->stride()]));
        }
        // The logarithm of 0 is minus infinity, so silence keeps noLevel. A peak of 1 gives 0 dB,
        // and 0.5 gives about -6.02 dB.
        if (peak != 0) level = 20.0f * std::log10(peak);
    }
    maxLevel_ = level;
    return level;
}

// normalized() takes its gain from this value when the samples are in memory, so an assigned level
// changes the loudness of its result.
void SXAudioFile::setMaxLevel(float level) { maxLevel_ = level; }
