#pragma once

#include "SporthProgram.h"

#include <string_view>

// The fixed list of words this interpreter knows. No word reads or writes files, loads code or takes a path.
class SporthWords {
public:
    // The word of that name, or null.
    static const SporthWord* find(std::string_view name);
};
