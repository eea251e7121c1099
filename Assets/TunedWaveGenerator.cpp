// Writes the instrument's tuned bass waveforms: one mono WAV per sub-bass character, made here by additive
// synthesis (every partial below Nyquist, so nothing aliases), named "<nn> <Character> NOTE <note>.wav".
//
// The voice graph loops from a third of the way into each file over 4 × round(sampleRate / note frequency) + 1
// samples, four periods of the note and one sample. So every file is built in two parts: an attack (level,
// brightness or pitch moving) that is over by `steadyFrom` seconds, then a tone that fits exactly four periods
// into that loop length, whose samples repeat exactly from one loop length to the next. The loop then joins
// without a step or a bend wherever it starts.
//
// usage: TunedWaveGenerator <output folder>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr double lengthSeconds = 3.0;
constexpr double steadyFrom = 0.75;      // the attack is over here, well before the loop at one third
constexpr double fadeInSeconds = 0.004;  // no click at the first sample
constexpr double highestPartial = 12000; // Hz; far below Nyquist, and above anything a sub bass needs
// About -16.5 dBFS over the steady tone, so waveforms sound alike in level. The voice raises some waves' peaks
// (attacks, higher notes): at this level the loudest note of any wave, at velocity 127 and a new instance's
// volume, stays under -1 dBFS, and under full scale at full volume.
constexpr double targetRMS = 0.15;
constexpr double peakCeiling = 0.95;

constexpr double pi = std::numbers::pi;

double noteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Progress through the attack: 0 at the start, exactly 1 from `steadyFrom` on.
double attackProgress(double t) { return t >= steadyFrom ? 1.0 : t / steadyFrom; }

// A swell that starts at `peak` and settles smoothly to exactly 1 at `steadyFrom`.
double punch(double t, double peak) {
    if (t >= steadyFrom) return 1.0;
    double remaining = 1.0 - t / steadyFrom;
    return 1.0 + (peak - 1.0) * remaining * remaining * remaining;
}

struct Partial {
    double amplitude;
    double phase;  // radians, added to k × the fundamental's phase
};

struct Character {
    std::string name;
    int note;
    // Partial k (1-based) at attack progress u (1 = steady).
    std::function<Partial(int k, double u)> partial;
    // Overall level at time t, exactly constant once the attack is over.
    std::function<double(double t)> level;
    // The fundamental's frequency during the attack, as a multiple of the note's (1 = no pitch movement).
    std::function<double(double t)> pitchRatio = [](double) { return 1.0; };
    double maxPitchRatio = 1.0;
    // The steady tone's level against the others', for a wave whose shape peaks higher than theirs in the voice.
    double relativeLevel = 1.0;
};

Partial sinePartial(double amplitude) { return {amplitude, 0.0}; }

