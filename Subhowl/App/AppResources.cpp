#include "AppResources.h"

#include "Bundle.h"
#include "UIImage.h"

std::string AppResources::useMainBundle() {
    const std::string folder = Bundle::main()->resourcePath().string();
    UIImage::setResourceFolder(folder);
    return folder;
}
