#pragma once

#include "sporth.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SporthProgram;
struct SporthInstruction;

// What a word sees when it runs: the state whose mode names the pass, the program's stack, its own
// instruction (with its state slot) and the program (tables, custom words, error text).
struct SporthCall {
    plumber_data* pd;
    sporth_stack* stack;
    SporthInstruction& instruction;
    SporthProgram& program;
};

// A built-in word: one function for all four passes.
struct SporthWord {
    const char* name;
    int (*run)(SporthCall& call);
};

// One compiled token. Strings keep their text here, at an address that stays put while the program grows, so
// the stack can point at it.
struct SporthInstruction {
    enum class Kind { number, string, word };
    Kind kind = Kind::number;
    SPFLOAT number = 0;
    std::unique_ptr<char[]> text;   // the string's characters, or the word's token
    char* textPointer = nullptr;    // text.get(), whose address push_string takes
    const SporthWord* word = nullptr;
    void* state = nullptr;          // the word's own state, made in the create pass
    plumber_dyn_func function = nullptr;  // a custom word's function and its user-data slot
    void* userData = nullptr;
};

// A custom word registered for a compile.
struct SporthFunction {
    std::string name;
    plumber_dyn_func function;
    void* userData;
};

// A compiled program with its stack, tables and custom words. Compiling and the init and destroy passes
// allocate; the compute pass does not.
class SporthProgram {
public:
    SporthProgram(sp_data* sp, std::vector<SporthFunction> functions);
    ~SporthProgram();
    SporthProgram(const SporthProgram&) = delete;
    SporthProgram& operator=(const SporthProgram&) = delete;

    // The create pass over the text with the given state (its mode is set to create). On failure the partial
    // program is destroyed and error() names the token.
    bool compile(plumber_data* pd, const char* text);
    // Runs the init or compute pass with the given state. False when a word failed in the init pass.
    bool run(plumber_data* pd, int mode);
    // The compute pass; allocates nothing.
    void compute(plumber_data* pd);

    sporth_stack& stack() { return stack_; }
    // The numbers a frame leaves on the stack, as the create pass left them (strings are not pushed when
    // computing); 0 before a compile.
    int outputCount() const { return outputCount_; }
    // A state of the program's own, for passes run away from the host's state (a compile while the host's
    // program runs, the destroy pass).
    plumber_data& context() { return context_; }
    const std::string& error() const { return error_; }
    void setError(std::string error) { error_ = std::move(error); }

    // Tables by name; makeTable keeps an existing table of that name when it is at least as large, and grows
    // it in place otherwise, so that words holding it keep a valid table.
    sp_ftbl* table(std::string_view name) const;
    sp_ftbl* makeTable(std::string_view name, const char* values);
    // The first custom word registered under the name, or null.
    const SporthFunction* function(std::string_view name) const;

private:
    struct Table {
        std::string name;
        sp_ftbl* table;
    };

    bool compileToken(plumber_data* pd, std::string_view token, bool quoted);
    void destroy();

    std::vector<SporthInstruction> instructions_;
    std::vector<Table> tables_;
    std::vector<SporthFunction> functions_;
    sporth_stack stack_{};
    plumber_data context_{};
    std::string error_;
    int outputCount_ = 0;
    bool initialised_ = false;
    bool destroyed_ = false;
};
