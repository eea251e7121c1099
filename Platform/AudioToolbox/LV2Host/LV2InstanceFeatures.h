#pragma once

#include "LV2PluginInfo.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class LV2Log;
class LV2Worker;

// The features the host gives one instance of a plug-in: urid:map and unmap, options (sample rate, smallest,
// largest and nominal block length, atom sequence size), buf-size:boundedBlockLength, log:log, worker:schedule
// (when a worker is given), state:mapPath, makePath and freePath, and the promise of state:loadDefaultState. Files a
// plug-in makes go into a folder of its own under the caches folder, made when first asked for.
class LV2InstanceFeatures {
public:
    LV2InstanceFeatures(const LV2PluginInfo& plugin, LV2Log& log, LV2Worker* worker);
    LV2InstanceFeatures(const LV2InstanceFeatures&) = delete;
    LV2InstanceFeatures& operator=(const LV2InstanceFeatures&) = delete;

    // The first feature the plug-in requires that the host does not offer, or none.
    static std::optional<std::string> missingFeature(const LV2PluginInfo& plugin);

    // Before instantiating: the values the options give.
    void setBlockLengths(float sampleRate, uint32_t maximumFrames, uint32_t sequenceSize);

    // Null-terminated, for instantiation.
    const LV2_Feature* const* forInstantiation() const { return instantiation_.data(); }
    // Null-terminated, for restoring state while the instance may render (the worker's control-side schedule
    // in place of the render-side one; lilv adds its own path features).
    const LV2_Feature* const* forRestore() const { return restore_.data(); }
    // Null-terminated, for saving state.
    const LV2_Feature* const* forSave() const { return save_.data(); }

private:
    static char* abstractPath(LV2_State_Map_Path_Handle handle, const char* absolutePath);
    static char* absolutePath(LV2_State_Map_Path_Handle handle, const char* abstractPath);
    static char* makePath(LV2_State_Make_Path_Handle handle, const char* path);
    static void freePath(LV2_State_Free_Path_Handle handle, char* path);

    std::string filesFolder_;
    float sampleRate_ = 44100;
    int32_t minimumBlock_ = 1, maximumBlock_ = 4096, nominalBlock_ = 4096, sequenceSize_ = 8192;
    std::vector<LV2_Options_Option> options_;
    LV2_State_Map_Path mapPath_{};
    LV2_State_Make_Path makePath_{};
    LV2_State_Free_Path freePath_{};
    std::deque<LV2_Feature> features_;  // a deque: the lists below point into it
    std::vector<const LV2_Feature*> instantiation_, restore_, save_;
};
