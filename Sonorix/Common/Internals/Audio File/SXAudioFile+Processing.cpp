#include "SXAudioFile.h"

#include "AudioChannelMapping.h"
#include "SXLog.h"
#include "SampleRateConverter.h"
#include "SXAudioFileBlocks.h"
#include "SXProcessedFileWriter.h"
#include "UUID.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

NSError processingFormatMismatch() {
    const std::string text = "Couldn't match source file format with appended file format";
    return NSError("SXAudioFile ASync Process Unknown Error", 0,
                   {{NSLocalizedDescriptionKey, text}, {NSLocalizedFailureReasonErrorKey, text}});
}

// Writes frames [from, to) of the source in order, each block changed by `change` first.
void copyProcessedBlocks(SXAudioFileBlocks& source, int64_t from, int64_t to, SXProcessedFileWriter& output,
                         const std::function<void(SXAudioFile::ChannelData&)>& change) {
    SXAudioFile::ChannelData block;
    for (int64_t at = from; at < to; at += SXAudioFileBlocks::kBlockFrames) {
        const auto count = AVAudioFrameCount(std::min<int64_t>(SXAudioFileBlocks::kBlockFrames, to - at));
        source.read(at, count, block);
        if (change) change(block);
        output.write(block, count);
    }
}

// The source decoded once, in order, into a PCM file of its own in the temporary folder, to be read in any order at
// no cost. The file is unlinked as soon as it is open: it goes when its reader does, whatever happens meanwhile.
std::unique_ptr<SXAudioFileBlocks> decodedInOrder(SXAudioFileBlocks& source) {
    SXProcessedFileWriter copy(SXAudioFile::BaseDirectory::temp, UUID().uuidString(), source.sampleRate(),
                               source.channelCount());
    copyProcessedBlocks(source, 0, source.frames(), copy, nullptr);
    const auto path = copy.finish();
    std::error_code ignored;
    std::unique_ptr<SXAudioFileBlocks> decoded;
    try {
        decoded = std::make_unique<SXAudioFileBlocks>(path);
    } catch (...) {
        std::filesystem::remove(path, ignored);
        throw;
    }
    std::filesystem::remove(path, ignored);
    return decoded;
}

// Writes the source converted to another rate and channel count, a block at a time through one converter.
void copyConvertedBlocks(SXAudioFileBlocks& source, SampleRateConverter& converter, SXProcessedFileWriter& output) {
    const std::size_t in = source.channelCount(), out = converter.channels();
    SXAudioFile::ChannelData block, made(out);
    std::vector<double> interleaved, mapped, converted;
    auto writeConverted = [&] {
        const std::size_t frames = converted.size() / out;
        for (std::size_t c = 0; c < out; ++c) {
            made[c].resize(frames);
            for (std::size_t f = 0; f < frames; ++f) made[c][f] = float(converted[f * out + c]);
        }
        output.write(made, frames);
        converted.clear();
    };
    for (int64_t at = 0; at < source.frames(); at += SXAudioFileBlocks::kBlockFrames) {
        const auto count = AVAudioFrameCount(std::min<int64_t>(SXAudioFileBlocks::kBlockFrames, source.frames() - at));
        source.read(at, count, block);
        interleaved.resize(std::size_t(count) * in);
        for (std::size_t f = 0; f < count; ++f)
            for (std::size_t c = 0; c < in; ++c) interleaved[f * in + c] = block[c][f];
        mapped.resize(std::size_t(count) * out);
        AudioChannelMapping::map(interleaved.data(), in, mapped.data(), out, count);
        converter.process(mapped.data(), count, converted);
        writeConverted();
    }
    converter.flush(converted);
    writeConverted();
}

}  // namespace

std::unique_ptr<SXAudioFileBlocks> SXAudioFile::sampleBlocks() {
    if (pcmBuffer_ || floatChannelDataComputed_)
        if (const auto& data = floatChannelData()) return std::make_unique<SXAudioFileBlocks>(*data, sampleRate());
    return std::make_unique<SXAudioFileBlocks>(url());
}

