#pragma once

#include <lv2/urid/urid.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// The process's one URI-to-number map, offered to every hosted plug-in as urid:map and urid:unmap: the same URI
// has the same number in every instance, so a state saved by one instance restores into another. Plug-ins map
// at set-up, not while they render; the map takes a lock.
class LV2URIDMap {
public:
    static LV2URIDMap& shared();

    LV2_URID map(const char* uri);
    // The URI of a number, or null for one never given.
    const char* unmap(LV2_URID urid);

    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    LV2URIDMap();

    std::mutex mutex_;
    std::unordered_map<std::string, LV2_URID> ids_;
    std::deque<std::string> uris_;  // by number less one; a deque keeps every returned pointer valid
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
};
