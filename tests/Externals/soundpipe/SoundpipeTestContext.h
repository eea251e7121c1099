#pragma once

#include "soundpipe.h"

// A Soundpipe context for one test, destroyed with it.
struct SoundpipeTestContext {
    explicit SoundpipeTestContext(int sampleRate = 44100, int channels = 1) {
        sp_create(&sp);
        sp->sr = sampleRate;
        sp->nchan = channels;
    }
    ~SoundpipeTestContext() { sp_destroy(&sp); }
    SoundpipeTestContext(const SoundpipeTestContext&) = delete;
    SoundpipeTestContext& operator=(const SoundpipeTestContext&) = delete;

    sp_data* sp = nullptr;
};
