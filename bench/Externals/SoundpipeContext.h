#pragma once

// The module library's shared data for the module benchmarks: stereo at the benchmarks' rate.

#include "StereoFrameBench.h"
#include "soundpipe.h"

struct SoundpipeContext {
    SoundpipeContext() {
        sp_create(&sp);
        sp->sr = int(StereoFrameBench::kRate);
        sp->nchan = 2;
    }
    ~SoundpipeContext() { sp_destroy(&sp); }
    SoundpipeContext(const SoundpipeContext&) = delete;
    SoundpipeContext& operator=(const SoundpipeContext&) = delete;
    sp_data* sp = nullptr;
};
