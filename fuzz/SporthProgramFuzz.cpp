// Runs outside program text through the interpreter: the create and init passes, a few compute frames with
// changing registers and a custom word, and the destroy pass; then the same text through a recompile and swap.
// Whatever the text, nothing may read or write outside the stack, registers and tables.
#include "sporth.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int countingWord(plumber_data* pd, sporth_stack* stack, void** ud) {
    if (pd->mode == PLUMBER_INIT || pd->mode == PLUMBER_COMPUTE) {
        if (sporth_check_args(stack, "f") != SPORTH_OK) return PLUMBER_NOTOK;
        sporth_stack_push_float(stack, sporth_stack_pop_float(stack) + 1.0f);
        ++*static_cast<int*>(*ud);
    }
    return PLUMBER_OK;
}

void runFrames(plumber_data& pd) {
    for (int frame = 0; frame < 8; ++frame) {
        for (int k = 0; k < SPORTH_REGISTER_COUNT; ++k) pd.p[k] = float(frame * 3 - k) * 0.25f;
        plumber_compute(&pd, PLUMBER_COMPUTE);
        for (int c = 0; c < 2; ++c) sporth_stack_pop_float(pd.stack);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sp_data* sp = nullptr;
    sp_create(&sp);
    sp->sr = 8000;
    int calls = 0;
    plumber_data pd{};
    plumber_register(&pd);
    plumber_init(&pd);
    pd.sp = sp;
    plumber_ftmap_add_function(&pd, "count", countingWord, &calls);
    if (plumber_parse_string(&pd, text.c_str()) == PLUMBER_OK && plumber_compute(&pd, PLUMBER_INIT) == PLUMBER_OK)
        runFrames(pd);
    else if (plumber_error_message(&pd)[0] == '\0')
        std::abort();  // a failure always names its cause

    const auto registerCount = [](plumber_data* state, void* counter) {
        return plumber_ftmap_add_function(state, "count", countingWord, counter);
    };
    if (plumber_recompile_string_v2(&pd, text.c_str(), &calls, registerCount) == PLUMBER_OK) {
        plumber_free_program(plumber_swap_program(&pd));
        runFrames(pd);
    }
    plumber_compute(&pd, PLUMBER_DESTROY);
    plumber_clean(&pd);
    sp_destroy(&sp);
    return 0;
}
