/*
 * Looks the assets bundle up again on each call, keeping no pointer.
 */
#include "SubhowlBundles.h"

std::shared_ptr<Bundle> SubhowlBundles::assets() { return Bundle::withIdentifier(assetsIdentifier); }
