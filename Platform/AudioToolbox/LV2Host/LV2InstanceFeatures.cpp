/*
 * Builds the feature lists handed to a plug-in when it is instantiated, restored and saved. The
 * constructor stores each feature once and fills three null-terminated lists with pointers to
 * them, while setBlockLengths() rewrites the option values behind the options feature. The path
 * callbacks get the object itself as their handle and resolve relative paths in the plug-in's own
 * folder. The lists, options and handles all point into this object, so it must outlive every use
 * a plug-in makes of them.
 */
#include "LV2InstanceFeatures.h"

#include "FileManager.h"
#include "LV2Log.h"
#include "LV2URIDMap.h"
#include "LV2Worker.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// What the host offers or honours. The last ones ask nothing of the host but what it does anyway: it renders
// in real time, never in place, and keeps blocks whole when a plug-in wants them coarse.
const std::vector<std::string>& lv2OfferedFeatures() {
    static const std::vector<std::string> offered = {
        LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength, LV2_LOG__log,
        LV2_WORKER__schedule, LV2_STATE__mapPath, LV2_STATE__makePath, LV2_STATE__freePath,
        LV2_STATE__loadDefaultState, LV2_STATE__threadSafeRestore, LV2_BUF_SIZE__coarseBlockLength,
        LV2_CORE__hardRTCapable, LV2_CORE__inPlaceBroken, LV2_CORE__isLive,
    };
    return offered;
}

// strdup allocates with malloc, which is what lets freePath release these strings with std::free.
char* lv2FeaturesCopy(const std::string& text) { return strdup(text.c_str()); }

}  // namespace

// Goes through the requirements in the plug-in's own order and compares whole URIs; a plug-in that
// requires nothing gets none.
std::optional<std::string> LV2InstanceFeatures::missingFeature(const LV2PluginInfo& plugin) {
    const auto& offered = lv2OfferedFeatures();
    for (const auto& feature : plugin.requiredFeatures)
        if (std::find(offered.begin(), offered.end(), feature) == offered.end()) return feature;
    return std::nullopt;
}

LV2InstanceFeatures::LV2InstanceFeatures(const LV2PluginInfo& plugin, LV2Log& log, LV2Worker* worker) {
    // Two groups of eight hex digits, the dash and the terminator take 18 bytes.
    char codes[20];
    std::snprintf(codes, sizeof codes, "%08x-%08x", plugin.description.componentManufacturer,
                  plugin.description.componentSubType);
    // Only the path is put together here; makePath creates folders when a plug-in asks for a file.
    filesFolder_ = (std::filesystem::path(FileManager::defaultManager().cachesDirectory().path()) / "LV2" / codes).string();

    mapPath_ = {this, &abstractPath, &absolutePath};
    makePath_ = {this, &makePath};
    freePath_ = {this, &freePath};
    auto& urids = LV2URIDMap::shared();
    // Adding to the end of a deque leaves its existing elements in place, so the pointers returned
    // here stay valid as more features follow.
    auto add = [this](const char* uri, void* data) { return &features_.emplace_back(LV2_Feature{uri, data}); };
    const LV2_Feature* map = add(LV2_URID__map, urids.mapFeature());
    const LV2_Feature* unmap = add(LV2_URID__unmap, urids.unmapFeature());
    // Must stay the third feature added: setBlockLengths() reaches it as features_[2].
    const LV2_Feature* options = add(LV2_OPTIONS__options, nullptr);  // filled by setBlockLengths
    const LV2_Feature* bounded = add(LV2_BUF_SIZE__boundedBlockLength, nullptr);
    const LV2_Feature* logging = add(LV2_LOG__log, log.feature());
    const LV2_Feature* mapPath = add(LV2_STATE__mapPath, &mapPath_);
    const LV2_Feature* makePath = add(LV2_STATE__makePath, &makePath_);
    const LV2_Feature* freePath = add(LV2_STATE__freePath, &freePath_);
    const LV2_Feature* defaultState = add(LV2_STATE__loadDefaultState, nullptr);
    // Gives the options feature its data from the default values, so the lists are usable before
    // the real rate and block size are known. It has to follow the adding of that feature.
    setBlockLengths(sampleRate_, uint32_t(maximumBlock_), uint32_t(sequenceSize_));

    instantiation_ = {map, unmap, options, bounded, logging, mapPath, makePath, freePath, defaultState};
    // lilv gives its own path mapping when it saves or restores.
    restore_ = {map, unmap, options, bounded, logging, makePath};
    save_ = {map, unmap, options, bounded, logging, makePath};
    // Both entries carry the same URI but different data: an instance gets the render-side
    // schedule, a restore the control-side one. Saving gets neither, and without a worker no list
    // names the feature.
    if (worker) {
        instantiation_.push_back(add(LV2_WORKER__schedule, worker->scheduleFeature()));
        restore_.push_back(add(LV2_WORKER__schedule, worker->restoreScheduleFeature()));
    }
    // The terminator has to come last, after the optional worker entries, since a plug-in reads a
    // list up to its first null.
    for (auto* list : {&instantiation_, &restore_, &save_}) list->push_back(nullptr);
}

