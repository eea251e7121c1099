#pragma once

// The folders this build generates (the assets bundle with the tuned waveforms, and the deliverables'
// resources with the factory preset list and images), for tests and benchmarks that play the real sounds.
// The instrument itself knows no build tree: these say so explicitly.

#include "BuildTreePaths.h"
#include "Bundle.h"
#include "SubhowlBundles.h"

#include <filesystem>

namespace BuildTreeBundles {

inline std::filesystem::path assetsDirectory() { return SX_ASSETS_DIR; }
inline std::filesystem::path resourcesDirectory() { return SX_RESOURCES_DIR; }

// Makes the build's assets bundle findable by its identifier.
inline void registerAssets() { Bundle::registerBundle(Bundle::atPath(assetsDirectory())); }

}  // namespace BuildTreeBundles
