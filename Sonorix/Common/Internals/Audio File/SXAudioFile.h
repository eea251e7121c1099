#pragma once

#include "AVAssetExportSession.h"
#include "AVAudioFile.h"
#include "AVAudioFileExtension.h"
#include "AVURLAsset.h"
#include "NSError.h"
#include "SXAudioFileBlocks.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The framework's audio file: the platform file with lazily made views of the whole file (one PCM
// buffer with every frame, per-channel float arrays, the peak level, an asset for export). Each view is
// computed on its first read and kept, also when it is none; assigning one replaces it without touching
// the others. The views reach one another through the overridable getters, so a subclass that overrides
// pcmBuffer() changes floatChannelData() and maxLevel() too. Meant for one thread at a time: the first
// reader of a view reads the whole file on its own thread.
//
// Beside that: files made by name in a base directory and filled from samples, new files processed
// from this one (normalised, reversed, joined, cut), the same in the background one job at a time, and
// exports of the file or a range of it. Files meant for those are held by std::shared_ptr.
class SXAudioFile : public AVAudioFile, public std::enable_shared_from_this<SXAudioFile> {
public:
    using ChannelData = std::vector<std::vector<float>>;
    // Called once per background job or export: with the new file, or with the error.
    using CompletionHandler = std::function<void(std::shared_ptr<SXAudioFile>, std::optional<NSError>)>;

    // The folders the framework creates files in and looks them up in.
    class BaseDirectory {
    public:
        enum Value { temp, documents, resources, custom };
        constexpr BaseDirectory(Value value) : value_(value) {}
        constexpr Value value() const { return value_; }
        constexpr bool operator==(const BaseDirectory&) const = default;

        // The full path of `file` in this folder; temp is the process's private temporary folder. Throws
        // NSError (NSURLErrorDomain, -3000) for a name that is not a plain file name (empty, ".", "..", or
        // holding a separator), for resources when writing or when the main bundle has no such resource,
        // and for custom (which also logs).
        std::string create(const std::string& file, bool write = false) const;

    private:
        Value value_;
    };

    // The formats a file is exported as: the extension text (also what messages print), the file type,
    // and whether the data is compressed (both MPEG-4 cases write the platform's M4A file type). Hashable.
    class ExportFormat {
    public:
        enum Value { wav, aif, mp4, m4a, caf };
        constexpr ExportFormat(Value value) : value_(value) {}
        constexpr Value value() const { return value_; }
        constexpr bool operator==(const ExportFormat&) const = default;
        std::string extension() const;
        AVFileType fileType() const;
        bool isCompressed() const { return value_ == mp4 || value_ == m4a; }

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

    // --- Files by name (CAF files, interleaved, in a base directory) ---
    // A new, empty file "<name or a random UUID>.caf" open for writing, in the data format of the settings.
    // Throws NSError (-3000) when the directory cannot take it or the platform refuses the file.
    static std::shared_ptr<SXAudioFile> writeIn(BaseDirectory baseDir, const std::optional<std::string>& name,
                                                const nlohmann::json& settings);
    // A new file holding the channel arrays (each as long as the first, or longer: the rest is dropped) at
    // the framework's sample rate, still open for writing. Input without channels, with more than 64, or
    // with a channel shorter than the first is refused; a file that cannot be filled is removed.
    static std::shared_ptr<SXAudioFile> createFileFromFloats(const ChannelData& floats, BaseDirectory baseDir,
                                                             const std::string& name);
    // A new file holding the buffer's frames at the buffer's own rate and channel count.
    static std::shared_ptr<SXAudioFile> fromAVAudioPCMBuffer(const AVAudioPCMBuffer& buffer, BaseDirectory baseDir,
                                                             const std::string& name);
    // The named file (with its extension) in the base directory, open for reading.
    static std::shared_ptr<SXAudioFile> readFileName(const std::string& name, BaseDirectory baseDir);

