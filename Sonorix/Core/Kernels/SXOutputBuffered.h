#pragma once

#include "CoreAudioTypes.h"

// The output list of an older kernel; its Audio Unit's render block writes it before each call.
struct SXOutputBuffered {
    AudioBufferList* outBufferListPtr = nullptr;
};
