#pragma once

#include "AVAudioFileError.h"
#include "AudioFileSink.h"
#include "AudioFileSource.h"
#include "CoreAudioTypes.h"
#include "LinearPCMLayout.h"
#include "SampleRateConverter.h"
#include "URL.h"

#include <memory>
#include <optional>
#include <vector>

using ExtAudioFilePropertyID = UInt32;
using AudioFileTypeID = UInt32;

constexpr ExtAudioFilePropertyID kExtAudioFileProperty_FileDataFormat = fourCharCode("ffmt");
constexpr ExtAudioFilePropertyID kExtAudioFileProperty_ClientDataFormat = fourCharCode("cfmt");
constexpr ExtAudioFilePropertyID kExtAudioFileProperty_FileLengthFrames = fourCharCode("#frm");

constexpr AudioFileTypeID kAudioFileWAVEType = fourCharCode("WAVE");
constexpr AudioFileTypeID kAudioFileAIFFType = fourCharCode("AIFF");
constexpr AudioFileTypeID kAudioFileAIFCType = fourCharCode("AIFC");
constexpr AudioFileTypeID kAudioFileCAFType = fourCharCode("caff");
constexpr AudioFileTypeID kAudioFileM4AType = fourCharCode("m4af");

enum : UInt32 { kAudioFileFlags_EraseFile = 1 };

constexpr OSStatus kExtAudioFileError_InvalidProperty = -66561;
constexpr OSStatus kExtAudioFileError_InvalidPropertySize = -66562;
constexpr OSStatus kExtAudioFileError_NonPCMClientFormat = -66563;
constexpr OSStatus kExtAudioFileError_InvalidOperationOrder = -66565;
constexpr OSStatus kExtAudioFileError_InvalidDataFormat = -66566;
constexpr OSStatus kAudioFileExistsError = -48;  // a file is at the URL and erasing it was not asked for

// An audio file read or written in a client data format of the caller's choosing: the file's frames are
// decoded (compressed files too), their channels mapped (AudioChannelMapping), their rate converted
// (SampleRateConverter) and their samples laid out as the client format says, and the other way round
// when writing. The client format starts as the file's own for linear PCM, as 32-bit interleaved floats
// for compressed files. Used through the functions below, by one thread at a time.
class ExtAudioFile {
public:
    static std::unique_ptr<ExtAudioFile> open(const std::filesystem::path& path);
    static std::unique_ptr<ExtAudioFile> create(const std::filesystem::path& path, AudioFileTypeID type,
                                                const AudioStreamBasicDescription& format, UInt32 flags);

    const AudioStreamBasicDescription& fileDataFormat() const { return fileFormat_; }
    const AudioStreamBasicDescription& clientDataFormat() const { return clientFormat_; }
    OSStatus setClientDataFormat(const AudioStreamBasicDescription& format);
    int64_t lengthFrames() const;

    OSStatus read(UInt32& frames, AudioBufferList& list);
    OSStatus write(UInt32 frames, const AudioBufferList& list);
    // Completes a written file (the converter's last frames, an encoder's index).
    OSStatus dispose();

private:
    ExtAudioFile() = default;
    void resetConversion();
    bool fillConverted();  // false at the end of the file

    std::unique_ptr<AudioFileSource> source_;
    std::unique_ptr<AudioFileSink> sink_;
    AudioStreamBasicDescription fileFormat_, clientFormat_;
    std::optional<LinearPCMLayout> client_;
    std::unique_ptr<SampleRateConverter> resampler_;
    std::vector<double> fileFrames_, mapped_, converted_;
    std::size_t convertedAt_ = 0;  // in samples
    bool ended_ = false;
    int64_t written_ = 0;  // file frames
};

using ExtAudioFileRef = ExtAudioFile*;

// The extended audio file service. Each returns noErr or a status; the file behind a ref lives until
// ExtAudioFileDispose, which is needed also after a failure.
OSStatus ExtAudioFileOpenURL(const URL& url, ExtAudioFileRef* outFile);
// Creates a linear PCM file of the type (WAVE, AIFF, AIFC, CAF) or an AAC one (M4A). An existing file is
// replaced only with kAudioFileFlags_EraseFile.
OSStatus ExtAudioFileCreateWithURL(const URL& url, AudioFileTypeID type, const AudioStreamBasicDescription* format,
                                   const void* channelLayout, UInt32 flags, ExtAudioFileRef* outFile);
OSStatus ExtAudioFileGetProperty(ExtAudioFileRef file, ExtAudioFilePropertyID property, UInt32* ioSize, void* outData);
OSStatus ExtAudioFileSetProperty(ExtAudioFileRef file, ExtAudioFilePropertyID property, UInt32 size, const void* data);
// Reads up to *ioFrames frames (fewer when the list's buffers hold fewer) in the client format; 0 at the end.
OSStatus ExtAudioFileRead(ExtAudioFileRef file, UInt32* ioFrames, AudioBufferList* ioData);
OSStatus ExtAudioFileWrite(ExtAudioFileRef file, UInt32 frames, const AudioBufferList* data);
OSStatus ExtAudioFileDispose(ExtAudioFileRef file);
