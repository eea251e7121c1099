/*
 * Hands the LV2 wrapper one definition, built on first call, whose factory makes a new synth.
 */
#include "LV2PluginDefinition.h"
#include "TestSynthAudioUnit.h"

const LV2PluginDefinition& lv2PluginDefinition() {
    static const LV2PluginDefinition definition{"urn:subhowl:test:synth", "Subhowl Test Synth",
                                                [] { return TestSynthAudioUnit::make(); }};
    return definition;
}
