// The generated tuned waveforms, checked by analysis the way the voice graph uses them: it parses the note
// from "NOTE <n>" in the name and loops from a third of the file (loop start = round(frames × 0.333)) to four
// periods of round(rate / frequency) samples and one sample further; the sampler then goes on from the sample
// after the loop start.
#include "BuildTreePaths.h"
#include "BuiltAssetFolders.h"

#include <gtest/gtest.h>
#include <kiss_fftr.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {


struct Wave {
    std::string name;
    int note = 0;
    int sampleRate = 0;
    std::vector<double> samples;
};

std::vector<fs::path> wavePaths() {
    std::vector<fs::path> paths;
    if (!fs::is_directory(wavesFolder)) return paths;
    for (const auto& entry : fs::directory_iterator(wavesFolder))
        if (entry.path().extension() == ".wav") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return paths;
}

Wave load(const fs::path& path) {
    Wave wave;
    wave.name = path.stem().string();
    std::smatch match;
    std::regex notePattern("NOTE ([0-9]+)$");
    if (std::regex_search(wave.name, match, notePattern)) wave.note = std::stoi(match[1]);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return wave;
    wave.sampleRate = info.samplerate;
    std::vector<double> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(file, interleaved.data(), info.frames);
    sf_close(file);
    for (sf_count_t f = 0; f < info.frames; ++f) wave.samples.push_back(interleaved[f * info.channels]);
    return wave;
}

double noteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

long loopStart(const Wave& w) { return std::lround(double(w.samples.size()) * 0.333); }
long period(const Wave& w) { return std::lround(w.sampleRate / noteFrequency(w.note)); }
long loopLength(const Wave& w) { return 4 * period(w) + 1; }

// The strongest frequency within a semitone of `expected`, by a Hann-windowed FFT with parabolic
// interpolation between bins; also its magnitude relative to the whole spectrum's largest peak.
std::pair<double, double> peakNear(const std::vector<double>& x, int rate, double expected) {
    int n = static_cast<int>(x.size()) & ~1;
    std::vector<float> in(n);
    for (int i = 0; i < n; ++i) in[i] = float(x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1))));
    std::vector<kiss_fft_cpx> out(n / 2 + 1);
    kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    kiss_fftr(cfg, in.data(), out.data());
    kiss_fftr_free(cfg);
    std::vector<double> mag(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) mag[i] = std::hypot(out[i].r, out[i].i);
    double binHz = double(rate) / n;
    int lo = int(expected * std::pow(2.0, -1 / 12.0) / binHz), hi = int(expected * std::pow(2.0, 1 / 12.0) / binHz) + 1;
    int best = lo;
    for (int i = lo; i <= hi; ++i)
        if (mag[i] > mag[best]) best = i;
    double a = mag[best - 1], b = mag[best], c = mag[best + 1];
    double offset = 0.5 * (a - c) / (a - 2 * b + c);
    double overall = *std::max_element(mag.begin() + 1, mag.end());
    return {(best + offset) * binHz, b / overall};
}

}  // namespace

TEST(TunedWaves, FolderHoldsAboutTenWavesInWaveformOrder) {
    auto paths = wavePaths();
    ASSERT_GE(paths.size(), 8u) << wavesFolder;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string name = paths[i].filename().string();
        char number[4];
        std::snprintf(number, sizeof number, "%02d", int(i + 1));
        EXPECT_EQ(name.substr(0, 3), std::string(number) + " ") << name;  // code-point order is waveform order
        EXPECT_TRUE(std::regex_search(name, std::regex("NOTE [0-9]+\\.wav$"))) << name;
    }
}

TEST(TunedWaves, BundleNamesItsIdentifier) {
    std::ifstream in(wavesFolder / ".." / ".." / "Info.json");
    auto info = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info.value("CFBundleIdentifier", ""), "org.subhowl.Subhowl-Assets");
}

