/*
 * Numbers URIs in the order they are first seen and turns the numbers back into text, with C
 * callbacks that lead plug-ins to the same two methods.
 */
#include "LV2URIDMap.h"

LV2URIDMap& LV2URIDMap::shared() {
    static LV2URIDMap instance;
    return instance;
}

LV2URIDMap::LV2URIDMap() {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<LV2URIDMap*>(h)->map(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<LV2URIDMap*>(h)->unmap(urid); };
}

LV2_URID LV2URIDMap::map(const char* uri) {
    if (!uri) return 0;
    const std::lock_guard lock(mutex_);
    // The number is used only if the URI is new. Counting starts at 1, since 0 means no URI.
    auto [at, added] = ids_.try_emplace(uri, LV2_URID(uris_.size() + 1));
    if (added) uris_.emplace_back(uri);
    return at->second;
}

const char* LV2URIDMap::unmap(LV2_URID urid) {
    const std::lock_guard lock(mutex_);
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}
