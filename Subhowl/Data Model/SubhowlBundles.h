#pragma once

#include "Bundle.h"

#include <filesystem>
#include <memory>

// The bundles the instrument reads: the assets bundle with the tuned waveforms, found by its identifier,
// and the deliverable's main bundle with the factory preset list. When the program runs from the build
// tree, both are the folders this build generated.
class SubhowlBundles {
public:
    static constexpr const char* assetsIdentifier = "org.subhowl.Subhowl-Assets";
    static constexpr const char* tunedWavesFolder = "Sounds/tuned waves";

    // The assets bundle: by identifier among the registered bundles, the folders below the main bundle and
    // those of SX_BUNDLE_PATH; failing that, the bundle this build generated, registered on first use.
    // None when neither exists.
    static std::shared_ptr<Bundle> assets();

    // Makes the build's resource folder the main bundle when the main bundle has no factory preset list and
    // none was named through SX_MAIN_BUNDLE; true when it did.
    static bool useBuildResourcesAsMainBundleIfNeeded();

    // The folders this build generates.
    static std::filesystem::path buildAssetsDirectory();
    static std::filesystem::path buildResourcesDirectory();
};
