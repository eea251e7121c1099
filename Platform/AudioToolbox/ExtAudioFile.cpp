/*
 * Moves audio between a file and the caller's buffers through one conversion chain of interleaved
 * doubles. An object holds either source_ or sink_, and that pointer decides whether read or write
 * is allowed. Reading is pulled: read drains converted_ and calls fillConverted when it runs dry.
 * Writing is pushed: each write converts its frames at once, and dispose flushes the converter
 * before finishing the file. The service functions at the end check their pointers and forward to
 * the object, with statusOf turning exceptions into status codes.
 */
#include "ExtAudioFile.h"

#include "AVAudioFileError.h"
#include "AudioChannelMapping.h"
#include "AudioFileWriteFormat.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UInt32 kChunkFrames = 4096;  // file frames converted at a time
constexpr UInt32 kDefaultAACBitRate = 128000;

// 32-bit floats, interleaved, in this machine's byte order: the client format of compressed files.
AudioStreamBasicDescription floatClientFormat(double rate, UInt32 channels) {
    return LinearPCMLayout::packed(rate, channels, 32, true);
}

std::optional<AudioFileType> fileTypeOf(AudioFileTypeID type) {
    switch (type) {
        case kAudioFileWAVEType: return AudioFileType::wave;
        case kAudioFileAIFFType: return AudioFileType::aiff;
        case kAudioFileAIFCType: return AudioFileType::aifc;
        case kAudioFileCAFType: return AudioFileType::caf;
        case kAudioFileM4AType: return AudioFileType::m4a;
        default: return std::nullopt;
    }
}

// Runs a step and turns the errors it throws into their status.
template <typename Step>
OSStatus statusOf(Step&& step) {
    // A step can throw from any depth and still end as a status; running out of memory becomes the
    // unspecified error.
    try {
        return step();
    } catch (const OSStatusError& error) {
        return error.status();
    } catch (const std::bad_alloc&) {
        return kAudioFileUnspecifiedError;
    }
}

}  // namespace

// Failures throw here and become statuses in ExtAudioFileOpenURL. The initial client format goes
// through setClientDataFormat as a caller's would, so client_ and resampler_ are set before the
// object is handed out, and read can use them unchecked.
std::unique_ptr<ExtAudioFile> ExtAudioFile::open(const std::filesystem::path& path) {
    std::unique_ptr<ExtAudioFile> file(new ExtAudioFile());
    file->source_ = AudioFileSource::open(path);
    file->fileFormat_ = file->source_->dataFormat();
    file->clientFormat_ = file->fileFormat_.mFormatID == kAudioFormatLinearPCM
                              ? file->fileFormat_
                              : floatClientFormat(file->fileFormat_.mSampleRate, file->fileFormat_.mChannelsPerFrame);
    if (file->setClientDataFormat(file->clientFormat_) != noErr)
        throw AVAudioFileError::about(path, kAudioFileUnsupportedDataFormatError, "cannot be read: its data has no client format");
    return file;
}

std::unique_ptr<ExtAudioFile> ExtAudioFile::create(const std::filesystem::path& path, AudioFileTypeID type,
                                                   const AudioStreamBasicDescription& format, UInt32 flags) {
    const auto fileType = fileTypeOf(type);
    if (!fileType) throw AVAudioFileError::about(path, kAudioFileUnsupportedFileTypeError, "cannot be created: unknown file type");
    std::error_code error;
    if (std::filesystem::exists(path, error) && !(flags & kAudioFileFlags_EraseFile))
        throw AVAudioFileError::about(path, kAudioFileExistsError, "cannot be created: a file is there already");
    AudioFileWriteFormat writeFormat{*fileType, format, format.mFormatID == kAudioFormatMPEG4AAC ? kDefaultAACBitRate : 0};
    std::unique_ptr<ExtAudioFile> file(new ExtAudioFile());
    file->sink_ = AudioFileSink::create(path, writeFormat);
    file->fileFormat_ = format;
    file->clientFormat_ = format.mFormatID == kAudioFormatLinearPCM ? format
                                                                    : floatClientFormat(format.mSampleRate, format.mChannelsPerFrame);
    if (file->setClientDataFormat(file->clientFormat_) != noErr)
        throw AVAudioFileError::about(path, kAudioFileUnsupportedDataFormatError, "cannot be created: its data has no client format");
    return file;
}

