#pragma once

#include "SXComputedParameter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SXOperation;

// What both operation classes hold and how both turn into program text. An operation stands for one word of
// the language applied to its inputs, or for a fixed text. Operations that feed others are computed once per
// frame and kept in the shared table "sx"; generating a program numbers them there (savedLocation).
class SXOperationBase : public SXComputedParameter {
public:
    const std::vector<std::shared_ptr<SXParameter>>& inputs() const { return inputs_; }
    void setInputs(std::vector<std::shared_ptr<SXParameter>> inputs) { inputs_ = std::move(inputs); }
    int64_t savedLocation() const { return savedLocation_; }
    void setSavedLocation(int64_t location) { savedLocation_ = location; }
    // The inputs whose type is exactly SXOperation, in input order.
    const std::vector<std::shared_ptr<SXOperation>>& dependencies() const { return dependencies_; }
    void setDependencies(std::vector<std::shared_ptr<SXOperation>> dependencies) {
        dependencies_ = std::move(dependencies);
    }
    const std::string& valueText() const { return valueText_; }
    void setValueText(std::string text) { valueText_ = std::move(text); }
    const std::string& setupSporth() const { return setupSporth_; }
    void setSetupSporth(std::string text) { setupSporth_ = std::move(text); }
    const std::string& module() const { return module_; }
    void setModule(std::string module) { module_ = std::move(module); }

    // Every operation to store before this one is computed, in post-order, repeats (by text) removed.
    std::vector<std::shared_ptr<SXOperation>> flattenedDependencies() const;
    // The text computing this operation's value, its stored dependencies read from the table.
    std::string expressionText() const;
    std::string description() const override { return expressionText(); }

    // Whether the parameter is exactly an SXOperation (not a subclass): only those are stored.
    static bool isPlainOperation(const SXParameter& parameter);

protected:
    SXOperationBase() = default;
    SXOperationBase(std::string module, std::string setup, std::vector<std::shared_ptr<SXParameter>> inputs);
    explicit SXOperationBase(std::string valueText) : valueText_(std::move(valueText)) {}

    // The whole program with this operation as root; the table header is written when something is stored,
    // or always when alwaysWriteTable.
    std::string generateProgram(bool alwaysWriteTable) const;

private:
    std::vector<std::shared_ptr<SXParameter>> inputs_;
    int64_t savedLocation_ = -1;
    std::vector<std::shared_ptr<SXOperation>> dependencies_;
    std::string valueText_;
    std::string setupSporth_;
    std::string module_;
};
