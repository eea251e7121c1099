/*
 * Converts an input by pulling sample buffers from an asset reader and pushing them into an asset
 * writer. convertAsset checks the request, works out the encoding settings, and connects the
 * reader's output and the writer's input before either is started; it then hands an AssetCopy to a
 * queue and returns. From there copyWhileReady runs when the writer can take more data, and it
 * settles the result once the reader stops. The writer works on a temporary path, and the real
 * output is put in place only by the final commit.
 */
#include "SXConverter.h"

#include "AVAssetWriter.h"
#include "AVAudioFile.h"
#include "DispatchQueue.h"
#include "FileReplacement.h"
#include "SXLog.h"
#include "SXSettings.h"

#include <algorithm>

namespace {

// What the copy on the queue holds until it ends.
struct AssetCopy {
    std::shared_ptr<AVAssetReader> reader;
    std::shared_ptr<AVAssetReaderTrackOutput> output;
    std::shared_ptr<AVAssetWriter> writer;
    std::shared_ptr<AVAssetWriterInput> input;
    std::unique_ptr<FileReplacement> replacement;
    SXConverter::CompletionHandler report;
};

std::string describe(const std::optional<NSError>& error) { return error ? error->localizedDescription() : ""; }

// Moves buffers from the reader to the writer while the writer takes them, then settles the outcome.
void copyWhileReady(const std::shared_ptr<AssetCopy>& copy) {
    while (copy->input->isReadyForMoreMediaData()) {
        // A missing buffer and a reader that is no longer reading both lead to the end handling
        // below, where the reader's status tells completion from failure.
        if (copy->reader->status() == AVAssetReaderStatus::reading) {
            if (auto buffer = copy->output->copyNextSampleBuffer()) {
                copy->input->append(buffer);
                continue;
            }
        }
        // Ends the writer's requests for data, so this function is not called again for the same
        // input.
        copy->input->markAsFinished();
        switch (copy->reader->status()) {
            case AVAssetReaderStatus::completed:
                // Finishing is asynchronous: the captured copy keeps the writer and the
                // replacement alive until it ends, and commit waits for it because the file is not
                // whole before then.
                copy->writer->finishWriting([copy] {
                    if (copy->writer->status() == AVAssetWriterStatus::failed) return copy->report(copy->writer->error());
                    try {
                        copy->replacement->commit();
                    } catch (const NSError& error) {
                        return copy->report(error);
                    }
                    copy->report(std::nullopt);
                });
                break;
            case AVAssetReaderStatus::cancelled:
                // Stopped before the end: the output is incomplete, which is no success.
                SXLog("Conversion cancelled");
                copy->writer->cancelWriting();
                copy->report(SXConverter::createError("Conversion cancelled"));
                break;
            case AVAssetReaderStatus::failed: {
                const auto error = copy->reader->error();
                SXLog("Conversion failed with error" + (error ? error->localizedDescription() : std::string("Unknown")));
                copy->writer->cancelWriting();
                copy->report(error.value_or(SXConverter::createError("Conversion failed")));
                break;
            }
            default: break;
        }
        return;
    }
    // The writer stopped taking buffers on its own: it failed.
    if (copy->writer->status() == AVAssetWriterStatus::failed) {
        copy->reader->cancelReading();
        copy->report(copy->writer->error());
    }
}

}  // namespace

