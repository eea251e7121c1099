#pragma once

#include "Bundle.h"

#include <memory>

// The bundles the instrument reads: the assets bundle with the tuned waveforms, found by its identifier,
// and the deliverable's main bundle with the factory preset list. Nothing here knows where a build tree
// lies: a program (or a test) that runs from one names its folders itself.
class SubhowlBundles {
public:
    static constexpr const char* assetsIdentifier = "org.subhowl.Subhowl-Assets";
    // The assets bundle's folder inside a deliverable's bundle.
    static constexpr const char* assetsFolderName = "Subhowl_Assets";
    static constexpr const char* tunedWavesFolder = "Sounds/tuned waves";

    // The assets bundle: by identifier among the registered bundles, the folders below the main bundle and
    // those of SX_BUNDLE_PATH. None when no such bundle exists.
    static std::shared_ptr<Bundle> assets();
};
