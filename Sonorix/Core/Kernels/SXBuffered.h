#pragma once

#include "SXOutputBuffered.h"

// The input and output lists of an older effect kernel; its Audio Unit's render block writes them.
struct SXBuffered : SXOutputBuffered {
    AudioBufferList* inBufferListPtr = nullptr;
};
