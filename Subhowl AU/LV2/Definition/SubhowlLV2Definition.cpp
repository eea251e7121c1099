#include "LV2PluginDefinition.h"
#include "SubhowlAudioUnit.h"
#include "SubhowlBundles.h"

const LV2PluginDefinition& lv2PluginDefinition() {
    static const LV2PluginDefinition definition{"urn:subhowl:instrument", "Subhowl", [] {
        // Run from the build tree, the factory preset list is in the build's resource folder.
        SubhowlBundles::useBuildResourcesAsMainBundleIfNeeded();
        return std::static_pointer_cast<AUAudioUnit>(SubhowlAudioUnit::make());
    }};
    return definition;
}
