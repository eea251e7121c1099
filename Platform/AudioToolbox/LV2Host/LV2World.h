#pragma once

#include "LV2PluginInfo.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct LilvWorldImpl;
struct LilvPluginImpl;

// One reading of the installed plug-ins: a lilv world loaded from a list of folders, and what the host needs of
// each plug-in it found. Units made from it keep it alive, so a later reading (after the folders changed) never
// pulls a plug-in's data from under an instance.
//
// lilv is not thread-safe: every call into the world, from any thread, is made under lock().
class LV2World {
public:
    // Reads every bundle of the folders; a folder that does not exist is skipped.
    explicit LV2World(const std::vector<std::string>& folders);
    ~LV2World();
    LV2World(const LV2World&) = delete;
    LV2World& operator=(const LV2World&) = delete;

    const std::vector<std::string>& folders() const { return folders_; }
    // The plug-ins that can be hosted as a component, sorted by URI.
    const std::vector<LV2PluginInfo>& plugins() const { return plugins_; }
    const LV2PluginInfo* find(const AudioComponentDescription& description) const;

    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
    LilvWorldImpl* world() const { return world_; }
    // The lilv plug-in of a listed URI (under lock()).
    const LilvPluginImpl* plugin(const std::string& uri) const;

private:
    void read();

    std::vector<std::string> folders_;
    mutable std::mutex mutex_;
    LilvWorldImpl* world_ = nullptr;
    std::vector<LV2PluginInfo> plugins_;
    std::map<std::string, const LilvPluginImpl*> byURI_;
};
