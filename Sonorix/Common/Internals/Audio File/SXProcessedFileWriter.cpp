/*
 * Streams processed samples into a temporary file that takes the destination's place at the end.
 * The constructor opens that file and allocates one buffer, write passes each block through the
 * buffer, and finish closes and commits. No write may follow finish, which releases the file.
 */
#include "SXProcessedFileWriter.h"

#include "SXLog.h"
#include "SXSettings.h"

#include <algorithm>

namespace {

// Float CAF data at the source's rate and channel count.
nlohmann::json processingSettingsFor(double sampleRate, uint32_t channels) {
    nlohmann::json settings = SXSettings::audioFormat().settings();
    settings[AVSampleRateKey] = sampleRate;
    // A count of 0 is raised to 1 here and in the constructor's buffer format, so that file and
    // buffer agree.
    settings[AVNumberOfChannelsKey] = std::max<uint32_t>(channels, 1);
    return settings;
}

}  // namespace

SXProcessedFileWriter::SXProcessedFileWriter(SXAudioFile::BaseDirectory baseDir, const std::string& name,
                                             double sampleRate, uint32_t channels)
    : replacement_(SXAudioFile::writablePath(baseDir, name)),
      file_(SXAudioFile::createForWriting(replacement_.temporaryPath(), processingSettingsFor(sampleRate, channels))),
      channels_(channels) {
    auto format = AVAudioFormat::standardFormat(sampleRate, std::max<uint32_t>(channels, 1));
    buffer_ = format ? AVAudioPCMBuffer::make(*format, SXAudioFileBlocks::kBlockFrames) : nullptr;
    if (!buffer_) throw SXAudioFile::cannotCreateFile();
}

void SXProcessedFileWriter::write(const SXAudioFile::ChannelData& block, std::size_t frames) {
    // The block may exceed the buffer: 150000 frames at a capacity of 65536 go out as 65536, 65536
    // and 18928.
    for (std::size_t done = 0; done < frames;) {
        const auto n = AVAudioFrameCount(std::min<std::size_t>(frames - done, buffer_->frameCapacity()));
        for (uint32_t c = 0; c < channels_; ++c)
            std::copy_n(block[c].begin() + std::ptrdiff_t(done), n, buffer_->floatChannelData()[c]);
        // The file writes as many frames as this length says, so a short last piece must set it.
        buffer_->setFrameLength(n);
        try {
            file_->write(*buffer_);
        } catch (const NSError& error) {
            SXLog("ERROR SXAudioFile: cannot writeFromBuffer Error: " + error.description());
            throw;
        }
        done += n;
    }
}

std::filesystem::path SXProcessedFileWriter::finish() {
    // Closing comes first so that the file is complete before it is moved; if closing throws, the
    // commit is never reached.
    file_->close();
    file_.reset();
    replacement_.commit();
    return replacement_.target();
}
