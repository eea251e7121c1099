#pragma once

#include "SXOperationBase.h"

#include <memory>
#include <string>
#include <vector>

class SXStereoOperation;

// One value per frame, computed by the language: a word applied to its inputs, or a fixed text. Generating a
// program writes savedLocation on the operations it visits, so one tree is generated on one thread at a time.
class SXOperation : public SXOperationBase, public std::enable_shared_from_this<SXOperation> {
public:
    // The word applied to the inputs (first input pushed first), with a setup text written once before it.
    static std::shared_ptr<SXOperation> make(std::string module, std::string setup,
                                             std::vector<std::shared_ptr<SXParameter>> inputs);
    // A fixed text, the whole expression.
    static std::shared_ptr<SXOperation> make(std::string valueText);
    // A number's decimal text ("440.0"), with no space after it.
    static std::shared_ptr<SXOperation> make(double value);

    // The complete program with this operation as root.
    std::string programText() const { return generateProgram(false); }

    std::shared_ptr<SXOperation> toMono() const override;

    std::shared_ptr<SXOperation> abs() const { return unary("abs"); }
    std::shared_ptr<SXOperation> floor() const { return unary("floor"); }
    std::shared_ptr<SXOperation> fract() const { return unary("frac"); }
    std::shared_ptr<SXOperation> log() const { return unary("log"); }
    std::shared_ptr<SXOperation> log10() const { return unary("log10"); }
    std::shared_ptr<SXOperation> round() const { return unary("round"); }
    std::shared_ptr<SXOperation> midiNoteToFrequency() const { return unary("mtof"); }

    // Register reads: "(0 p) " (parameter 0, the generator's trigger), parameters 0 ... 13, the effect's inputs.
    // Made once on first use; a setter replaces the value for later readers.
    static std::shared_ptr<SXOperation> trigger();
    static void setTrigger(std::shared_ptr<SXOperation> operation);
    static std::vector<std::shared_ptr<SXOperation>> parameters();
    static void setParameters(std::vector<std::shared_ptr<SXOperation>> operations);
    static std::shared_ptr<SXOperation> leftInput();
    static void setLeftInput(std::shared_ptr<SXOperation> operation);
    static std::shared_ptr<SXOperation> rightInput();
    static void setRightInput(std::shared_ptr<SXOperation> operation);

    SXOperation(std::string module, std::string setup, std::vector<std::shared_ptr<SXParameter>> inputs)
        : SXOperationBase(std::move(module), std::move(setup), std::move(inputs)) {}
    explicit SXOperation(std::string valueText) : SXOperationBase(std::move(valueText)) {}

private:
    std::shared_ptr<SXOperation> unary(const char* word) const;
};

// The unary operations as free functions.
std::shared_ptr<SXOperation> abs(const std::shared_ptr<SXOperation>& operation);
std::shared_ptr<SXOperation> floor(const std::shared_ptr<SXOperation>& operation);
std::shared_ptr<SXOperation> fract(const std::shared_ptr<SXOperation>& operation);
std::shared_ptr<SXOperation> log(const std::shared_ptr<SXOperation>& operation);
std::shared_ptr<SXOperation> log10(const std::shared_ptr<SXOperation>& operation);
std::shared_ptr<SXOperation> round(const std::shared_ptr<SXOperation>& operation);
