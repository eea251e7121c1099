/*
 * Turns Sporth text into a flat list of instructions and runs that list in passes over one stack.
 * Compiling executes each token as soon as it is added, which is the create pass; after it come
 * one init pass, any number of compute passes and one destroy pass. A word has a single function
 * for all of them and tells them apart by the mode in the plumber_data it is given. Words reach
 * named tables and custom functions through the program passed in each call. The program owns its
 * instructions and tables, and releases them in destroy.
 */
#include "SporthProgram.h"

#include "SporthWords.h"

#include <charconv>
#include <cstring>

namespace {

// Parentheses only separate: "(1 2)" gives the same tokens as "1 2".
bool isSeparator(char c) { return c == ' ' || c == '\n' || c == '(' || c == ')'; }

// Plain decimals only: an optional minus, digits, then optionally a point and more digits. Anything else
// (exponents, "inf", ".5", "+1") is no number, so it is looked up as a word and fails there.
bool isPlainNumber(std::string_view token) {
    std::size_t i = 0;
    if (i < token.size() && token[i] == '-') ++i;
    const std::size_t digitsStart = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    if (i == digitsStart) return false;
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    }
    return i == token.size();
}

// A string_view has no terminating zero and points into the caller's text, while the instructions
// need C strings that outlive the compile.
std::unique_ptr<char[]> copyText(std::string_view text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace

// The functions are taken by value, so clearing the interpreter's list for a later compile does
// not affect this program.
SporthProgram::SporthProgram(sp_data* sp, std::vector<SporthFunction> functions)
    : functions_(std::move(functions)) {
    context_.sp = sp;
    context_.stack = &stack_;
}

SporthProgram::~SporthProgram() { destroy(); }

// On failure the program has already been destroyed and only its error is of use. A null text
// compiles as an empty program.
bool SporthProgram::compile(plumber_data* pd, const char* text) {
    pd->mode = PLUMBER_CREATE;
    const std::string_view source = text ? text : "";
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (isSeparator(c)) {
            ++i;
            continue;
        }
        // A comment starts only where a token could: "a#b" is one token.
        if (c == '#') {
            while (i < source.size() && source[i] != '\n') ++i;
            continue;
        }
        bool ok;
        if (c == '"' || c == '\'') {
            // The string ends at the next quote of the same kind. There are no escapes, but the
            // other kind of quote may stand inside.
            const std::size_t close = source.find(c, i + 1);
            if (close == std::string_view::npos) {
                const std::string_view start = source.substr(i, 20);
                error_ = "Unterminated string: " + std::string(start);
                destroy();
                return false;
            }
            ok = compileToken(pd, source.substr(i + 1, close - i - 1), true);
            i = close + 1;
        } else {
            std::size_t end = i;
            while (end < source.size() && !isSeparator(source[end])) ++end;
            ok = compileToken(pd, source.substr(i, end - i), false);
            i = end;
        }
        if (!ok) {
            destroy();
            return false;
        }
    }
    // The outputs are the floats that the create pass leaves on the stack, so "1 2" has two;
    // strings left there do not count.
    outputCount_ = 0;
    for (int i = 0; i < stack_.pos; ++i) outputCount_ += stack_.stack[i].type == SPORTH_FLOAT ? 1 : 0;
    return true;
}

// Adds one instruction and executes it at once. Quotes decide first, so a quoted 12 is a string,
// and _abc is the string abc. The rest is a number or has to be a known word.
bool SporthProgram::compileToken(plumber_data* pd, std::string_view token, bool quoted) {
    SporthInstruction instruction;
    if (quoted || (!token.empty() && token[0] == '_')) {
        instruction.kind = SporthInstruction::Kind::string;
        instruction.text = copyText(quoted ? token : token.substr(1));
    } else if (isPlainNumber(token)) {
        instruction.kind = SporthInstruction::Kind::number;
        float value = 0;
        std::from_chars(token.data(), token.data() + token.size(), value);
        instruction.number = value;
    } else {
        instruction.word = SporthWords::find(token);
        if (!instruction.word) {
            error_ = "Could not find function called '" + std::string(token) + "'";
            return false;
        }
        instruction.kind = SporthInstruction::Kind::word;
        instruction.text = copyText(token);
    }
    // The characters sit in a heap block of their own, so this pointer stays right when the
    // instruction is moved into the vector or the vector grows.
    instruction.textPointer = instruction.text.get();
    instructions_.push_back(std::move(instruction));
    SporthInstruction& added = instructions_.back();

    // Cleared so that any text found here afterwards belongs to this token and can be used as the
    // detail.
    error_.clear();
    int status = SPORTH_OK;
    switch (added.kind) {
    case SporthInstruction::Kind::number: status = sporth_stack_push_float(&stack_, added.number); break;
    case SporthInstruction::Kind::string: status = sporth_stack_push_string(&stack_, &added.textPointer); break;
    case SporthInstruction::Kind::word: {
        SporthCall call{pd, &stack_, added, *this};
        status = added.word->run(call);
        break;
    }
    }
    if (status != SPORTH_OK || stack_.error > 0) {
        const std::string detail = error_.empty() ? "stack error" : error_;
        error_ = "Error at '" + std::string(token) + "': " + detail;
        return false;
    }
    return true;
}

