/*
 * Builds stereo operations and derives mono ones by applying a Sporth word to the pair. Objects
 * must be owned by a shared_ptr, as make arranges, because the derivations go through
 * shared_from_this. The effect's input operation is one process-wide object behind a mutex.
 */
#include "SXStereoOperation.h"

#include "SXOperation.h"

#include <mutex>

namespace {

std::mutex inputMutex;

// Callers hold inputMutex: the static's one-time initialization does not cover later replacement.
std::shared_ptr<SXStereoOperation>& storedInput() {
    static std::shared_ptr<SXStereoOperation> input = SXStereoOperation::make("((14 p) (15 p))");
    return input;
}

}  // namespace

std::shared_ptr<SXStereoOperation> SXStereoOperation::make(std::string module, std::string setup,
                                                           std::vector<std::shared_ptr<SXParameter>> inputs) {
    return std::make_shared<SXStereoOperation>(std::move(module), std::move(setup), std::move(inputs));
}

std::shared_ptr<SXStereoOperation> SXStereoOperation::make(std::string valueText) {
    return std::make_shared<SXStereoOperation>(std::move(valueText));
}

std::shared_ptr<SXOperation> SXStereoOperation::channelOperation(const char* word) const {
    return SXOperation::make(word, "", {toStereo()});
}

std::shared_ptr<SXOperation> SXStereoOperation::toMono() const { return channelOperation("add"); }
// Right lies on top of the stack, so one drop leaves left; swapping first leaves right.
std::shared_ptr<SXOperation> SXStereoOperation::left() const { return channelOperation("drop"); }
std::shared_ptr<SXOperation> SXStereoOperation::right() const { return channelOperation("swap drop"); }

std::shared_ptr<SXStereoOperation> SXStereoOperation::toStereo() const {
    return std::const_pointer_cast<SXStereoOperation>(shared_from_this());
}

std::shared_ptr<SXStereoOperation> SXStereoOperation::input() {
    std::lock_guard lock(inputMutex);
    return storedInput();
}

void SXStereoOperation::setInput(std::shared_ptr<SXStereoOperation> operation) {
    std::lock_guard lock(inputMutex);
    storedInput() = std::move(operation);
}
