/*
 * Converts to uncompressed wav, aif or caf synchronously with ExtAudioFile. The input is opened
 * first, because its format fills in options left unset and shows whether there is anything to
 * convert. Both files are then given the same client format, so the conversion happens while
 * reading and one buffer carries the data straight from read to write. The result is written to a
 * temporary path and takes the output's place only after both files have closed without error.
 */
#include "SXConverter.h"

#include "ExtAudioFile.h"
#include "FileReplacement.h"
#include "LinearPCMLayout.h"
#include "SXLog.h"

#include <cmath>
#include <vector>

namespace {

constexpr UInt32 kCopyBufferBytes = 32768;

}  // namespace

void SXConverter::convertToPCM(CompletionHandler completionHandler) {
    auto report = once(std::move(completionHandler));
    if (auto error = missingFiles()) return report(error);
    if (isCompressed(*outputURL())) return report(createError("Output file must be PCM."));
    const std::string format = outputFormat();
    SXLog("convertToPCM() to " + outputURL()->description());
    AudioFileTypeID fileType;
    if (format == "aif") fileType = kAudioFileAIFFType;
    else if (format == "wav") fileType = kAudioFileWAVEType;
    else if (format == "caf") fileType = kAudioFileCAFType;
    else return report(createError("Output file must be caf, wav or aif."));

    ExtAudioFileRef input = nullptr, output = nullptr;
    // Each file opened is closed on every way out; the first failure is the one reported.
    auto fail = [&](const char* message) {
        if (output) ExtAudioFileDispose(output);
        if (input) ExtAudioFileDispose(input);
        report(createError(message));
    };
    if (ExtAudioFileOpenURL(*inputURL(), &input) != noErr || !input) return fail("Unable to open the input file.");
    AudioStreamBasicDescription inputFormat;
    UInt32 size = sizeof inputFormat;
    if (ExtAudioFileGetProperty(input, kExtAudioFileProperty_FileDataFormat, &size, &inputFormat) != noErr)
        return fail("Unable to get the input file data format.");

    const auto opts = options();
    const double rate = opts && opts->sampleRate ? *opts->sampleRate : inputFormat.mSampleRate;
    const UInt32 channels = opts && opts->channels ? *opts->channels : inputFormat.mChannelsPerFrame;
    UInt32 bits = opts && opts->bitDepth ? *opts->bitDepth : inputFormat.mBitsPerChannel;
    // A request that would change nothing ends with an error, and no output is written.
    if (lowercasedExtension(*inputURL()) == format && rate == inputFormat.mSampleRate &&
        channels == inputFormat.mChannelsPerFrame && bits == inputFormat.mBitsPerChannel)
        return fail("No conversion is needed, formats are the same.");
    if (bits == 0) bits = 16;  // compressed input without a bit depth asked for
    // Options no stream description can hold are refused before anything is made of them.
    const uint64_t frameBytes = uint64_t(bits) * channels / 8;
    if (!(std::isfinite(rate) && rate > 0) || channels == 0 || frameBytes == 0 || frameBytes > kCopyBufferBytes)
        return fail("The options are malformed.");

    // Linear PCM has one frame in every packet: its bytes per packet are its bytes per frame.
    UInt32 flags = fileType == kAudioFileAIFFType ? UInt32(kAudioFormatFlagIsBigEndian) : 0u;
    auto outputFormat = LinearPCMLayout::packed(rate, channels, bits, false, flags);
    if (fileType == kAudioFileWAVEType && bits == 8) outputFormat.mFormatFlags = kAudioFormatFlagIsPacked;  // unsigned
    outputFormat.mBytesPerFrame = outputFormat.mBytesPerPacket = UInt32(frameBytes);

    // The old output stays whole until the new one is complete.
    FileReplacement replacement(outputURL()->fileSystemPath());
    const URL temporary = URL::fileURLWithPath(replacement.temporaryPath());
    if (ExtAudioFileCreateWithURL(temporary, fileType, &outputFormat, nullptr, kAudioFileFlags_EraseFile, &output) != noErr)
        return fail("Unable to create output file.");
    if (!output) return fail("Unable to create output file (2).");
    // The input's client format makes ExtAudioFileRead deliver samples already converted to the
    // output's rate, channels and depth.
    if (ExtAudioFileSetProperty(input, kExtAudioFileProperty_ClientDataFormat, sizeof outputFormat, &outputFormat) != noErr)
        return fail("Unable to set data format on output file.");
    if (ExtAudioFileSetProperty(output, kExtAudioFileProperty_ClientDataFormat, sizeof outputFormat, &outputFormat) != noErr)
        return fail("Unable to set the output file data format.");

    std::vector<unsigned char> buffer(kCopyBufferBytes);
    const UInt32 framesPerRead = kCopyBufferBytes / outputFormat.mBytesPerFrame;
    for (;;) {
        // Set up anew for each pass, since the read overwrites the buffer's byte size and the
        // frame count with what it delivered.
        FixedAudioBufferList<1> list;
        list.list()->mBuffers[0] = {channels, kCopyBufferBytes, buffer.data()};
        UInt32 frames = framesPerRead;
        if (ExtAudioFileRead(input, &frames, list.list()) != noErr) return fail("Unable to read input file.");
        // No frames without an error means the end of the input.
        if (frames == 0) break;
        if (ExtAudioFileWrite(output, frames, list.list()) != noErr) return fail("Unable to write output file.");
    }
    // Closing writes out what is still pending, so its status counts as part of the conversion.
    // The handle is cleared before fail can run.
    const OSStatus closedOutput = ExtAudioFileDispose(output);
    output = nullptr;
    if (closedOutput != noErr) return fail("Unable to dispose the output file object.");
    const OSStatus closedInput = ExtAudioFileDispose(input);
    input = nullptr;
    if (closedInput != noErr) return fail("Unable to dispose the input file object.");
    try {
        replacement.commit();
    } catch (const NSError& error) {
        return report(error);
    }
    report(std::nullopt);
}
