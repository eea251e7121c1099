#pragma once

#include "SXOutputBuffered.h"

// The input and output lists of an older effect kernel; its Audio Unit's render block writes them.
struct SXBuffered : SXOutputBuffered {
    void setBuffers(AudioBufferList* inBufferList, AudioBufferList* outBufferList) {
        inBufferListPtr = inBufferList;
        outBufferListPtr = outBufferList;
    }

    AudioBufferList* inBufferListPtr = nullptr;
};
