/*
 * Scans the host's null-terminated array of feature pointers linearly; the first entry whose URI
 * matches wins.
 */
#include "LV2Features.h"

#include <cstring>

const void* LV2Features::find(const LV2_Feature* const* features, const char* uri) {
    for (auto feature = features; feature && *feature; ++feature)
        if ((*feature)->URI && std::strcmp((*feature)->URI, uri) == 0) return (*feature)->data;
    return nullptr;
}
