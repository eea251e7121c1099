#pragma once

#include "SXSampleDescriptor.h"

// A compressed sample file, its path borrowed for the duration of the load call.
struct SXSampleFileDescriptor {
    SXSampleDescriptor sampleDescriptor;
    const char* path;
};
