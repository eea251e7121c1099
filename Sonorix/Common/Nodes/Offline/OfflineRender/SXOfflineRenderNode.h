#pragma once

#include "SXInput.h"
#include "SXNode.h"
#include "SXOfflineRenderAudioUnit.h"

#include <memory>
#include <optional>

// Renders the chain connected to its input faster than real time, into a file or a PCM buffer, while the
// engine keeps running. Meanwhile the engine hears nothing from this branch. Not toggleable.
class SXOfflineRenderNode : public SXNode, public SXInput {
public:
    using SXAudioUnitType = SXOfflineRenderAudioUnit;
    static AudioComponentDescription ComponentDescription();

    SXOfflineRenderNode() = default;
    // Registers and instantiates the unit (not attached to the engine: connecting does that); the input,
    // when given, feeds the node's next free bus. Instantiation problems are logged only.
    static std::shared_ptr<SXOfflineRenderNode> make(const std::shared_ptr<SXNode>& input = nullptr);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXOfflineRenderAudioUnit>& internalAU() const { return internalAU_; }

    // True lets the engine's render calls pass the input through; false silences them. False without a unit.
    bool internalRenderEnabled() const;
    void setInternalRenderEnabled(bool enabled);

    // Both throw the unit's error (NSError) when the render fails, or NSError(kAudioUnitErr_Uninitialized)
    // when there is no unit.
    void renderToURL(const URL& url, double duration, const std::optional<nlohmann::json>& settings = std::nullopt);
    std::shared_ptr<AVAudioPCMBuffer> renderToBuffer(double duration);

    // The completion of the unit's instantiation (also for tests of its failure paths).
    static void instantiated(const std::weak_ptr<SXOfflineRenderNode>& weakNode, const std::shared_ptr<SXNode>& input,
                             const std::shared_ptr<AVAudioUnit>& unit, std::exception_ptr error);

private:

    std::shared_ptr<SXOfflineRenderAudioUnit> internalAU_;
};