    // --- New files from this one (CAF float files at this file's rate and channel count, opened for
    // reading; this file is never changed). They read this file through sampleBlocks() and write a block at a
    // time, so a file of any length takes little memory. The result is written beside its destination under a
    // temporary name and moved into place only when whole: a name that is the source's own replaces the source
    // with the result, and a failure (a source that cannot be read, a write that fails) throws its error and
    // leaves the destination as it was. ---
    // Scaled so that the peak reaches newMaxLevel dB full scale; a silent file is copied as it is.
    std::shared_ptr<SXAudioFile> normalized(BaseDirectory baseDir, const std::string& name, float newMaxLevel);
    std::shared_ptr<SXAudioFile> reversed(BaseDirectory baseDir, const std::string& name);
    // This file, then `file`, converted to this file's rate and channel count where they differ.
    std::shared_ptr<SXAudioFile> appendedBy(const std::shared_ptr<SXAudioFile>& file, BaseDirectory baseDir,
                                            const std::string& name);
    // Frames |fromSample| up to toSample (0: the end; cut to the end). Throws NSError (-3000) for an empty range.
    std::shared_ptr<SXAudioFile> extracted(int64_t fromSample, int64_t toSample, BaseDirectory baseDir,
                                           const std::string& name);

    // --- The same in the background: one job at a time, in submission order, on one serial queue ---
    void normalizeAsynchronously(BaseDirectory baseDir, const std::string& name, float newMaxLevel,
                                 CompletionHandler completionHandler);
    void reverseAsynchronously(BaseDirectory baseDir, const std::string& name, CompletionHandler completionHandler);
    void appendAsynchronously(std::shared_ptr<SXAudioFile> file, BaseDirectory baseDir, const std::string& name,
                              CompletionHandler completionHandler);
    void extractAsynchronously(int64_t fromSample, int64_t toSample, BaseDirectory baseDir, const std::string& name,
                               CompletionHandler completionHandler);
    // Jobs ever submitted, submitted and not finished (the running one included), and finished.
    static int64_t scheduledAsyncProcessesCount();
    static int64_t queuedAsyncProcessCount();
    static int64_t completedAsyncProcessesCount();

    // --- Export ---
    // Writes the file, or frames |fromSample| up to toSample (0: the end), to "<name>.<format>" in the base
    // directory through an export session; sessions run one at a time in the order of their requests. The
    // callback gets the new file opened for reading, or the error (a refused request: NSError -3000, before
    // this returns). An existing output is replaced only when the export succeeds; the source itself is
    // never an output.
    void exportAsynchronously(const std::string& name, BaseDirectory baseDir, ExportFormat exportFormat,
                              int64_t fromSample, int64_t toSample, CompletionHandler callback);
    // The asset of this file (made on first use) and the export session of the last export request.
    virtual std::shared_ptr<AVURLAsset> internalAVAsset();
    std::shared_ptr<AVURLAsset> avAsset() { return internalAVAsset(); }
    virtual std::shared_ptr<AVAssetExportSession> currentExportSession() const { return currentExportSession_; }
    virtual void setCurrentExportSession(std::shared_ptr<AVAssetExportSession> session) {
        currentExportSession_ = std::move(session);
    }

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

    // Where the processing operations read this file's samples: its float view when that is in memory (made
    // or assigned), else the file read again from disk as floats, a block at a time, whatever its length.
    // Overridable like the views. Throws the open error.
    virtual std::unique_ptr<SXAudioFileBlocks> sampleBlocks();

private:
    // The processing operations make their results under a temporary name through the helpers of writeIn.
    friend class SXProcessedFileWriter;

    std::shared_ptr<AVAudioPCMBuffer> readWholeFile();
    static std::shared_ptr<SXAudioFile> writeFloats(const ChannelData& floats, double sampleRate, BaseDirectory baseDir,
                                                    const std::string& name);
    // Where writeIn puts "<name>.caf" (throws -3000 when the folder cannot take it), and the interleaved CAF file
    // it makes at a path (logs and throws -3000 when the platform refuses it).
    static std::filesystem::path writablePath(BaseDirectory baseDir, const std::string& name);
    static std::shared_ptr<SXAudioFile> createForWriting(const std::filesystem::path& path, const nlohmann::json& settings);
    // The error of the framework's own path and range checks: the URL domain's -3000, no user information.
    static NSError cannotCreateFile();

    std::shared_ptr<AVURLAsset> internalAVAsset_;
    std::shared_ptr<AVAssetExportSession> currentExportSession_;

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
template <>
struct hash<SXAudioFile::ExportFormat> {
    size_t operator()(const SXAudioFile::ExportFormat& format) const noexcept {
        return hash<int>()(int(format.value()));
    }
};
}  // namespace std