// The checks come first, so a rejected format leaves the current one in force. Once frames have
// reached the file (written_ above 0) the format is fixed; a reader may still change it, but
// starts over at the first frame.
OSStatus ExtAudioFile::setClientDataFormat(const AudioStreamBasicDescription& format) {
    if (format.mFormatID != kAudioFormatLinearPCM) return kExtAudioFileError_NonPCMClientFormat;
    auto layout = LinearPCMLayout::make(format);
    if (!layout) return kExtAudioFileError_InvalidDataFormat;
    if (written_ > 0) return kExtAudioFileError_InvalidOperationOrder;
    return statusOf([&] {
        const bool reading = source_ != nullptr;
        // Both directions map channels before converting the rate, so the converter works on the
        // destination's channel count: the client's when reading, the file's when writing. It is
        // built before any member changes, so a throwing constructor leaves the old conversion
        // whole.
        auto resampler = reading ? std::make_unique<SampleRateConverter>(fileFormat_.mSampleRate, format.mSampleRate,
                                                                         format.mChannelsPerFrame)
                                 : std::make_unique<SampleRateConverter>(format.mSampleRate, fileFormat_.mSampleRate,
                                                                         fileFormat_.mChannelsPerFrame);
        resampler_ = std::move(resampler);
        clientFormat_ = format;
        client_ = layout;
        resetConversion();
        if (reading) source_->seek(0);
        return noErr;
    });
}

void ExtAudioFile::resetConversion() {
    converted_.clear();
    convertedAt_ = 0;
    ended_ = false;
}

// written_ counts frames after rate conversion: 1000 client frames at 24 kHz count as about 2000
// in a 48 kHz file.
int64_t ExtAudioFile::lengthFrames() const { return source_ ? source_->length() : written_; }

// Replaces converted_ with the next chunk, so the caller must have used up the old one. True does
// not promise samples: the converter may hold some back, which is why read checks again instead of
// assuming progress.
bool ExtAudioFile::fillConverted() {
    converted_.clear();
    convertedAt_ = 0;
    if (ended_) return false;
    const UInt32 fileChannels = fileFormat_.mChannelsPerFrame, clientChannels = clientFormat_.mChannelsPerFrame;
    fileFrames_.resize(std::size_t(kChunkFrames) * fileChannels);
    const AVAudioFrameCount got = source_->read(fileFrames_.data(), kChunkFrames);
    if (got == 0) {
        // The source is exhausted, but the converter can still owe its last frames. They are
        // handed out once, and ended_ then stops later calls from flushing again.
        resampler_->flush(converted_);
        ended_ = true;
        return !converted_.empty();
    }
    mapped_.resize(std::size_t(got) * clientChannels);
    AudioChannelMapping::map(fileFrames_.data(), fileChannels, mapped_.data(), clientChannels, got);
    resampler_->process(mapped_.data(), got, converted_);
    return true;
}

// The count asked for is first cut to what the list can hold; after that, only the end of the file
// makes it smaller. On success frames becomes the number delivered, and on failure it keeps its
// old value.
OSStatus ExtAudioFile::read(UInt32& frames, AudioBufferList& list) {
    if (!source_) return kExtAudioFileError_InvalidOperationOrder;
    const auto fitting = client_->framesFitting(list, frames);
    if (!fitting) return kAudio_ParamError;
    return statusOf([&] {
        const std::size_t channels = clientFormat_.mChannelsPerFrame;
        std::vector<double> out(std::size_t(*fitting) * channels);
        UInt32 done = 0;
        while (done < *fitting) {
            // convertedAt_ counts samples, so dividing by the channels gives whole frames. With
            // 4096 stereo frames converted and 1000 taken, (8192 - 2000) / 2 leaves 3096 for the
            // next call.
            const std::size_t available = (converted_.size() - convertedAt_) / channels;
            if (available == 0) {
                if (!fillConverted()) break;
                continue;
            }
            const std::size_t n = std::min<std::size_t>(available, *fitting - done);
            std::memcpy(out.data() + std::size_t(done) * channels, converted_.data() + convertedAt_, n * channels * sizeof(double));
            convertedAt_ += n * channels;
            done += UInt32(n);
        }
        client_->pack(out.data(), done, list);
        frames = done;
        return noErr;
    });
}

OSStatus ExtAudioFile::write(UInt32 frames, const AudioBufferList& list) {
    if (!sink_) return kExtAudioFileError_InvalidOperationOrder;
    const auto fitting = client_->framesFitting(list, frames);
    // Unlike read, a list too small for all the frames is an error, not a shorter transfer.
    if (!fitting || *fitting != frames) return kAudio_ParamError;
    return statusOf([&] {
        const UInt32 clientChannels = clientFormat_.mChannelsPerFrame, fileChannels = fileFormat_.mChannelsPerFrame;
        std::vector<double> in(std::size_t(frames) * clientChannels);
        client_->unpack(list, frames, in.data());
        mapped_.resize(std::size_t(frames) * fileChannels);
        AudioChannelMapping::map(in.data(), clientChannels, mapped_.data(), fileChannels, frames);
        converted_.clear();
        resampler_->process(mapped_.data(), frames, converted_);
        const auto made = AVAudioFrameCount(converted_.size() / fileChannels);
        sink_->write(converted_.data(), made);
        written_ += made;
        return noErr;
    });
}

