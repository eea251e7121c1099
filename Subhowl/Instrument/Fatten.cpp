/*
 * Members are initialised in declaration order and each node takes earlier ones as input, so the
 * header's order must stay.
 */
#include "Fatten.h"

Fatten::Fatten()
    : inputMixer_(SXMixer::make()),
      delay_(SXDelay::make(inputMixer_, 0.04, 0.5, 15000, 1)),
      pannedDelay_(SXPanner::make(delay_, 1)),
      pannedSource_(SXPanner::make(inputMixer_, -1)),
      wet_(SXMixer::make({pannedDelay_, pannedSource_})),
      dryWetMix_(SXDryWetMixer::make(inputMixer_, wet_, 0)) {
    setAvAudioNode(dryWetMix_->avAudioNode());
}
