#pragma once

#include <lv2/core/lv2.h>

// The features a host hands to an instance or an interface.
class LV2Features {
public:
    // The data of the feature with that URI, or nullptr when the host gives none (or no list at all).
    static const void* find(const LV2_Feature* const* features, const char* uri);
};
