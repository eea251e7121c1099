#include "LV2InstanceScope.h"

#include "AVAudioSession.h"
#include "SXSettings.h"

namespace {
std::recursive_mutex& scopeMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
}  // namespace

LV2InstanceScope::LV2InstanceScope(double sampleRate, uint32_t blockFrames, LV2FrameworkContext& context)
    : lock_(scopeMutex()), context_(context) {
    // The plug-in is the session's device here: the host's rate and block are what it reports.
    SXSettings::session()->updateHardware(sampleRate, blockFrames);
    if (SXSettings::sampleRate() != sampleRate) SXSettings::setSampleRate(sampleRate);
    swapped_ = !context_.inPlace;
    if (swapped_) context_.swapWithManager();
    context_.inPlace = true;
}

LV2InstanceScope::~LV2InstanceScope() {
    if (!swapped_) return;
    context_.swapWithManager();
    context_.inPlace = false;
}
