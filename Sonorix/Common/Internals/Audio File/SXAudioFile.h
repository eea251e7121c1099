#pragma once

#include "AVAudioFile.h"
#include "AVAudioFileExtension.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The framework's audio file: the platform file with lazily made views of the whole file (one PCM
// buffer with every frame, per-channel float arrays, the peak level). Each view is computed on its first
// read and kept, also when it is none; assigning one replaces it without touching the others. The views
// reach one another through the overridable getters, so a subclass that overrides pcmBuffer() changes
// floatChannelData() and maxLevel() too. Meant for one thread at a time: the first reader of a view
// reads the whole file on its own thread.
//
// The asset view and the export-session slot belong with the asset export; they are added with it.
class SXAudioFile : public AVAudioFile {
public:
    using ChannelData = std::vector<std::vector<float>>;

    // The folders the framework creates files in and looks them up in.
    class BaseDirectory {
    public:
        enum Value { temp, documents, resources, custom };
        constexpr BaseDirectory(Value value) : value_(value) {}
        constexpr Value value() const { return value_; }
        constexpr bool operator==(const BaseDirectory&) const = default;

        // The full path of `file` in this folder. Throws NSError (NSURLErrorDomain, -3000) for resources
        // when writing or when the main bundle has no such resource, and for custom (which also logs).
        std::string create(const std::string& file, bool write = false) const;

    private:
        Value value_;
    };

    // The most bytes the whole-file buffer may take in the processing format. A longer file is refused by
    // pcmBuffer() (logged, empty buffer, no channel data) before anything is allocated for it.
    static constexpr std::size_t maximumBufferBytes = std::size_t(1) << 30;

    // For reading, in the platform's default processing format (deinterleaved float) or the one given.
    explicit SXAudioFile(const std::filesystem::path& fileURL);
    SXAudioFile(const std::filesystem::path& fileURL, AVAudioCommonFormat commonFormat, bool interleaved);
    // For writing: the container by extension, the data format by the settings.
    SXAudioFile(const std::filesystem::path& fileURL, const nlohmann::json& settings);
    SXAudioFile(const std::filesystem::path& fileURL, const nlohmann::json& settings, AVAudioCommonFormat commonFormat,
                bool interleaved);

    static std::shared_ptr<SXAudioFile> makeForReading(const std::filesystem::path& fileURL);

    // The whole file from the current read position, in the processing format; never null once read.
    // A failed read is logged ("Cannot readIntBuffer ...") and leaves what was read; nothing is thrown.
    virtual std::shared_ptr<AVAudioPCMBuffer> pcmBuffer();
    virtual void setPcmBuffer(std::shared_ptr<AVAudioPCMBuffer> buffer);
    // One array per channel of pcmBuffer(), channel 0 first, each its frameLength samples in frame order,
    // whatever the interleaving; none when the buffer holds no 32-bit floats or the file was refused.
    virtual const std::optional<ChannelData>& floatChannelData();
    virtual void setFloatChannelData(std::optional<ChannelData> data);
    // The peak of pcmBuffer() in dB full scale; noLevel for an empty, channel-less or silent file.
    virtual float maxLevel();
    virtual void setMaxLevel(float level);

    // The level that stands for none at all: the smallest normal float.
    static constexpr float noLevel = 1.17549435e-38f;

    // The platform file's extension, here too.
    int64_t samplesCount() const { return AVAudioFileExtension::samplesCount(*this); }
    double sampleRate() const { return AVAudioFileExtension::sampleRate(*this); }
    uint32_t channelCount() const { return AVAudioFileExtension::channelCount(*this); }
    double duration() const { return AVAudioFileExtension::duration(*this); }
    bool interleaved() const { return AVAudioFileExtension::interleaved(*this); }
    bool standard() const { return AVAudioFileExtension::standard(*this); }
    std::string commonFormatString() const { return AVAudioFileExtension::commonFormatString(*this); }
    URL directoryPath() const { return AVAudioFileExtension::directoryPath(*this); }
    std::string fileNamePlusExtension() const { return AVAudioFileExtension::fileNamePlusExtension(*this); }
    std::string fileName() const { return AVAudioFileExtension::fileName(*this); }
    std::string fileExt() const { return AVAudioFileExtension::fileExt(*this); }
    std::string description() const { return AVAudioFileExtension::description(*this); }
    std::optional<std::string> mimeType() const { return AVAudioFileExtension::mimeType(*this); }
    static void cleanTempDirectory() { AVAudioFileExtension::cleanTempDirectory(); }

private:
    std::shared_ptr<AVAudioPCMBuffer> readWholeFile();

    std::optional<std::shared_ptr<AVAudioPCMBuffer>> pcmBuffer_;
    bool floatChannelDataComputed_ = false;
    std::optional<ChannelData> floatChannelData_;
    std::optional<float> maxLevel_;
    bool refused_ = false;  // the whole file could not be held: no channel data from it
};

namespace std {
template <>
struct hash<SXAudioFile::BaseDirectory> {
    size_t operator()(const SXAudioFile::BaseDirectory& directory) const noexcept {
        return hash<int>()(int(directory.value()));
    }
};
}  // namespace std
