#pragma once

#include "sporth.h"

#include <string>
#include <vector>

// One interpreter with its Soundpipe context, set up as the kernels set it up, cleaned with the test.
struct SporthTestInterpreter {
    explicit SporthTestInterpreter(int sampleRate = 44100) {
        sp_create(&sp);
        sp->sr = sampleRate;
        plumber_register(&pd);
        plumber_init(&pd);
        pd.sp = sp;
    }
    ~SporthTestInterpreter() {
        plumber_clean(&pd);
        sp_destroy(&sp);
    }
    SporthTestInterpreter(const SporthTestInterpreter&) = delete;
    SporthTestInterpreter& operator=(const SporthTestInterpreter&) = delete;

    // Create and init passes; false (with the error kept) when either fails.
    bool compile(const std::string& text) {
        return plumber_parse_string(&pd, text.c_str()) == PLUMBER_OK && plumber_compute(&pd, PLUMBER_INIT) == PLUMBER_OK;
    }
    std::string error() { return plumber_error_message(&pd); }

    // One compute pass, then `outputs` values popped, top first.
    std::vector<float> frame(int outputs) {
        plumber_compute(&pd, PLUMBER_COMPUTE);
        std::vector<float> popped;
        for (int i = 0; i < outputs; ++i) popped.push_back(sporth_stack_pop_float(pd.stack));
        return popped;
    }

    sp_data* sp = nullptr;
    plumber_data pd{};
};
