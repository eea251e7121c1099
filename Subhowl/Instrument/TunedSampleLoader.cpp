/*
 * Finds a waveform's note in its file name, derives the loop from that note and hands the shared
 * samples to a sampler. loadSample() reads the name before it touches the sampler, then unloads,
 * loads, builds the key map and sets the envelope. The two helpers keep no state, so they can be
 * used without a sampler.
 */
#include "TunedSampleLoader.h"

#include "SharedWaves.h"
#include "SXValueConversions.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>

std::optional<int> TunedSampleLoader::noteNumber(const std::string& fileName) {
    const auto at = fileName.find("NOTE ");
    if (at == std::string::npos) return std::nullopt;
    std::string_view text(fileName);
    text.remove_prefix(at + 5);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);  // from_chars takes a minus sign only
    if (text.empty() || text.front() == '+') return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must also reach the end of the name: "NOTE 36b" parses as 36 but stops before the
    // b, and is refused.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < 0 || value > 127) return std::nullopt;
    return int(value);
}

SXSampleDescriptor TunedSampleLoader::descriptor(int note, int64_t samplesCount, double sampleRate, int loopMode,
                                                 double loopStartFraction) {
    const float frequency = float(midiNoteToFrequency(note, 440));
    bool looping = false;
    double loopStart = 0, loopEnd = 0;
    if (loopMode == 1) {
        looping = note < 111;
        loopStart = std::round(double(samplesCount) * loopStartFraction);
        // For note 69 at 44100 Hz, 44100 / 440 rounds to 100 frames a period, which puts the end
        // 401 frames after the start. Rounding comes before the multiplication, so the four
        // periods can be up to 2 frames off their exact length.
        loopEnd = loopStart + std::round(sampleRate / frequency) * 4 + 1;
    } else if (loopMode != 0) {
        looping = true;
        loopEnd = double(samplesCount);
    }
    // The sampler reads a loop end above 1 as a frame of the file: keep it on the last one, and play a file
    // too short for any loop once.
    const double lastFrame = samplesCount > 0 ? double(samplesCount - 1) : 0.0;
    if (loopEnd > lastFrame) loopEnd = lastFrame;
    // A start fraction of 1, for example, puts the start past the last frame, so the cut end lies
    // before it and looping is turned off.
    if (looping && !(loopEnd > loopStart && loopEnd > 1)) looping = false;
    SXSampleDescriptor d{};
    d.noteNumber = note;
    d.noteFrequency = frequency;
    // One waveform answers the whole keyboard at every velocity, pitched from its own note.
    d.minimumNoteNumber = 0;
    d.maximumNoteNumber = 127;
    d.minimumVelocity = 0;
    d.maximumVelocity = 127;
    d.isLooping = looping;
    d.loopStartPoint = float(loopStart);
    d.loopEndPoint = float(loopEnd);
    d.startPoint = 0;
    d.endPoint = 0;
    return d;
}

void TunedSampleLoader::loadSample(const std::shared_ptr<SXSampler>& sampler, const std::string& path, int loopMode,
                                   double loopStartFraction, double attack, double decay, double sustain,
                                   double release) {
    if (!sampler) return;
    const auto note = noteNumber(std::filesystem::path(path).stem().string());
    if (!note) return;
    sampler->unloadAllSamples();
    if (const auto wave = SharedWaves::wave(path)) {
        SXSampleDataDescriptor data{descriptor(*note, wave->frameCount, wave->sampleRate, loopMode, loopStartFraction),
                                    float(wave->sampleRate), false, wave->channelCount, wave->frameCount,
                                    wave->samples.get(), wave->samples};
        sampler->loadRawSampleData(data);
    } else {
        std::cerr << "deboog: Unable to load sound " << path << std::endl;
    }
    sampler->buildKeyMap();
    sampler->setAttackDuration(attack);
    sampler->setDecayDuration(decay);
    sampler->setSustainLevel(sustain);
    sampler->setReleaseDuration(release);
}