void LV2InstanceFeatures::setBlockLengths(float sampleRate, uint32_t maximumFrames, uint32_t sequenceSize) {
    sampleRate_ = sampleRate;
    // The nominal length equals the maximum, while the minimum stays 1 because a cycle may be
    // split at any frame: 512 frames with a parameter event at frame 100 can run as 100 and 412.
    maximumBlock_ = nominalBlock_ = int32_t(maximumFrames);
    sequenceSize_ = int32_t(sequenceSize);
    auto& urids = LV2URIDMap::shared();
    const LV2_URID floatType = urids.map(LV2_ATOM__Float), intType = urids.map(LV2_ATOM__Int);
    // Each option points at a member rather than holding a value, so the members must be set and
    // stay where they are. The entry with key 0 and a null value ends the array.
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &sampleRate_},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minimumBlock_},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maximumBlock_},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType, &nominalBlock_},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), intType, &sequenceSize_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // Assigning the vector may move its storage, so the feature's pointer is renewed each time.
    features_[2].data = options_.data();
}

// The path is passed on unchanged, so what a plug-in stores through this mapping is the full path;
// null becomes an empty string.
char* LV2InstanceFeatures::abstractPath(LV2_State_Map_Path_Handle, const char* absolutePath) {
    return lv2FeaturesCopy(absolutePath ? absolutePath : "");
}

char* LV2InstanceFeatures::absolutePath(LV2_State_Map_Path_Handle handle, const char* abstractPath) {
    const std::filesystem::path path(abstractPath ? abstractPath : "");
    // An absolute path comes back as it is, which matches what abstractPath hands out; only a
    // relative one is placed in the plug-in's folder.
    if (path.is_absolute()) return lv2FeaturesCopy(path.string());
    return lv2FeaturesCopy((std::filesystem::path(static_cast<LV2InstanceFeatures*>(handle)->filesFolder_) / path)
                               .lexically_normal()
                               .string());
}

char* LV2InstanceFeatures::makePath(LV2_State_Make_Path_Handle handle, const char* path) {
    // Always inside the plug-in's folder: a leading "/" or a ".." cannot lead out of it.
    std::filesystem::path inside;
    // For "/../samples/./a.wav", relative_path() drops the leading slash and the loop skips ".."
    // and ".", leaving "samples/a.wav".
    for (const auto& part : std::filesystem::path(path ? path : "").relative_path())
        if (part != ".." && part != "." && !part.empty()) inside /= part;
    const auto full = std::filesystem::path(static_cast<LV2InstanceFeatures*>(handle)->filesFolder_) / inside;
    std::error_code error;
    // Creates the folders above the file but not the file, which is the plug-in's to write. A
    // failure does not throw into the plug-in's C code; the path is returned all the same.
    std::filesystem::create_directories(full.parent_path(), error);
    return lv2FeaturesCopy(full.string());
}

void LV2InstanceFeatures::freePath(LV2_State_Free_Path_Handle, char* path) { std::free(path); }