OSStatus ExtAudioFile::dispose() {
    if (!sink_) return noErr;
    return statusOf([&] {
        // Moving the sink out makes a second dispose do nothing and later writes fail, and the
        // local pointer releases the sink even if flushing throws.
        auto sink = std::move(sink_);
        converted_.clear();
        resampler_->flush(converted_);
        const auto made = AVAudioFrameCount(converted_.size() / fileFormat_.mChannelsPerFrame);
        if (made > 0) sink->write(converted_.data(), made);
        written_ += made;
        sink->finish();
        return noErr;
    });
}

// --- The service's functions ---

OSStatus ExtAudioFileOpenURL(const URL& url, ExtAudioFileRef* outFile) {
    if (!outFile) return kAudio_ParamError;
    *outFile = nullptr;
    // The handle is cleared beforehand, so a failed open leaves null; release passes ownership to
    // the caller, who gives it back through ExtAudioFileDispose.
    return statusOf([&] {
        *outFile = ExtAudioFile::open(url.fileSystemPath()).release();
        return noErr;
    });
}

OSStatus ExtAudioFileCreateWithURL(const URL& url, AudioFileTypeID type, const AudioStreamBasicDescription* format,
                                   const void*, UInt32 flags, ExtAudioFileRef* outFile) {
    if (!outFile || !format) return kAudio_ParamError;
    *outFile = nullptr;
    return statusOf([&] {
        *outFile = ExtAudioFile::create(url.fileSystemPath(), type, *format, flags).release();
        return noErr;
    });
}

OSStatus ExtAudioFileGetProperty(ExtAudioFileRef file, ExtAudioFilePropertyID property, UInt32* ioSize, void* outData) {
    if (!file || !ioSize || !outData) return kAudio_ParamError;
    auto give = [&](const void* value, UInt32 size) {
        // A larger buffer is accepted and ioSize is lowered to the bytes used: 16 offered for the
        // 8-byte length comes back as 8. A smaller one gets nothing and ioSize stays.
        if (*ioSize < size) return kExtAudioFileError_InvalidPropertySize;
        std::memcpy(outData, value, size);
        *ioSize = size;
        return noErr;
    };
    switch (property) {
        case kExtAudioFileProperty_FileDataFormat: return give(&file->fileDataFormat(), sizeof(AudioStreamBasicDescription));
        case kExtAudioFileProperty_ClientDataFormat: return give(&file->clientDataFormat(), sizeof(AudioStreamBasicDescription));
        case kExtAudioFileProperty_FileLengthFrames: {
            const int64_t frames = file->lengthFrames();
            return give(&frames, sizeof frames);
        }
        default: return kExtAudioFileError_InvalidProperty;
    }
}

OSStatus ExtAudioFileSetProperty(ExtAudioFileRef file, ExtAudioFilePropertyID property, UInt32 size, const void* data) {
    if (!file || !data) return kAudio_ParamError;
    if (property != kExtAudioFileProperty_ClientDataFormat) return kExtAudioFileError_InvalidProperty;
    // Setting needs the exact size, unlike getting, where a larger one will do.
    if (size != sizeof(AudioStreamBasicDescription)) return kExtAudioFileError_InvalidPropertySize;
    AudioStreamBasicDescription format;
    std::memcpy(&format, data, sizeof format);
    return file->setClientDataFormat(format);
}

OSStatus ExtAudioFileRead(ExtAudioFileRef file, UInt32* ioFrames, AudioBufferList* ioData) {
    if (!file || !ioFrames || !ioData) return kAudio_ParamError;
    return file->read(*ioFrames, *ioData);
}

OSStatus ExtAudioFileWrite(ExtAudioFileRef file, UInt32 frames, const AudioBufferList* data) {
    if (!file || !data) return kAudio_ParamError;
    return file->write(frames, *data);
}

OSStatus ExtAudioFileDispose(ExtAudioFileRef file) {
    if (!file) return kAudio_ParamError;
    // The object is deleted whatever dispose returns, so the ref is dead even when an error status
    // comes back.
    const OSStatus status = file->dispose();
    delete file;
    return status;
}