std::shared_ptr<SXAudioFile> SXAudioFile::normalized(BaseDirectory baseDir, const std::string& name, float newMaxLevel) {
    if (samplesCount() <= 0) {
        SXLog("WARNING SXAudioFile: cannot normalize an empty file");
        return makeForReading(SXProcessedFileWriter(baseDir, name, sampleRate(), channelCount()).finish());
    }
    auto source = sampleBlocks();
    // The level of the samples themselves: the view's when they are in memory, else read for it.
    float level = noLevel;
    if (source->inMemory())
        level = maxLevel();
    else if (const float peak = source->peak(); peak > 0)
        level = 20.0f * std::log10(peak);
    float gain = 1;
    if (level == noLevel) {
        SXLog("WARNING SXAudioFile: cannot normalize a silent file");  // copied at gain 1
    } else {
        gain = float(std::pow(10.0, double(newMaxLevel) / 20.0) / std::pow(10.0, double(level) / 20.0));
    }
    SXProcessedFileWriter output(baseDir, name, source->sampleRate(), source->channelCount());
    copyProcessedBlocks(*source, 0, source->frames(), output, [gain](ChannelData& block) {
        for (auto& channel : block)
            for (float& v : channel) v *= gain;
    });
    return makeForReading(output.finish());
}

std::shared_ptr<SXAudioFile> SXAudioFile::reversed(BaseDirectory baseDir, const std::string& name) {
    if (samplesCount() <= 0)
        return makeForReading(SXProcessedFileWriter(baseDir, name, sampleRate(), channelCount()).finish());
    auto source = sampleBlocks();
    // Compressed data decodes forwards only: read backwards a block at a time, it would be decoded again for every
    // block, a cost that grows with the square of its length. Decoded once into PCM, it reads backwards at no cost.
    if (source->isCompressed()) source = decodedInOrder(*source);
    SXProcessedFileWriter output(baseDir, name, source->sampleRate(), source->channelCount());
    // Blocks from the end backwards, each turned around.
    ChannelData block;
    for (int64_t end = source->frames(); end > 0;) {
        const auto count = AVAudioFrameCount(std::min<int64_t>(SXAudioFileBlocks::kBlockFrames, end));
        end -= count;
        source->read(end, count, block);
        for (auto& channel : block) std::reverse(channel.begin(), channel.end());
        output.write(block, count);
    }
    return makeForReading(output.finish());
}

std::shared_ptr<SXAudioFile> SXAudioFile::appendedBy(const std::shared_ptr<SXAudioFile>& file, BaseDirectory baseDir,
                                                     const std::string& name) {
    auto first = sampleBlocks();
    auto second = file->sampleBlocks();
    std::unique_ptr<SampleRateConverter> converter;
    if (!(fileFormat() == file->fileFormat())) {
        SXLog("WARNING SXAudioFile.append: appended file should be of same format as source file");
        SXLog("WARNING SXAudioFile.append: trying to fix by converting files...");
        // The result takes this file's rate and channel count: only the appended file is converted, and only its
        // conversion is reported.
        try {
            converter = std::make_unique<SampleRateConverter>(second->sampleRate(), first->sampleRate(),
                                                              first->channelCount());
        } catch (const NSError&) {
            SXLog("ERROR SXAudioFile.append: cannot set append file format match source file format");
            throw;
        }
        SXLog("SXAudioFile.append: appended file has been successfully converted");
    }
    const uint32_t secondChannels = converter ? uint32_t(converter->channels()) : second->channelCount();
    if (first->channelCount() != secondChannels) {
        SXLog("ERROR SXAudioFile.append: Couldn't match source file format with appended file format");
        throw processingFormatMismatch();
    }

    SXProcessedFileWriter output(baseDir, name, first->sampleRate(), first->channelCount());
    copyProcessedBlocks(*first, 0, first->frames(), output, nullptr);
    if (converter)
        copyConvertedBlocks(*second, *converter, output);
    else
        copyProcessedBlocks(*second, 0, second->frames(), output, nullptr);
    return makeForReading(output.finish());
}

std::shared_ptr<SXAudioFile> SXAudioFile::extracted(int64_t fromSample, int64_t toSample, BaseDirectory baseDir,
                                                    const std::string& name) {
    auto refuse = [] {
        SXLog("ERROR SXAudioFile: cannot extract, from must be less than to");
        return cannotCreateFile();
    };
    // The most negative frame index has no positive counterpart.
    if (fromSample == std::numeric_limits<int64_t>::min()) throw refuse();
    const int64_t from = fromSample < 0 ? -fromSample : fromSample;
    int64_t to = toSample == 0 ? samplesCount() : std::min(toSample, samplesCount());
    if (to - from <= 0) throw refuse();
    auto source = sampleBlocks();
    // Never past the samples there are (a view read short holds fewer than the header counts).
    to = std::min(to, source->frames());
    if (to - from <= 0) throw refuse();
    SXProcessedFileWriter output(baseDir, name, source->sampleRate(), source->channelCount());
    copyProcessedBlocks(*source, from, to, output, nullptr);
    return makeForReading(output.finish());
}
