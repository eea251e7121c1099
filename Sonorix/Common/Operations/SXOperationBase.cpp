/*
 * Turns a tree of operations into postfix program text. Generation clears old table locations,
 * lists the dependencies with operands first, then numbers and writes each one before the root's
 * own expression. The order matters because expressionText looks at its inputs' locations at the
 * moment of the call: an unnumbered input is written out in full, a numbered one becomes a table
 * read. With "(0 p) " as the input of abs, the input is stored in slot 0 and the root reads 0 "sx"
 * tget abs.
 */
#include "SXOperationBase.h"

#include "SXOperation.h"

#include <typeinfo>
#include <unordered_set>

namespace {

const char* const kTableReference = " \"sx\" tget ";
const char* const kHeaderStart = "\"sx\" \"";
const char* const kHeaderValue = "0 ";
const char* const kHeaderEnd = "\" gen_vals \n";
const char* const kLineEnd = " \n";
const char* const kStoreSuffix = " \"sx\" tset\n";

void appendFlattened(const SXOperationBase& operation, std::vector<std::shared_ptr<SXOperation>>& list) {
    for (const auto& dependency : operation.dependencies()) {
        if (!dependency) continue;
        // Recursing before adding puts an operation's own dependencies ahead of it, so they are
        // stored before it reads them.
        appendFlattened(*dependency, list);
        list.push_back(dependency);
    }
}

// A location left by an earlier program would name a slot that holds something else in this one: every
// operation below the root starts the generation unstored.
void resetSavedLocations(const SXOperationBase& root) {
    std::unordered_set<const SXOperationBase*> visited;
    std::vector<const SXOperationBase*> pending{&root};
    while (!pending.empty()) {
        const SXOperationBase* operation = pending.back();
        pending.pop_back();
        for (const auto& input : operation->inputs()) {
            // The walk follows inputs rather than dependencies, and accepts every SXOperationBase.
            // An operation that is not stored itself still prints its inputs' locations, so those
            // must be cleared too.
            auto* child = dynamic_cast<SXOperationBase*>(input.get());
            // Inputs may be shared between operations; the visited set makes the walk enter each
            // one once.
            if (!child || !visited.insert(child).second) continue;
            if (child != &root) child->setSavedLocation(-1);
            pending.push_back(child);
        }
    }
}

}  // namespace

SXOperationBase::SXOperationBase(std::string module, std::string setup, std::vector<std::shared_ptr<SXParameter>> inputs)
    : inputs_(std::move(inputs)), setupSporth_(std::move(setup)), module_(std::move(module)) {
    // Other inputs are left out here and written inline by expressionText. setInputs does not
    // rebuild this list; setDependencies replaces it.
    for (const auto& input : inputs_)
        if (input && isPlainOperation(*input)) dependencies_.push_back(std::static_pointer_cast<SXOperation>(input));
}

// typeid on a polymorphic reference gives the dynamic type, so a subclass does not match.
bool SXOperationBase::isPlainOperation(const SXParameter& parameter) { return typeid(parameter) == typeid(SXOperation); }

std::vector<std::shared_ptr<SXOperation>> SXOperationBase::flattenedDependencies() const {
    std::vector<std::shared_ptr<SXOperation>> all;
    appendFlattened(*this, all);
    std::vector<std::shared_ptr<SXOperation>> kept;
    std::unordered_set<std::string> texts;
    // Keeping the first of equal texts preserves the operands-first order. If abs and floor of the
    // same x feed the root, the list x, abs, x, floor becomes x, abs, floor, in slots 0, 1 and 2.
    // During generation the locations are still cleared, so full expressions are compared.
    for (auto& operation : all)
        if (texts.insert(operation->expressionText()).second) kept.push_back(std::move(operation));
    return kept;
}

std::string SXOperationBase::expressionText() const {
    // A fixed text takes precedence over the module and inputs.
    if (!valueText_.empty()) return valueText_;
    std::string text;
    for (const auto& input : inputs_) {
        if (!input) continue;
        if (isPlainOperation(*input)) {
            const auto& operation = static_cast<const SXOperation&>(*input);
            if (operation.savedLocation() >= 0) {
                text += std::to_string(operation.savedLocation()) + kTableReference;
            } else {
                text += operation.expressionText();
                // A fixed text such as "440.0" ends in no space and would run into the next word.
                if (text.empty() || text.back() != ' ') text += ' ';
            }
        } else {
            text += input->description() + " ";
        }
    }
    return text + module_ + " ";
}

std::string SXOperationBase::generateProgram(bool alwaysWriteTable) const {
    resetSavedLocations(*this);
    const auto stored = flattenedDependencies();
    std::string text;
    if (!stored.empty() || alwaysWriteTable) {
        text += kHeaderStart;
        // One initial value per slot: two stored operations give "0 0 ".
        for (std::size_t i = 0; i < stored.size(); ++i) text += kHeaderValue;
        text += kHeaderEnd;
    }
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto& operation = stored[i];
        // Later expressions need this number to read the slot. Setting it before writing this
        // operation's own text is harmless, since expressionText checks the locations of inputs,
        // not its own.
        operation->setSavedLocation(int64_t(i));
        text += operation->setupSporth() + kLineEnd;
        text += operation->expressionText() + " " + std::to_string(i) + kStoreSuffix;
    }
    text += setupSporth_ + kLineEnd;
    text += expressionText() + kLineEnd;
    return text;
}
