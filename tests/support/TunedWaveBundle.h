#pragma once

// A stand-in assets bundle for instrument tests: a temporary folder with the assets identifier and tone files
// in "Sounds/tuned waves", registered so that the instrument finds it by identifier. Each tone is a sine that
// starts at full level on its first sample, so its onset and pitch are exact.

#include "AVAudioFile.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioSettings.h"
#include "Bundle.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TunedWaveBundle {
public:
    static constexpr double kRate = 44100;

    struct Tone {
        std::string fileName;  // with its extension
        double frequency;
        double seconds = 1.0;
    };

    explicit TunedWaveBundle(const std::vector<Tone>& tones) {
        static std::atomic<int> serial{0};
        root_ = std::filesystem::temp_directory_path() /
                ("tuned-wave-bundle-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(root_ / "Sounds" / "tuned waves");
        std::ofstream(root_ / "Info.json") << R"({"CFBundleIdentifier": "org.subhowl.Subhowl-Assets"})";
        for (const auto& tone : tones) write(folder() / tone.fileName, tone.frequency, tone.seconds);
        Bundle::unregisterAll();
        Bundle::registerBundle(Bundle::atPath(root_));
    }
    ~TunedWaveBundle() {
        Bundle::unregisterAll();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TunedWaveBundle(const TunedWaveBundle&) = delete;
    TunedWaveBundle& operator=(const TunedWaveBundle&) = delete;

    std::filesystem::path folder() const { return root_ / "Sounds" / "tuned waves"; }

    // A mono 32-bit float WAV of a cosine at half scale.
    static void write(const std::filesystem::path& path, double frequency, double seconds) {
        std::vector<float> samples(std::size_t(kRate * seconds));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 * std::cos(2 * M_PI * frequency * double(i) / kRate));
        writeSamples(path, samples);
    }

    // A mono 32-bit float WAV holding exactly these samples (damaged ones included).
    static void writeSamples(const std::filesystem::path& path, const std::vector<float>& samples) {
        nlohmann::json settings{{AVFormatIDKey, kAudioFormatLinearPCM}, {AVSampleRateKey, kRate},
                                {AVNumberOfChannelsKey, 1}, {AVLinearPCMBitDepthKey, 32},
                                {AVLinearPCMIsFloatKey, true}};
        AVAudioFile file(path, settings);
        const auto frames = AVAudioFrameCount(samples.size());
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), frames);
        buffer->setFrameLength(frames);
        std::copy(samples.begin(), samples.end(), buffer->floatChannelData()[0]);
        file.write(*buffer);
    }

private:
    std::filesystem::path root_;
};
