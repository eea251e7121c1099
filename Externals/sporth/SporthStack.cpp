// The value stack shared by a program's words and its host. Errors latch: after the first failed push or pop
// the stack answers 0 and refuses pushes, so a program that went wrong falls silent instead of drifting.
#include "sporth.h"

extern "C" {

int sporth_stack_push_float(sporth_stack* stack, SPFLOAT value) {
    if (!stack || stack->error > 0) return SPORTH_NOTOK;
    // Valid entries are 0 to 31, so pos 32 means full; the test comes before the write to keep it
    // inside the array.
    if (stack->pos >= SPORTH_STACK_SIZE) {
        stack->error++;
        return SPORTH_NOTOK;
    }
    sporth_stack_entry& entry = stack->stack[stack->pos++];
    entry.type = SPORTH_FLOAT;
    entry.fval = value;
    entry.sval = nullptr;
    return SPORTH_OK;
}

SPFLOAT sporth_stack_pop_float(sporth_stack* stack) {
    if (!stack || stack->error > 0) return 0.0f;
    // The empty test must come first, or pos 0 would read entry -1. On a mismatch the entry stays
    // in place and pos is unchanged.
    if (stack->pos <= 0 || stack->stack[stack->pos - 1].type != SPORTH_FLOAT) {
        stack->error++;
        return 0.0f;
    }
    return stack->stack[--stack->pos].fval;
}

int sporth_stack_push_string(sporth_stack* stack, char** str) {
    if (!stack || !str || stack->error > 0) return SPORTH_NOTOK;
    if (stack->pos >= SPORTH_STACK_SIZE) {
        stack->error++;
        return SPORTH_NOTOK;
    }
    sporth_stack_entry& entry = stack->stack[stack->pos++];
    entry.type = SPORTH_STRING;
    entry.fval = 0.0f;
    // Copies the pointer held in *str, so the caller's variable may change afterwards, but the
    // characters must stay put.
    entry.sval = *str;
    return SPORTH_OK;
}

char* sporth_stack_pop_string(sporth_stack* stack) {
    if (!stack || stack->error > 0) return nullptr;
    if (stack->pos <= 0 || stack->stack[stack->pos - 1].type != SPORTH_STRING) {
        stack->error++;
        return nullptr;
    }
    return stack->stack[--stack->pos].sval;
}

// Only inspects: nothing is popped, so the caller still takes the arguments itself. An empty fmt
// passes on a stack without errors.
int sporth_check_args(sporth_stack* stack, const char* fmt) {
    if (!stack || !fmt || stack->error > 0) return SPORTH_NOTOK;
    int count = 0;
    while (fmt[count] != '\0') ++count;
    if (count > stack->pos) {
        stack->error++;
        return SPORTH_NOTOK;
    }
    // With pos 5 and "ffs", count is 3 and first is 2, so entries 2, 3 and 4 are matched against
    // 'f', 'f' and 's'.
    const int first = stack->pos - count;
    for (int i = 0; i < count; ++i) {
        const int type = stack->stack[first + i].type;
        // A letter other than n, f or s fits nothing and so latches the error.
        const bool fits = fmt[i] == 'n' || (fmt[i] == 'f' && type == SPORTH_FLOAT) ||
                          (fmt[i] == 's' && type == SPORTH_STRING);
        if (!fits) {
            stack->error++;
            return SPORTH_NOTOK;
        }
    }
    return SPORTH_OK;
}

}  // extern "C"
