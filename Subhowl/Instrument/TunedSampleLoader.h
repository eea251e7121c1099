#pragma once

#include "SXSampleDescriptor.h"
#include "SXSampler.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Loads one tuned waveform file into one sampler of the bank. The file's name tells its note ("... NOTE 36");
// the loop covers four periods of that note from a fraction of the way into the file, so the waveform
// sustains for as long as a key is held.
class TunedSampleLoader {
public:
    TunedSampleLoader() = delete;

    // The note named by a file name without its extension: the whole signed decimal number after the first
    // "NOTE " and up to the end. None without one, or when it is no MIDI note (outside 0 ... 127).
    static std::optional<int> noteNumber(const std::string& fileName);

    // How a file of `samplesCount` frames at `sampleRate`, holding `note`, is played. Loop mode 0 plays it once;
    // mode 1 loops four periods plus one sample from samplesCount × loopStartFraction (notes below 111 only);
    // any other mode loops the whole file. A loop never reaches past the file's last frame: a loop that would
    // is cut there, and one left without length plays the file once.
    static SXSampleDescriptor descriptor(int note, int64_t samplesCount, double sampleRate, int loopMode,
                                         double loopStartFraction);

    // Replaces the sampler's samples with the file at `path` and gives it this envelope. A file name without a
    // note changes nothing; a file that cannot be opened leaves the sampler without samples (and says so on
    // the console), its key map and envelope still set. A file holding a sample that is not a finite number or
    // lies far beyond full scale is refused the same way, with a log line naming the file and the sample.
    static void loadSample(const std::shared_ptr<SXSampler>& sampler, const std::string& path, int loopMode,
                           double loopStartFraction, double attack, double decay, double sustain, double release);
};
