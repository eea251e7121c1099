/*
 * Hands a ramp time to the effect inside a built-in unit; other kinds of unit fail the cast and
 * are left alone.
 */
#include "EffectParameterRamps.h"

#include "AVAudioUnit.h"
#include "BuiltInEffectAudioUnit.h"

void EffectParameterRamps::setDuration(const AVAudioUnitEffect& effect, double seconds) {
    if (auto* unit = dynamic_cast<BuiltInEffectAudioUnit*>(effect.auAudioUnit().get()))
        unit->effect().setParameterRamp(seconds);
}
