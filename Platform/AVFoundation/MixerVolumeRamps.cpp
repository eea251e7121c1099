/*
 * Keeps each mixer's ramp time in one table for the process, under a mutex. Its weak keys keep no
 * mixer alive, and setting a duration clears out those that are gone.
 */
#include "MixerVolumeRamps.h"

#include "AVAudioMixerNode.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

// By owner rather than address: a mixer made where a gone one lived does not take its ramp.
struct MixerVolumeRampTable {
    std::mutex mutex;
    // owner_less compares the ownership, not the object, so a key keeps its place in the map after
    // its mixer is gone.
    std::map<std::weak_ptr<const AVAudioNode>, double, std::owner_less<std::weak_ptr<const AVAudioNode>>> seconds;
};

MixerVolumeRampTable& mixerVolumeRampTable() {
    static MixerVolumeRampTable table;
    return table;
}

}  // namespace

void MixerVolumeRamps::setDuration(const AVAudioMixerNode& mixer, double seconds) {
    auto& table = mixerVolumeRampTable();
    std::lock_guard lock(table.mutex);
    std::erase_if(table.seconds, [](const auto& entry) { return entry.first.expired(); });
    // A negative duration or a NaN fails the comparison and is stored as 0.
    table.seconds[mixer.weak_from_this()] = seconds > 0 ? seconds : 0;
}

double MixerVolumeRamps::duration(const AVAudioMixerNode& mixer) {
    auto& table = mixerVolumeRampTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.seconds.find(mixer.weak_from_this());
    return found == table.seconds.end() ? 0 : found->second;
}
