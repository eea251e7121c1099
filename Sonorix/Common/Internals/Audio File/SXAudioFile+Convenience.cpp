/*
 * Creates CAF files by name in a base directory, empty or filled from samples, and opens named
 * files for reading. writeIn() joins two steps: writablePath() checks the place, then
 * createForWriting() makes the interleaved file. Both filling routes start from the framework's
 * audio settings, put in their own channel count and rate, and remove the file again when the
 * platform refuses the write.
 */
#include "SXAudioFile.h"

#include "SXLog.h"
#include "SXSettings.h"
#include "UUID.h"

#include <limits>

namespace {

NSError refusedInput(const std::string& why) {
    return NSError(NSURLErrorDomain, NSURLErrorCannotCreateFile, {{NSLocalizedDescriptionKey, why}});
}

// A file just created and not filled is no file to leave behind.
void removeUnfilled(std::shared_ptr<SXAudioFile>& file) {
    // The path is copied first, as no object is left to ask after the reset. The parameter is a
    // reference so that the caller's own pointer lets go of the file before it is removed.
    const auto path = file->url();
    file.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

std::shared_ptr<SXAudioFile> SXAudioFile::writeIn(BaseDirectory baseDir, const std::optional<std::string>& name,
                                                  const nlohmann::json& settings) {
    return createForWriting(writablePath(baseDir, name.value_or(UUID().uuidString())), settings);
}

std::filesystem::path SXAudioFile::writablePath(BaseDirectory baseDir, const std::string& name) {
    // The extension is added before create() checks the name, and the write flag makes it refuse
    // resources.
    const std::filesystem::path path = baseDir.create(name + ".caf", true);
    std::error_code error;
    // create() does not test the folder itself. The error_code overload turns a failed lookup into
    // false, so callers get an NSError and no filesystem_error.
    if (!std::filesystem::is_directory(path.parent_path(), error)) throw cannotCreateFile();
    return path;
}

std::shared_ptr<SXAudioFile> SXAudioFile::createForWriting(const std::filesystem::path& path,
                                                           const nlohmann::json& settings) {
    nlohmann::json interleaved = settings;
    // On an array or a string, operator[] with a key would throw a json exception, so such
    // settings go on unchanged for the platform to judge.
    if (interleaved.is_object()) interleaved[AVLinearPCMIsNonInterleaved] = false;
    try {
        return std::make_shared<SXAudioFile>(path, interleaved);
    } catch (const NSError& refusal) {
        SXLog("Couldn't create an SXAudioFile " + refusal.description());
        throw cannotCreateFile();
    }
}

std::shared_ptr<SXAudioFile> SXAudioFile::writeFloats(const ChannelData& floats, double sampleRate, BaseDirectory baseDir,
                                                      const std::string& name) {
    if (floats.empty() || floats.size() > 64) throw refusedInput("A file needs 1 ... 64 channels of samples");
    const std::size_t frames = floats[0].size();
    for (const auto& channel : floats)
        if (channel.size() < frames) throw refusedInput("Every channel needs as many samples as the first");
    // Checked before the casts to AVAudioFrameCount below, which would cut a larger count down to
    // a wrong one.
    if (frames > std::numeric_limits<AVAudioFrameCount>::max()) throw refusedInput("Too many samples for one file");

    nlohmann::json settings = SXSettings::audioFormat().settings();
    settings[AVNumberOfChannelsKey] = floats.size();
    settings[AVSampleRateKey] = sampleRate;
    auto file = writeIn(baseDir, name, settings);
    if (frames == 0) return file;
    auto format = AVAudioFormat::standardFormat(sampleRate, AVAudioChannelCount(floats.size()));
    auto buffer = format ? AVAudioPCMBuffer::make(*format, AVAudioFrameCount(frames)) : nullptr;
    if (!buffer) {
        removeUnfilled(file);
        throw refusedInput("No buffer can hold these samples");
    }
    // The standard format is deinterleaved float, so each channel has its own unbroken run of
    // samples.
    for (std::size_t c = 0; c < floats.size(); ++c) std::copy_n(floats[c].begin(), frames, buffer->floatChannelData()[c]);
    // A new buffer has room but a length of 0, and write() takes only the frames within the
    // length.
    buffer->setFrameLength(AVAudioFrameCount(frames));
    try {
        file->write(*buffer);
    } catch (const NSError& error) {
        SXLog("Cannot writeFromBuffer: " + error.description());
        removeUnfilled(file);
        throw;
    }
    return file;
}

std::shared_ptr<SXAudioFile> SXAudioFile::createFileFromFloats(const ChannelData& floats, BaseDirectory baseDir,
                                                               const std::string& name) {
    return writeFloats(floats, SXSettings::audioFormat().sampleRate(), baseDir, name);
}

std::shared_ptr<SXAudioFile> SXAudioFile::fromAVAudioPCMBuffer(const AVAudioPCMBuffer& buffer, BaseDirectory baseDir,
                                                               const std::string& name) {
    // The file takes the buffer's rate, channel count and sample layout, so that every buffer can be written.
    nlohmann::json settings = SXSettings::audioFormat().settings();
    settings[AVNumberOfChannelsKey] = buffer.format().channelCount();
    settings[AVSampleRateKey] = buffer.format().sampleRate();
    // writeIn() serves for its name and folder checks. The file is then let go and made again at
    // the same path, because the processing format must match the buffer's and only the
    // four-argument constructor sets it.
    auto created = writeIn(baseDir, name, settings);
    const auto path = created->url();
    created.reset();
    std::shared_ptr<SXAudioFile> file;
    try {
        nlohmann::json interleaved = settings;
        interleaved[AVLinearPCMIsNonInterleaved] = false;
        file = std::make_shared<SXAudioFile>(path, interleaved, buffer.format().commonFormat(), buffer.format().isInterleaved());
        file->write(buffer);
    } catch (const NSError& error) {
        SXLog("ERROR SXAudioFile: cannot writeFromBuffer Error: " + error.description());
        file.reset();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
    return file;
}

// No extension is added here, and without the write flag resources can be looked up too.
std::shared_ptr<SXAudioFile> SXAudioFile::readFileName(const std::string& name, BaseDirectory baseDir) {
    return makeForReading(baseDir.create(name, false));
}
