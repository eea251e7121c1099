#pragma once

#include "SXInput.h"

class AVAudioNode;

// A platform node standing as an input and output of the connection layer: its output node and its
// input node are the platform node itself.
class SXAVAudioNodeAdapter : public SXInput {
public:
    explicit SXAVAudioNodeAdapter(std::shared_ptr<AVAudioNode> node) : node_(std::move(node)) {}
    static std::shared_ptr<SXAVAudioNodeAdapter> make(std::shared_ptr<AVAudioNode> node) {
        return std::make_shared<SXAVAudioNodeAdapter>(std::move(node));
    }

    std::shared_ptr<AVAudioNode> outputNode() const override { return node_; }

private:
    std::shared_ptr<AVAudioNode> node_;
};
