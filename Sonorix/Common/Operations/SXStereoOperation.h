#pragma once

#include "SXOperationBase.h"

#include <memory>
#include <string>
#include <vector>

// A pair of values per frame, left below right on the stack. It is never stored in the table: where it feeds
// another operation its text is written inline.
class SXStereoOperation : public SXOperationBase, public std::enable_shared_from_this<SXStereoOperation> {
public:
    static std::shared_ptr<SXStereoOperation> make(std::string module, std::string setup,
                                                   std::vector<std::shared_ptr<SXParameter>> inputs);
    static std::shared_ptr<SXStereoOperation> make(std::string valueText);

    // The complete program with this operation as root; it always creates the table, empty or not.
    std::string programText() const { return generateProgram(true); }

    // Left plus right.
    std::shared_ptr<SXOperation> toMono() const override;
    std::shared_ptr<SXOperation> left() const;
    std::shared_ptr<SXOperation> right() const;
    std::shared_ptr<SXStereoOperation> toStereo() const override;

    // The effect's two inputs, "((14 p) (15 p))". Made once on first use; the setter replaces it.
    static std::shared_ptr<SXStereoOperation> input();
    static void setInput(std::shared_ptr<SXStereoOperation> operation);

    SXStereoOperation(std::string module, std::string setup, std::vector<std::shared_ptr<SXParameter>> inputs)
        : SXOperationBase(std::move(module), std::move(setup), std::move(inputs)) {}
    explicit SXStereoOperation(std::string valueText) : SXOperationBase(std::move(valueText)) {}

private:
    std::shared_ptr<SXOperation> channelOperation(const char* word) const;
};
