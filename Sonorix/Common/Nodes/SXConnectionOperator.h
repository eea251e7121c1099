#pragma once

// The connection operator. `source >> effect >> mixer` connects each element to the next, adding to
// the connections each output already has, and gives the rightmost input. A platform node can stand on
// either side. The typed forms keep the right side's type for the result.

#include "AVAudioNode.h"
#include "SXAVAudioNodeAdapter.h"
#include "SXInput.h"
#include "SXInputConnection.h"

#include <concepts>
#include <memory>
#include <vector>

// Output to input: the input's next free bus.
template <std::derived_from<SXInput> In>
std::shared_ptr<In> operator>>(const std::shared_ptr<SXOutput>& left, const std::shared_ptr<In>& right) {
    left->connect(std::static_pointer_cast<SXInput>(right));
    return right;
}

// Output to a list of inputs: every bus chosen before anything is connected.
inline std::vector<std::shared_ptr<SXInput>> operator>>(const std::shared_ptr<SXOutput>& left,
                                                        const std::vector<std::shared_ptr<SXInput>>& right) {
    return left->connect(right);
}

// A list of outputs to one input: each output in turn, each taking the next free bus at its turn.
template <std::derived_from<SXInput> In>
std::shared_ptr<In> operator>>(const std::vector<std::shared_ptr<SXOutput>>& left, const std::shared_ptr<In>& right) {
    for (auto& output : left) output->connect(std::static_pointer_cast<SXInput>(right));
    return right;
}

// Output to a chosen bus of an input.
inline std::shared_ptr<SXInput> operator>>(const std::shared_ptr<SXOutput>& left,
                                           const std::shared_ptr<SXInputConnection>& right) {
    return left->connect(right->node(), right->bus());
}

inline std::vector<std::shared_ptr<SXInput>> operator>>(const std::shared_ptr<SXOutput>& left,
                                                        const std::vector<std::shared_ptr<SXInputConnection>>& right) {
    return left->connect(right);
}

inline void operator>>(const std::shared_ptr<SXOutput>& left, const AVAudioConnectionPoint& right) {
    left->connect(right);
}

// Platform nodes on either side.
inline std::shared_ptr<SXInput> operator>>(const std::shared_ptr<SXOutput>& left,
                                           const std::shared_ptr<AVAudioNode>& right) {
    return left->connect(std::static_pointer_cast<SXInput>(SXAVAudioNodeAdapter::make(right)));
}

template <std::derived_from<SXInput> In>
std::shared_ptr<In> operator>>(const std::shared_ptr<AVAudioNode>& left, const std::shared_ptr<In>& right) {
    return std::shared_ptr<SXOutput>(SXAVAudioNodeAdapter::make(left)) >> right;
}

inline std::shared_ptr<SXInput> operator>>(const std::shared_ptr<AVAudioNode>& left,
                                           const std::shared_ptr<AVAudioNode>& right) {
    return std::shared_ptr<SXOutput>(SXAVAudioNodeAdapter::make(left)) >> right;
}
