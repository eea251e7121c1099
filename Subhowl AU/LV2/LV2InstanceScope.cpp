#include "LV2InstanceScope.h"

#include "AVAudioSession.h"
#include "SXSettings.h"

namespace {
std::recursive_mutex& scopeMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
}  // namespace

LV2InstanceScope::LV2InstanceScope(double sampleRate, uint32_t blockFrames) : lock_(scopeMutex()) {
    // The plug-in is the session's device here: the host's rate and block are what it reports.
    SXSettings::session()->updateHardware(sampleRate, blockFrames);
    if (SXSettings::sampleRate() != sampleRate) SXSettings::setSampleRate(sampleRate);
}
