#pragma once

// Where the build writes the generated assets the asset tests check.

#include "BuildTreePaths.h"

#include <filesystem>

inline const std::filesystem::path wavesFolder =
    std::filesystem::path(SX_TEST_BINARY_DIR) / ".." / "Subhowl_Assets" / "Sounds" / "tuned waves";
