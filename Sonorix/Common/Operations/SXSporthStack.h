#pragma once

#include "sporth.h"

// The interpreter's value stack as a custom word's compute function sees it. It does not own the stack.
class SXSporthStack {
public:
    sporth_stack* stack() const { return stack_; }
    void setStack(sporth_stack* stack) { stack_ = stack; }

    // Without a stack: no string, 0, and pushes go nowhere.
    const char* popString();
    float popFloat();
    void pushFloat(float value);
    // The text must outlive its place on the stack (the stack keeps the pointer).
    void pushString(const char* text);

private:
    sporth_stack* stack_ = nullptr;
};
