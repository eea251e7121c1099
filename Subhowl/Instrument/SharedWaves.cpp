#include "SharedWaves.h"

#include "SXAudioFile.h"
#include "SXLog.h"
#include "SXSampler.h"
#include "SXSettings.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace {

// A waveform is a recording near full scale; anything far beyond it (or not a number) is a damaged file,
// and one such sample would reach every sound of the bank through the mixer.
constexpr float kLargestSampleMagnitude = 16.0f;

// Why the samples cannot be played, or nothing when they can.
std::optional<std::string> unusableSamples(SXAudioFile& file) {
    const auto& channels = file.floatChannelData();
    if (!channels) return std::nullopt;  // joining the channels refuses a file without data itself
    for (std::size_t c = 0; c < channels->size(); ++c) {
        const auto& samples = (*channels)[c];
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const float sample = samples[i];
            if (!std::isfinite(sample))
                return "frame " + std::to_string(i) + " of channel " + std::to_string(c) + " is not a finite number";
            if (std::fabs(sample) > kLargestSampleMagnitude)
                return "frame " + std::to_string(i) + " of channel " + std::to_string(c) + " is " +
                       std::to_string(sample) + ", beyond ±" + std::to_string(int(kLargestSampleMagnitude));
        }
    }
    return std::nullopt;
}

// Which file a wave came from: its real path (so that two spellings of one file share), and its size and time
// of change (so that a file written again is read again).
struct FileIdentity {
    std::string realPath;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed{};
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identify(const std::string& path) {
    std::error_code error;
    FileIdentity identity;
    identity.realPath = std::filesystem::canonical(path, error).string();
    if (error) return std::nullopt;
    identity.size = std::filesystem::file_size(identity.realPath, error);
    if (error) return std::nullopt;
    identity.changed = std::filesystem::last_write_time(identity.realPath, error);
    if (error) return std::nullopt;
    return identity;
}

struct Entry {
    FileIdentity identity;
    std::weak_ptr<float[]> samples;  // held by the samplers playing it, not by the cache
    double sampleRate = 0;
    int32_t channelCount = 0;
    int32_t frameCount = 0;
};

std::optional<SharedWaves::Wave> read(const std::string& path) {
    std::shared_ptr<SXAudioFile> file;
    try {
        file = SXAudioFile::makeForReading(path);
    } catch (...) {
        return std::nullopt;
    }
    if (!file) return std::nullopt;
    if (auto reason = unusableSamples(*file)) {
        SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The sound", path, "is refused:", *reason);
        return std::nullopt;
    }
    auto samples = SXSampler::joinedChannels(*file);
    if (!samples) return std::nullopt;
    return SharedWaves::Wave{std::move(samples), file->sampleRate(), int32_t(file->channelCount()),
                             int32_t(file->samplesCount())};
}

}  // namespace

std::optional<SharedWaves::Wave> SharedWaves::wave(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, Entry> entries;

    const auto identity = identify(path);
    if (!identity) return read(path);  // the reader says why it cannot be read
    // Held while reading, so that instances made at once on several threads read a wave once.
    const std::lock_guard lock(mutex);
    auto found = entries.find(identity->realPath);
    if (found != entries.end() && found->second.identity == *identity)
        if (auto samples = found->second.samples.lock())
            return Wave{std::move(samples), found->second.sampleRate, found->second.channelCount,
                        found->second.frameCount};
    auto wave = read(path);
    if (!wave) {
        if (found != entries.end()) entries.erase(found);
        return std::nullopt;
    }
    entries[identity->realPath] = Entry{*identity, wave->samples, wave->sampleRate, wave->channelCount,
                                        wave->frameCount};
    return wave;
}