bool SporthProgram::run(plumber_data* pd, int mode) {
    if (mode == PLUMBER_COMPUTE) {
        compute(pd);
        return true;
    }
    // The destroy mode is refused here, because that pass belongs to destroy(), which also frees
    // the tables.
    if (mode != PLUMBER_INIT || destroyed_) return false;
    // One init pass per program: a second would make every word's state again over the first.
    if (initialised_) return true;
    initialised_ = true;
    pd->mode = PLUMBER_INIT;
    for (SporthInstruction& instruction : instructions_) {
        int status = SPORTH_OK;
        switch (instruction.kind) {
        case SporthInstruction::Kind::number: status = sporth_stack_push_float(&stack_, instruction.number); break;
        case SporthInstruction::Kind::string:
            status = sporth_stack_push_string(&stack_, &instruction.textPointer);
            break;
        case SporthInstruction::Kind::word: {
            SporthCall call{pd, &stack_, instruction, *this};
            status = instruction.word->run(call);
            break;
        }
        }
        if (status != SPORTH_OK || stack_.error > 0) {
            // A number has no text, so its message shows an empty name.
            error_ = "Error at '" + std::string(instruction.textPointer ? instruction.textPointer : "") +
                     "' in the init pass";
            return false;
        }
    }
    return true;
}

// Numbers are pushed again but strings are not, so a word must keep what it needs from its strings
// in an earlier pass and not pop them here. Statuses are ignored: a failing word does not stop the
// ones after it.
void SporthProgram::compute(plumber_data* pd) {
    pd->mode = PLUMBER_COMPUTE;
    for (SporthInstruction& instruction : instructions_) {
        if (instruction.kind == SporthInstruction::Kind::word) {
            SporthCall call{pd, &stack_, instruction, *this};
            instruction.word->run(call);
        } else if (instruction.kind == SporthInstruction::Kind::number) {
            sporth_stack_push_float(&stack_, instruction.number);
        }
    }
}

// Runs once, whether reached from a failed compile or the destructor. The stack is emptied and
// nothing is pushed, so words get no arguments. After a failed compile the word that failed is
// called as well, as it was added before it ran. Tables go last, since words may still hold
// pointers to them.
void SporthProgram::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    context_.mode = PLUMBER_DESTROY;
    stack_.pos = 0;
    stack_.error = 0;
    for (SporthInstruction& instruction : instructions_) {
        if (instruction.kind != SporthInstruction::Kind::word) continue;
        SporthCall call{&context_, &stack_, instruction, *this};
        instruction.word->run(call);
    }
    instructions_.clear();
    for (Table& table : tables_) sp_ftbl_destroy(&table.table);
    tables_.clear();
}

// The table stays the program's own; the pointer is valid until destroy.
sp_ftbl* SporthProgram::table(std::string_view name) const {
    for (const Table& table : tables_)
        if (table.name == name) return table.table;
    return nullptr;
}

// Finds or makes the table for a list of values separated by spaces: "1 2 3" counts 3, and an
// empty list counts as 1. A table of that name with enough entries is returned with its contents
// unchanged. A shorter one is refilled in place, so pointers to it taken earlier still refer to
// the same table.
sp_ftbl* SporthProgram::makeTable(std::string_view name, const char* values) {
    std::size_t count = 0;
    for (const char* s = values; *s;) {
        while (*s == ' ') ++s;
        if (!*s) break;
        ++count;
        while (*s && *s != ' ') ++s;
    }
    if (count == 0) count = 1;
    if (sp_ftbl* existing = table(name)) {
        if (existing->size >= count) return existing;
        return sp_gen_vals(context_.sp, existing, values) == SP_OK ? existing : nullptr;
    }
    sp_ftbl* made = nullptr;
    if (sp_ftbl_create(context_.sp, &made, 1) != SP_OK) return nullptr;
    if (sp_gen_vals(context_.sp, made, values) != SP_OK) {
        // Not yet in tables_, so destroy() would not find it.
        sp_ftbl_destroy(&made);
        return nullptr;
    }
    tables_.push_back(Table{std::string(name), made});
    return made;
}

// The first match wins, so a later function registered under the same name is not reached.
const SporthFunction* SporthProgram::function(std::string_view name) const {
    for (const SporthFunction& f : functions_)
        if (f.name == name) return &f;
    return nullptr;
}