TEST(TunedWaves, EachWaveIsInTuneLevelledCentredAndLoopable) {
    for (const auto& path : wavePaths()) {
        Wave w = load(path);
        SCOPED_TRACE(w.name);
        ASSERT_GT(w.note, 0);
        ASSERT_EQ(w.sampleRate, 44100);
        double seconds = double(w.samples.size()) / w.sampleRate;
        EXPECT_GE(seconds, 2.0);
        EXPECT_LE(seconds, 6.0);

        long start = loopStart(w), p = period(w);
        ASSERT_LT(start + 4 * p + 1, long(w.samples.size()));
        std::vector<double> tail(w.samples.begin() + start, w.samples.end());

        // Pitch: within 3 cents of the named note over the looped region, and the fundamental is present.
        auto [frequency, relative] = peakNear(tail, w.sampleRate, noteFrequency(w.note));
        double cents = 1200 * std::log2(frequency / noteFrequency(w.note));
        EXPECT_LT(std::abs(cents), 3.0) << frequency << " Hz";
        EXPECT_GT(relative, 0.05);

        // Level: a usable RMS over the loop, no clipping anywhere, silence at the very start.
        double energy = std::inner_product(tail.begin(), tail.end(), tail.begin(), 0.0);
        double rmsDb = 10 * std::log10(energy / tail.size());
        EXPECT_GT(rmsDb, -24.0);
        EXPECT_LT(rmsDb, -6.0);
        double peak = 0;
        for (double v : w.samples) peak = std::max(peak, std::abs(v));
        EXPECT_LT(peak, 0.99);
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(std::abs(w.samples.front()), 1e-4);

        // No DC offset, over the whole file and over whole periods of the loop.
        double mean = std::accumulate(w.samples.begin(), w.samples.end(), 0.0) / w.samples.size();
        EXPECT_LT(std::abs(mean), 2e-3);
        double loopMean = std::accumulate(w.samples.begin() + start, w.samples.begin() + start + loopLength(w), 0.0) /
                          double(loopLength(w));
        EXPECT_LT(std::abs(loopMean), 1e-4);

        // Repeating from the loop start on, one loop length after another.
        const long length = loopLength(w);
        double worst = 0;
        for (long n = start; n + length < long(w.samples.size()); ++n)
            worst = std::max(worst, std::abs(w.samples[n + length] - w.samples[n]));
        EXPECT_LT(worst, 1e-6);

        // The loop as the sampler plays it, the loop end's sample then the one after the loop start: across the
        // join no step and no bend larger than the wave's own.
        const long end = start + length;
        double ownStep = 0, ownBend = 0;
        for (long n = start + 1; n + 1 <= end; ++n) {
            ownStep = std::max(ownStep, std::abs(w.samples[n + 1] - w.samples[n]));
            ownBend = std::max(ownBend, std::abs(w.samples[n + 1] - 2 * w.samples[n] + w.samples[n - 1]));
        }
        const double joinStep = std::abs(w.samples[start + 1] - w.samples[end]);
        const double joinBend = std::abs(w.samples[start + 1] - 2 * w.samples[end] + w.samples[end - 1]);
        EXPECT_LE(joinStep, ownStep * 1.001 + 1e-6);
        EXPECT_LE(joinBend, ownBend * 1.001 + 1e-6);
    }
}

TEST(TunedWaves, CharactersDiffer) {
    // Distinct sounds: over one steady period, no two waves are (nearly) the same shape.
    std::vector<std::vector<double>> shapes;
    for (const auto& path : wavePaths()) {
        Wave w = load(path);
        long start = loopStart(w), p = period(w);
        std::vector<double> shape(w.samples.begin() + start, w.samples.begin() + start + p);
        double norm = std::sqrt(std::inner_product(shape.begin(), shape.end(), shape.begin(), 0.0));
        for (double& v : shape) v /= norm;
        for (const auto& other : shapes) {
            if (other.size() != shape.size()) continue;
            // best correlation over every circular shift
            double best = 0;
            for (std::size_t shift = 0; shift < shape.size(); ++shift) {
                double sum = 0;
                for (std::size_t i = 0; i < shape.size(); ++i) sum += shape[i] * other[(i + shift) % shape.size()];
                best = std::max(best, sum);
            }
            EXPECT_LT(best, 0.995) << path.filename();
        }
        shapes.push_back(shape);
    }
}
