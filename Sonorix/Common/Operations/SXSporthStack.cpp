/*
 * Wraps the interpreter's stack calls so that a missing stack gives a default or no effect.
 */
#include "SXSporthStack.h"

const char* SXSporthStack::popString() { return stack_ ? sporth_stack_pop_string(stack_) : nullptr; }

float SXSporthStack::popFloat() { return stack_ ? sporth_stack_pop_float(stack_) : 0.0f; }

void SXSporthStack::pushFloat(float value) {
    if (stack_) sporth_stack_push_float(stack_, value);
}

void SXSporthStack::pushString(const char* text) {
    // The push takes the address of a non-const pointer, hence the cast.
    char* pointer = const_cast<char*>(text);
    if (stack_) sporth_stack_push_string(stack_, &pointer);
}