void SXConverter::convertAsset(CompletionHandler completionHandler) {
    auto report = once(std::move(completionHandler));
    // Both URLs are dereferenced below, also inside outputFormat(), so this check has to come
    // first.
    if (auto error = missingFiles()) return report(error);
    const std::string format = outputFormat();
    SXLog("Converting Asset to " + format);
    const auto& formats = outputFormats();
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
        return report(createError("The output file format isn't able to be produced by this class."));

    auto asset = AVURLAsset::make(*inputURL());
    try {
        setReader(AVAssetReader::make(asset));
    } catch (const NSError& error) {
        return report(error);
    }
    // Read back through the virtual accessor, which a subclass may override, hence the null check.
    auto reader = this->reader();
    if (!reader) return report(createError("Unable to setup the AVAssetReader."));
    std::unique_ptr<AVAudioFile> inputFile;
    try {
        // Opened only for its format, which supplies defaults for options left unset; it is
        // released before the copy starts.
        inputFile = std::make_unique<AVAudioFile>(inputURL()->fileSystemPath());
    } catch (const NSError& error) {
        return report(error);
    }
    if (!options()) setOptions(Options());
    const auto opts = options();
    if (!opts) return report(createError("The options are malformed."));

    std::error_code exists;
    if (std::filesystem::exists(outputURL()->fileSystemPath(), exists)) {
        if (!opts->eraseFile)
            return report(createError("The output file exists already. You need to choose a unique URL or delete the file."));
        // Replaced when the new file is complete; kept if the conversion fails.
        SXLog("Warning: removing existing file at " + outputURL()->path());
    }
    AVFileType fileType;
    if (format == "m4a") fileType = AVFileTypeAppleM4A;
    else if (format == "aif") fileType = AVFileTypeAIFF;
    else if (format == "caf") fileType = AVFileTypeCoreAudioFormat;
    else fileType = AVFileTypeWAVE;

    auto copy = std::make_shared<AssetCopy>();
    copy->reader = reader;
    copy->replacement = std::make_unique<FileReplacement>(outputURL()->fileSystemPath());
    try {
        copy->writer = AVAssetWriter::make(URL::fileURLWithPath(copy->replacement->temporaryPath()), fileType);
    } catch (const NSError& error) {
        return report(error);
    }

    const auto& fileFormat = inputFile->fileFormat();
    const double rate = opts->sampleRate.value_or(fileFormat.sampleRate());
    const uint32_t channels = opts->channels.value_or(fileFormat.channelCount());
    nlohmann::json settings;
    if (format == "m4a") {
        // AAC output is capped at 48000 Hz: a 96000 Hz input is written at 48000, while a 44100 Hz
        // one stays at 44100.
        settings = {{AVFormatIDKey, kAudioFormatMPEG4AAC},
                    {AVSampleRateKey, std::min(rate, 48000.0)},
                    {AVNumberOfChannelsKey, channels},
                    {AVEncoderBitRateKey, opts->bitRate()},
                    {AVEncoderBitRateStrategyKey, AVAudioBitRateStrategy_Constant}};
    } else {
        const uint32_t inputBits = inputFile->fileDataFormat().mBitsPerChannel;
        // An input that reports 0 bits per channel, as compressed ones do, gets 16. Float samples
        // are written only when no depth was asked for and the input has 32 bits; asking for 32
        // gives integers.
        const uint32_t bits = opts->bitDepth.value_or(inputBits ? inputBits : 16);
        settings = {{AVFormatIDKey, kAudioFormatLinearPCM},
                    {AVSampleRateKey, rate},
                    {AVNumberOfChannelsKey, channels},
                    {AVLinearPCMBitDepthKey, bits},
                    {AVLinearPCMIsFloatKey, !opts->bitDepth && inputBits == 32},
                    {AVLinearPCMIsBigEndianKey, fileType != AVFileTypeWAVE},
                    {AVLinearPCMIsNonInterleaved, !opts->isInterleaved.value_or(fileFormat.isInterleaved())}};
    }
    inputFile.reset();
    copy->input = AVAssetWriterInput::make(AVMediaTypeAudio, settings);
    // AVAssetWriter raises an exception for an input it cannot take, so it is asked first; the
    // same goes for the reader's output below.
    if (!copy->writer->canAddInput(copy->input)) return report(createError("The options are malformed."));
    copy->writer->addInput(copy->input);
    const auto tracks = asset->tracks(AVMediaTypeAudio);
    if (tracks.empty()) return report(createError("No audio was found in the input file."));
    copy->output = AVAssetReaderTrackOutput::make(tracks.front());
    if (!reader->canAddOutput(copy->output)) return report(createError("Unable to add reader output."));
    reader->addOutput(copy->output);

    if (!copy->writer->startWriting()) {
        SXLog("Failed to start writing. " + describe(copy->writer->error()));
        return report(copy->writer->error());
    }
    // The session must be open before the first append, and can be opened only after startWriting.
    copy->writer->startSession(kCMTimeZero);
    if (!reader->startReading()) {
        SXLog("Failed to start reading. " + describe(reader->error()));
        // The writer has already started at this point, so it has to be cancelled as well.
        copy->writer->cancelWriting();
        return report(reader->error());
    }
    copy->report = report;
    auto queue = DispatchQueue::make(SXSettings::frameworkIdentifier() + ".SXConverter.convertAsset");
    // The block owns the copy, which keeps the reader, the writer and the replacement alive after
    // this method returns.
    copy->input->requestMediaDataWhenReady(queue, [copy] { copyWhileReady(copy); });
}
