// The interpreter's entry points. Compiling, initialising and destroying allocate and belong off the render
// thread; plumber_compute in the compute pass and plumber_swap_program do not allocate or lock.
#include "SporthInterpreter.h"

#include <cstring>

namespace {

SporthInterpreter* interpreterOf(plumber_data* pd) {
    return pd ? static_cast<SporthInterpreter*>(pd->internal) : nullptr;
}

// pd->stack may point into the program being deleted, so it is moved to the interpreter's own
// empty stack, which also stays valid while no program is loaded.
void dropCurrent(plumber_data* pd, SporthInterpreter* in) {
    delete in->current;
    in->current = nullptr;
    in->emptyStack = sporth_stack{};
    pd->stack = &in->emptyStack;
}

}  // namespace

extern "C" {

// A second call changes nothing: an interpreter already there keeps its program and words.
int plumber_register(plumber_data* pd) {
    if (!pd) return PLUMBER_NOTOK;
    if (!pd->internal) {
        pd->internal = new SporthInterpreter;
        pd->stack = &interpreterOf(pd)->emptyStack;
    }
    return PLUMBER_OK;
}

// Discards the running program, the waiting one and the registered words, so custom words are
// added after this call and before the parse that uses them.
int plumber_init(plumber_data* pd) {
    if (!pd) return PLUMBER_NOTOK;
    plumber_register(pd);
    SporthInterpreter* in = interpreterOf(pd);
    delete in->pending.exchange(nullptr);
    dropCurrent(pd, in);
    in->functions.clear();
    in->error.clear();
    in->compiledOutputs = -1;
    pd->mode = PLUMBER_CREATE;
    std::memset(pd->p, 0, sizeof pd->p);
    return PLUMBER_OK;
}

int plumber_ftmap_add_function(plumber_data* pd, const char* name, plumber_dyn_func fn, void* ud) {
    SporthInterpreter* in = interpreterOf(pd);
    if (!in || !name || !fn) return PLUMBER_NOTOK;
    in->functions.push_back(SporthFunction{name, fn, ud});
    return PLUMBER_OK;
}

// The old program goes before the new text is compiled, so a failure leaves none. Success covers
// the create pass only; the host still has to call plumber_compute with PLUMBER_INIT.
int plumber_parse_string(plumber_data* pd, const char* text) {
    SporthInterpreter* in = interpreterOf(pd);
    if (!in) return PLUMBER_NOTOK;
    dropCurrent(pd, in);
    in->compiledOutputs = -1;
    auto* program = new SporthProgram(pd->sp, in->functions);
    if (!program->compile(pd, text)) {
        in->error = program->error();
        delete program;
        return PLUMBER_NOTOK;
    }
    in->error.clear();
    in->compiledOutputs = program->outputCount();
    in->current = program;
    pd->stack = &program->stack();
    return PLUMBER_OK;
}

int plumber_compute(plumber_data* pd, int mode) {
    SporthInterpreter* in = interpreterOf(pd);
    if (!in || !in->current) return PLUMBER_NOTOK;
    if (mode == PLUMBER_COMPUTE) {
        in->current->compute(pd);
        return PLUMBER_OK;
    }
    if (mode == PLUMBER_DESTROY) {
        dropCurrent(pd, in);
        return PLUMBER_OK;
    }
    if (mode != PLUMBER_INIT) return PLUMBER_NOTOK;
    if (in->current->run(pd, PLUMBER_INIT)) return PLUMBER_OK;
    // A program whose init failed never runs.
    in->error = in->current->error();
    dropCurrent(pd, in);
    return PLUMBER_NOTOK;
}

int plumber_clean(plumber_data* pd) {
    SporthInterpreter* in = interpreterOf(pd);
    if (!in) return PLUMBER_NOTOK;
    delete in;
    pd->internal = nullptr;
    pd->stack = nullptr;
    return PLUMBER_OK;
}

// Builds the next program while the current one stays in place. It compiles and initialises with
// the program's own context, so pd's mode and stack are not touched. The words are cleared first
// and cb is expected to register them again on pd. On failure the current program and any waiting
// one stay as they were.
int plumber_recompile_string_v2(plumber_data* pd, const char* text, void* ud, int (*cb)(plumber_data*, void*)) {
    SporthInterpreter* in = interpreterOf(pd);
    if (!in) return PLUMBER_NOTOK;
    in->functions.clear();
    in->compiledOutputs = -1;
    if (cb && cb(pd, ud) != PLUMBER_OK) {
        in->error = "the custom words could not be registered";
        return PLUMBER_NOTOK;
    }
    auto* program = new SporthProgram(pd->sp, in->functions);
    plumber_data& context = program->context();
    if (!program->compile(&context, text) || !program->run(&context, PLUMBER_INIT)) {
        in->error = program->error();
        delete program;
        return PLUMBER_NOTOK;
    }
    in->error.clear();
    in->compiledOutputs = program->outputCount();
    // One compiled before and never swapped in was never run: it goes now.
    delete in->pending.exchange(program, std::memory_order_acq_rel);
    return PLUMBER_OK;
}

// Hands the previous program to the caller, who owns it and passes it to plumber_free_program away
// from the render thread. Null means that nothing was waiting, or that the new program had no
// predecessor.
void* plumber_swap_program(plumber_data* pd) {
    SporthInterpreter* in = interpreterOf(pd);
    if (!in) return nullptr;
    SporthProgram* next = in->pending.exchange(nullptr, std::memory_order_acq_rel);
    if (!next) return nullptr;
    SporthProgram* previous = in->current;
    in->current = next;
    pd->stack = &next->stack();
    return previous;
}

// Deletion runs the destroy pass with the program's own context, so no plumber_data is needed.
// Null does nothing.
void plumber_free_program(void* program) { delete static_cast<SporthProgram*>(program); }

// Describes the last compile, which may be a program still waiting rather than the one running.
int plumber_output_count(plumber_data* pd) {
    SporthInterpreter* in = interpreterOf(pd);
    return in ? in->compiledOutputs : -1;
}

// The pointer is into the interpreter's string, so it holds only until the next call that changes
// the error or frees the interpreter.
const char* plumber_error_message(plumber_data* pd) {
    SporthInterpreter* in = interpreterOf(pd);
    return in ? in->error.c_str() : "";
}

}  // extern "C"
