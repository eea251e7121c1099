/*
 * Joins operation programs so that the values for the channels end up on the interpreter's stack
 * in the right order. Unusable input gives an empty optional instead of a partial program.
 */
#include "SXOperationPrograms.h"

#include "SXStereoOperation.h"

std::optional<std::string> SXOperationPrograms::forChannels(
    const std::vector<std::shared_ptr<SXOperation>>& operations, int channelCount) {
    // Any count other than 2 is treated as one channel, and surplus operations are ignored.
    const std::size_t needed = channelCount == 2 ? 2 : 1;
    if (operations.size() < needed) return std::nullopt;
    for (std::size_t i = 0; i < needed; ++i)
        if (!operations[i]) return std::nullopt;
    if (channelCount == 2) return operations[1]->programText() + " " + operations[0]->programText();
    return operations[0]->programText();
}

std::optional<std::string> SXOperationPrograms::forOperation(const std::shared_ptr<SXComputedParameter>& operation) {
    if (operation && SXOperationBase::isPlainOperation(*operation))
        return static_cast<SXOperation&>(*operation).programText() + " dup ";
    // A null operation also reaches this cast, which yields null and so no program.
    if (auto stereo = std::dynamic_pointer_cast<SXStereoOperation>(operation)) return stereo->programText() + " swap ";
    return std::nullopt;
}