std::vector<Character> characters() {
    std::vector<Character> list;

    list.push_back({"Pure Sine", 36, [](int k, double) { return sinePartial(k == 1 ? 1.0 : 0.0); },
                    [](double) { return 1.0; }});

    list.push_back({"Warm Sine", 36,
                    [](int k, double u) {
                        static const double steady[] = {0, 1.0, 0.3, 0.12, 0.05};
                        if (k > 4) return sinePartial(0);
                        double brighter = k == 1 ? 1.0 : 1.0 + 1.5 * (1 - u) * (1 - u);
                        return sinePartial(steady[k] * brighter);
                    },
                    [](double t) { return punch(t, 1.3); }});

    list.push_back({"Warm Triangle", 36,
                    [](int k, double) {
                        if (k % 2 == 0 || k > 15) return sinePartial(0);
                        double sign = ((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0;
                        return sinePartial(sign * 8.0 / (pi * pi) / (k * k));
                    },
                    [](double t) { return punch(t, 1.15); }});

    list.push_back({"Rounded Square", 36,
                    [](int k, double) {
                        constexpr int last = 21;
                        if (k % 2 == 0 || k > last) return sinePartial(0);
                        double x = pi * k / (last + 1);
                        double sigma = std::sin(x) / x;  // rounds the corners and removes the ringing
                        return sinePartial(4.0 / pi / k * sigma);
                    },
                    [](double) { return 1.0; }});

    list.push_back({"Filtered Saw", 36,
                    [](int k, double u) {
                        double f = k * noteFrequency(36);
                        double cutoff = 420.0 + (2400.0 - 420.0) * (1 - u) * (1 - u);
                        double lowpass = 1.0 / std::sqrt(1.0 + std::pow(f / cutoff, 4));
                        double sign = k % 2 == 1 ? 1.0 : -1.0;
                        return sinePartial(sign * 2.0 / pi / k * lowpass);
                    },
                    [](double t) { return punch(t, 1.2); }});

    list.push_back({"Narrow Pulse", 36,
                    [](int k, double) {
                        constexpr double width = 0.2;
                        double f = k * noteFrequency(36);
                        double soften = 1.0 / (1.0 + (f / 3000.0) * (f / 3000.0));
                        return Partial{2.0 / (k * pi) * std::sin(k * pi * width) * soften, pi / 2};  // cosines
                    },
                    [](double) { return 1.0; }});

    Character boom{"Boom 808", 33,
                   [](int k, double u) {
                       if (k == 1) return sinePartial(1.0);
                       if (k == 2) return sinePartial(0.04 + 0.06 * (1 - u));
                       if (k == 3) return sinePartial(0.03 * (1 - u));
                       return sinePartial(0);
                   },
                   [](double t) { return punch(t, 1.8); }};
    // The body starts a fifth and an octave above the note and falls onto it within a few tens of ms.
    boom.pitchRatio = [](double t) { return t >= steadyFrom ? 1.0 : 1.0 + 2.0 * std::exp(-t / 0.04); };
    boom.maxPitchRatio = 3.0;
    list.push_back(boom);

    list.push_back({"FM Growl", 36,
                    [](int k, double u) {
                        // sin(φ + I sin φ) written as its harmonic series: partial k has J(k-1) + (-1)^k J(k+1).
                        if (k > 24) return sinePartial(0);
                        double index = 1.3 + 3.5 * (1 - u) * (1 - u);
                        double sign = k % 2 == 0 ? 1.0 : -1.0;
                        return sinePartial(std::cyl_bessel_j(k - 1, index) + sign * std::cyl_bessel_j(k + 1, index));
                    },
                    [](double t) { return punch(t, 1.1); }});

    list.push_back({"Organ Octave", 36,
                    [](int k, double u) {
                        switch (k) {
                        case 1: return sinePartial(1.0);
                        case 2: return sinePartial(0.7);                          // the octave
                        case 3: return sinePartial(0.05 + 0.3 * (1 - u) * (1 - u)); // percussion, fading
                        case 4: return sinePartial(0.25);
                        default: return sinePartial(0);
                        }
                    },
                    [](double) { return 1.0; }});

    Character formant{"Formant Bass", 36,
                    [](int k, double u) {
                        double f = k * noteFrequency(36);
                        if (f > 5000) return sinePartial(0);
                        auto peak = [f](double centre, double width) {
                            double x = (f - centre) / width;
                            return 1.0 / (1.0 + x * x);
                        };
                        double first = 380.0 + (700.0 - 380.0) * (1 - u);  // a "wow" into an "o"
                        double gain = 0.35 + peak(first, 120) + 0.5 * peak(900, 200);
                        return sinePartial(gain / std::sqrt(double(k)));
                    },
                    [](double t) { return punch(t, 1.1); }};
    // Partials all in sine phase add up to one sharp pulse a period, which rings the formants and a resonant
    // filter as a voice's glottis does: the character of this wave, which spread phases would smear into a
    // chirp with the same spectrum. The voice raises that pulse's peak more than other waves' peaks, so this
    // wave keeps its pulse and is levelled 5 dB under the others instead: as much as keeps its loudest note
    // under -1 dBFS at a new instance's volume and under full scale at full volume.
    formant.relativeLevel = std::pow(10.0, -5.0 / 20);
    list.push_back(formant);
    return list;
}

std::vector<double> render(const Character& c) {
    const double frequency = noteFrequency(c.note);
    const long loopLength = 4 * std::lround(sampleRate / frequency) + 1;  // the voice graph's loop, in samples
    const long frames = std::lround(lengthSeconds * sampleRate);
    const long steadyStart = std::lround(steadyFrom * sampleRate);
    const int partials = static_cast<int>(std::floor(std::min(highestPartial, 0.45 * sampleRate) /
                                                     (frequency * c.maxPitchRatio)));

    std::vector<double> out(static_cast<std::size_t>(frames));
    std::vector<Partial> steady(partials + 1);
    for (int k = 1; k <= partials; ++k) steady[k] = c.partial(k, 1.0);

    double phase = 0;  // of the fundamental, accumulated through the attack
    double phaseAtSteady = 0;
    for (long n = 0; n < frames; ++n) {
        double t = double(n) / sampleRate;
        double phi;
        if (n < steadyStart) {
            phi = phase;
            phase += 2 * pi * frequency * c.pitchRatio(t) / sampleRate;
            phase = std::fmod(phase, 2 * pi);
            phaseAtSteady = phase;
        } else {
            // Four periods in each loop length, and the same arguments in every loop length.
            phi = phaseAtSteady + 2 * pi * 4.0 * double((n - steadyStart) % loopLength) / double(loopLength);
        }
        double u = attackProgress(t);
        double sum = 0;
        for (int k = 1; k <= partials; ++k) {
            Partial p = n < steadyStart ? c.partial(k, u) : steady[k];
            if (p.amplitude != 0) sum += p.amplitude * std::sin(k * phi + p.phase);
        }
        double fade = t < fadeInSeconds ? 0.5 - 0.5 * std::cos(pi * t / fadeInSeconds) : 1.0;
        out[static_cast<std::size_t>(n)] = sum * c.level(t) * fade;
    }

    double energy = 0;
    for (long n = steadyStart; n < frames; ++n) energy += out[n] * out[n];
    double rms = std::sqrt(energy / double(frames - steadyStart));
    double peak = 0;
    for (double v : out) peak = std::max(peak, std::abs(v));
    double gain = std::min(targetRMS * c.relativeLevel / rms, peakCeiling / peak);
    for (double& v : out) v *= gain;
    return out;
}

bool writeWave(const std::filesystem::path& path, const std::vector<double>& samples) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    sf_count_t written = sf_writef_double(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return written == static_cast<sf_count_t>(samples.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // Only this generator writes here: clear out waveforms of earlier builds whose names have changed.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".wav") std::filesystem::remove(entry.path());

    auto list = characters();
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string number = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
        std::string name = number + " " + list[i].name + " NOTE " + std::to_string(list[i].note) + ".wav";
        if (!writeWave(folder / name, render(list[i]))) return 1;
    }
    return 0;
}
