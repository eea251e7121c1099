#include "SXAudioFile.h"

#include "AudioChannelMapping.h"
#include "SXLog.h"
#include "SXSettings.h"
#include "SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

NSError formatMismatch() {
    const std::string text = "Couldn't match source file format with appended file format";
    return NSError("SXAudioFile ASync Process Unknown Error", 0,
                   {{NSLocalizedDescriptionKey, text}, {NSLocalizedFailureReasonErrorKey, text}});
}

// The settings of an empty result: float CAF data at the source's rate and channel count.
nlohmann::json settingsFor(double sampleRate, std::size_t channels) {
    nlohmann::json settings = SXSettings::audioFormat().settings();
    settings[AVSampleRateKey] = sampleRate;
    settings[AVNumberOfChannelsKey] = std::max<std::size_t>(channels, 1);
    return settings;
}

// Channel arrays at one rate and channel count, converted to another.
SXAudioFile::ChannelData converted(const SXAudioFile::ChannelData& data, double fromRate, std::size_t toChannels,
                                   double toRate) {
    const std::size_t frames = data.empty() ? 0 : data[0].size();
    SXAudioFile::ChannelData mapped = data;
    if (data.size() != toChannels) {
        std::vector<double> in(frames * data.size()), out(frames * toChannels);
        for (std::size_t f = 0; f < frames; ++f)
            for (std::size_t c = 0; c < data.size(); ++c) in[f * data.size() + c] = data[c][f];
        AudioChannelMapping::map(in.data(), data.size(), out.data(), toChannels, frames);
        mapped.assign(toChannels, std::vector<float>(frames));
        for (std::size_t f = 0; f < frames; ++f)
            for (std::size_t c = 0; c < toChannels; ++c) mapped[c][f] = float(out[f * toChannels + c]);
    }
    return SampleRateConverter::convert(mapped, fromRate, toRate);
}

}  // namespace

SXAudioFile::ChannelData SXAudioFile::floatView() {
    if (const auto& data = floatChannelData()) return *data;
    // Read again as floats: a view in another sample type must not turn into silence.
    try {
        SXAudioFile floats(url());
        if (const auto& data = floats.floatChannelData()) return *data;
    } catch (const NSError&) {
    }
    return ChannelData(1);
}

std::shared_ptr<SXAudioFile> SXAudioFile::reopened(std::shared_ptr<SXAudioFile> written) {
    const auto path = written->url();
    written->close();
    written.reset();
    return makeForReading(path);
}

std::shared_ptr<SXAudioFile> SXAudioFile::normalized(BaseDirectory baseDir, const std::string& name, float newMaxLevel) {
    float level = maxLevel();
    if (samplesCount() <= 0) {
        SXLog("WARNING SXAudioFile: cannot normalize an empty file");
        return reopened(writeIn(baseDir, name, settingsFor(sampleRate(), channelCount())));
    }
    const bool floats = floatChannelData().has_value();
    ChannelData data = floatView();
    if (!floats) {
        // The level of the samples themselves, not of a view without floats.
        float peak = 0;
        for (const auto& channel : data)
            for (float v : channel) peak = std::max(peak, std::fabs(v));
        level = peak > 0 ? 20.0f * std::log10(peak) : noLevel;
    }
    float gain = 1;
    if (level == noLevel) {
        SXLog("WARNING SXAudioFile: cannot normalize a silent file");  // copied at gain 1
    } else {
        gain = float(std::pow(10.0, double(newMaxLevel) / 20.0) / std::pow(10.0, double(level) / 20.0));
    }
    for (auto& channel : data)
        for (float& v : channel) v *= gain;
    return reopened(writeFloats(data, sampleRate(), baseDir, name));
}

std::shared_ptr<SXAudioFile> SXAudioFile::reversed(BaseDirectory baseDir, const std::string& name) {
    if (samplesCount() <= 0) return reopened(writeIn(baseDir, name, settingsFor(sampleRate(), channelCount())));
    ChannelData data = floatView();
    for (auto& channel : data) std::reverse(channel.begin(), channel.end());
    return reopened(writeFloats(data, sampleRate(), baseDir, name));
}

std::shared_ptr<SXAudioFile> SXAudioFile::appendedBy(const std::shared_ptr<SXAudioFile>& file, BaseDirectory baseDir,
                                                     const std::string& name) {
    pcmBuffer();
    file->pcmBuffer();
    ChannelData first, second;
    if (!(fileFormat() == file->fileFormat())) {
        SXLog("WARNING SXAudioFile.append: appended file should be of same format as source file");
        SXLog("WARNING SXAudioFile.append: trying to fix by converting files...");
        // The result takes this file's rate and channel count: only the appended file is converted.
        first = floatView();
        if (!floatChannelData()) SXLog("SXAudioFile.append: source file has been successfully converted");
        try {
            second = converted(file->floatView(), file->sampleRate(), first.size(), sampleRate());
        } catch (const NSError&) {
            SXLog("ERROR SXAudioFile.append: cannot set append file format match source file format");
            throw;
        }
        SXLog("SXAudioFile.append: appended file has been successfully converted");
    } else {
        first = floatView();
        second = file->floatView();
    }
    if (first.size() != second.size()) {
        SXLog("ERROR SXAudioFile.append: Couldn't match source file format with appended file format");
        throw formatMismatch();
    }

    auto output = writeIn(baseDir, name, settingsFor(sampleRate(), first.size()));
    const auto format = AVAudioFormat::standardFormat(sampleRate(), AVAudioChannelCount(first.size()));
    try {
        for (const auto* part : {&first, &second}) {
            const std::size_t frames = part->front().size();
            if (frames == 0) continue;
            auto buffer = format ? AVAudioPCMBuffer::make(*format, AVAudioFrameCount(frames)) : nullptr;
            if (!buffer) throw cannotCreateFile();
            for (std::size_t c = 0; c < part->size(); ++c) std::copy_n((*part)[c].begin(), frames, buffer->floatChannelData()[c]);
            buffer->setFrameLength(AVAudioFrameCount(frames));
            output->write(*buffer);
        }
    } catch (const NSError& error) {
        SXLog("ERROR SXAudioFile: cannot writeFromBuffer Error: " + error.description());
        const auto path = output->url();
        output.reset();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
    return reopened(output);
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
    ChannelData data = floatView();
    // Never past the samples there are (a view read short holds fewer than the header counts).
    to = std::min<int64_t>(to, int64_t(data.front().size()));
    if (to - from <= 0) throw refuse();
    for (auto& channel : data) channel = std::vector<float>(channel.begin() + from, channel.begin() + to);
    return reopened(writeFloats(data, sampleRate(), baseDir, name));
}
