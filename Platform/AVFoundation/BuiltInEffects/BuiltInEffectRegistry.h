#pragma once

#include "CoreAudioTypes.h"

// The platform's built-in effect units and their component descriptions (type 'aufx', manufacturer 'appl').
// Each is a BuiltInEffectAudioUnit around its effect; another built-in unit joins by one more entry in the
// registry's table.
namespace BuiltInEffectRegistry {

AudioComponentDescription distortionDescription();         // aufx/dist/appl
AudioComponentDescription lowPassFilterDescription();      // aufx/lpas/appl
AudioComponentDescription highPassFilterDescription();     // aufx/hpas/appl
AudioComponentDescription lowShelfFilterDescription();     // aufx/lshf/appl
AudioComponentDescription highShelfFilterDescription();    // aufx/hshf/appl
AudioComponentDescription dynamicsProcessorDescription();  // aufx/dcmp/appl
AudioComponentDescription delayDescription();              // aufx/dely/appl
AudioComponentDescription reverbDescription();             // aufx/rvrb/appl
AudioComponentDescription reverb2Description();            // aufx/rvb2/appl

}  // namespace BuiltInEffectRegistry

// Registers every built-in unit with the in-process unit registry, once per process; later calls do nothing.
// The AVFoundation lookups (AVAudioUnitEffect, AVAudioUnit::instantiate) call it before they search.
void registerBuiltInEffects();
