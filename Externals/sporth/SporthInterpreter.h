#pragma once

#include "SporthProgram.h"

#include <atomic>
#include <string>
#include <vector>

// What a plumber_data holds behind its `internal` pointer: the running program, one compiled off the render
// thread and waiting to be swapped in, and the custom words registered for the next compile.
struct SporthInterpreter {
    SporthProgram* current = nullptr;                // run by plumber_compute; swapped on the computing thread
    std::atomic<SporthProgram*> pending{nullptr};    // compiled and initialised, not yet running
    std::vector<SporthFunction> functions;           // registered for the next compile
    sporth_stack emptyStack{};                       // the host's stack while there is no program
    std::string error;
    int compiledOutputs = -1;                        // of the last program compiled; -1 after a failure

    ~SporthInterpreter() {
        delete pending.exchange(nullptr);
        delete current;
    }
};
