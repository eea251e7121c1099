#include "SubhowlBundles.h"

#include "PresetsListStore.h"

#include <cstdlib>

std::filesystem::path SubhowlBundles::buildAssetsDirectory() { return SX_ASSETS_DIR; }

std::filesystem::path SubhowlBundles::buildResourcesDirectory() { return SX_RESOURCES_DIR; }

std::shared_ptr<Bundle> SubhowlBundles::assets() {
    if (auto bundle = Bundle::withIdentifier(assetsIdentifier)) return bundle;
    auto built = Bundle::atPath(buildAssetsDirectory());
    if (!built || built->bundleIdentifier() != assetsIdentifier) return nullptr;
    Bundle::registerBundle(built);
    return built;
}

bool SubhowlBundles::useBuildResourcesAsMainBundleIfNeeded() {
    if (const char* named = std::getenv("SX_MAIN_BUNDLE"); named && *named) return false;
    const auto name = PresetsListStore::factoryResourceName;
    const auto type = PresetsListStore::factoryResourceType;
    if (Bundle::main()->url(name, type)) return false;
    auto built = Bundle::atPath(buildResourcesDirectory());
    if (!built || !built->url(name, type)) return false;
    Bundle::setMain(built);
    return true;
}
