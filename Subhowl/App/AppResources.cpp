/*
 * Settles the main bundle first, then points named image lookup at its resource path and returns
 * that path.
 */
#include "AppResources.h"

#include "Bundle.h"
#include "SubhowlBundles.h"
#include "UIImage.h"

std::string AppResources::useMainBundle() {
    SubhowlBundles::useBuildResourcesAsMainBundleIfNeeded();
    const std::string folder = Bundle::main()->resourcePath().string();
    UIImage::setResourceFolder(folder);
    return folder;
}
