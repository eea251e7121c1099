#pragma once

#include "AVAudioFileError.h"
#include "AVAudioFormat.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioSettings.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <vector>

class AudioFileSink;
class AudioFileSource;

// An audio file on disk, read and written in PCM buffers of its processing format.
//   reading: WAV, AIFF/AIFC, CAF, AU/SND (linear PCM); M4A, MP4, M4V, MOV, ADTS AAC and MP3 (decoded);
//            told apart by their content, so a file without extension opens too
//   writing: WAV, AIFF/AIFC, CAF (linear PCM); M4A and MP4 (AAC-LC), by the URL's extension
// Samples are converted between the file's data format and the processing format on the way: integers
// scale by 2^(bits-1) both ways, so every integer value survives a round trip. Every failure throws
// AVAudioFileError. Used by one thread at a time.
class AVAudioFile {
public:
    // Opens an existing file for reading; the processing format is standard (deinterleaved float) at the
    // file's rate and channel count, or the common format and interleaving given.
    explicit AVAudioFile(const std::filesystem::path& fileURL);
    AVAudioFile(const std::filesystem::path& fileURL, AVAudioCommonFormat commonFormat, bool interleaved);
    // Creates (or replaces) a file: the container by the URL's extension (wav, aif/aiff/aifc, caf, m4a/mp4),
    // the data format by the settings (kAudioFormatMPEG4AAC for the M4A files, at one of AAC's rates up
    // to 48 kHz, AVEncoderBitRateKey bits per second, 128000 unless given).
    AVAudioFile(const std::filesystem::path& fileURL, const nlohmann::json& settings);
    AVAudioFile(const std::filesystem::path& fileURL, const nlohmann::json& settings, AVAudioCommonFormat commonFormat,
                bool interleaved);
    virtual ~AVAudioFile();
    AVAudioFile(const AVAudioFile&) = delete;
    AVAudioFile& operator=(const AVAudioFile&) = delete;

    static std::shared_ptr<AVAudioFile> makeForReading(const std::filesystem::path& fileURL);
    static std::shared_ptr<AVAudioFile> makeForWriting(const std::filesystem::path& fileURL,
                                                       const nlohmann::json& settings,
                                                       AVAudioCommonFormat commonFormat = AVAudioCommonFormat::pcmFormatFloat32,
                                                       bool interleaved = false);

    const std::filesystem::path& url() const { return url_; }
    // The data as stored: interleaved, in the file's sample type (otherFormat for 8- and 24-bit integers
    // and for compressed data).
    const AVAudioFormat& fileFormat() const { return fileFormat_; }
    // The same, as a stream description that also names a codec and bit depth (stand-in extra).
    const AudioStreamBasicDescription& fileDataFormat() const { return fileDataFormat_; }
    const AVAudioFormat& processingFormat() const { return processingFormat_; }
    // Sample frames in the file.
    AVAudioFramePosition length() const { return length_; }
    // Where the next read or write happens; set within 0 ... length.
    AVAudioFramePosition framePosition() const { return position_; }
    void setFramePosition(AVAudioFramePosition position);

    // Reads from framePosition as many frames as the buffer holds (fewer at the end of the file); the
    // buffer's frameLength becomes the frames read. The buffer must be in the processing format.
    void read(AVAudioPCMBuffer& buffer);
    void read(AVAudioPCMBuffer& buffer, AVAudioFrameCount frames);
    // Writes the buffer's frameLength frames at framePosition. The buffer must be in the processing format.
    void write(const AVAudioPCMBuffer& buffer);

    // Completes a written file (a compressed one is readable only then); throws when that fails. Reading
    // and writing end here. The destructor completes a file not closed, silently.
    void close();

private:
    void openForReading(AVAudioCommonFormat commonFormat, bool interleaved);
    void openForWriting(const nlohmann::json& settings, AVAudioCommonFormat commonFormat, bool interleaved);
    [[noreturn]] void fail(OSStatus code, const std::string& why) const;
    void requireProcessingFormat(const AVAudioPCMBuffer& buffer, const char* operation) const;

    std::filesystem::path url_;
    std::unique_ptr<AudioFileSource> source_;  // when reading
    std::unique_ptr<AudioFileSink> sink_;      // when writing
    bool writing_ = false;
    AVAudioFormat fileFormat_, processingFormat_;
    AudioStreamBasicDescription fileDataFormat_;
    AVAudioFramePosition length_ = 0, position_ = 0;
    std::vector<double> doubles_;  // conversion space, one chunk of interleaved frames
};
