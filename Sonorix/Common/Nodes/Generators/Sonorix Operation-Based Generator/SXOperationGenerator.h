#pragma once

#include "SXCustomUgen.h"
#include "SXNode.h"
#include "SXOperation.h"
#include "SXOperationGeneratorAudioUnit.h"
#include "SXToggleable.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A generator whose sound is a program of the stack language, run once per frame while started: registers
// 0 ... 13 hold the 14 parameters (a trigger holds its register at 1 for one process call), and the values
// the program leaves are the outputs, the topmost for channel 0. It starts stopped and silent. A program that
// does not compile (logged) never runs, and the generator is silent until one compiles.
// "isStarted" is published by key.
class SXOperationGenerator : public SXNode, public SXToggleable {
public:
    using SXAudioUnitType = SXOperationGeneratorAudioUnit;
    using OperationsClosure =
        std::function<std::vector<std::shared_ptr<SXOperation>>(std::vector<std::shared_ptr<SXOperation>> parameters)>;
    using OperationClosure =
        std::function<std::shared_ptr<SXComputedParameter>(std::vector<std::shared_ptr<SXOperation>> parameters)>;
    static AudioComponentDescription ComponentDescription();

    SXOperationGenerator();
    ~SXOperationGenerator() override = default;

    // A generator without a unit: every operation does nothing.
    static std::shared_ptr<SXOperationGenerator> make();
    static std::shared_ptr<SXOperationGenerator> make(const std::string& sporth,
                                                      std::vector<std::shared_ptr<SXCustomUgen>> customUgens = {});
    // As the effect's, the closure given only the parameters.
    static std::shared_ptr<SXOperationGenerator> make(int channelCount, const OperationsClosure& operations);
    static std::shared_ptr<SXOperationGenerator> make(const OperationClosure& operation);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXOperationGeneratorAudioUnit>& internalAU() const { return internalAU_; }
    const std::vector<std::shared_ptr<SXCustomUgen>>& customUgens() const { return customUgens_; }

    const std::string& sporth() const { return sporth_; }
    // Stores the text and restarts with it: the program starts afresh.
    void setSporth(const std::string& text);
    // Register 0 ... 13 reads 1 for the whole next process call, then 0; other indices are ignored (logged).
    void trigger(int index);
    // Stops, registers the custom words again (in place of the earlier ones), recompiles, starts.
    void restart();

    std::vector<double> parameters() const;
    void setParameters(const std::vector<double>& values);

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

protected:
    // The designated set-up, for derived generators made in two steps.
    static void setUp(const std::shared_ptr<SXOperationGenerator>& node, const std::string& sporth,
                      std::vector<std::shared_ptr<SXCustomUgen>> customUgens);

private:
    std::shared_ptr<SXOperationGeneratorAudioUnit> internalAU_;
    std::string sporth_;
    std::vector<std::shared_ptr<SXCustomUgen>> customUgens_;
};
