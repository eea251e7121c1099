#pragma once

#include "SXCustomUgen.h"
#include "SXEffectAudioUnit.h"
#include "SXOperationEffectDSPKernel.h"

#include <string>
#include <vector>

// The operation effect's unit: one input bus, an empty parameter tree, 14 plain parameters, and a program
// compiled when render resources are allocated. Render resources need as many output channels as input, and a
// program that leaves a value a frame for each of them (else -10875, logged).
class SXOperationEffectAudioUnit : public SXEffectAudioUnit {
public:
    SXOperationEffectAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    ~SXOperationEffectAudioUnit() override;

    // Kept, and compiled at the next render-resource allocation; compiled at once when the unit already renders
    // (an engine may allocate as soon as the unit is attached, before the node hands it its program).
    void setSporth(const std::string& text);
    std::vector<double> parameters() const;
    // The first 14 numbers; 0 for those missing.
    void setParameters(const std::vector<double>& values) { kernel_.setParameters(values); }
    // The unit registers the ugen under its name at every compile, and keeps it for that.
    void addCustomUgen(const std::shared_ptr<SXCustomUgen>& ugen);

    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }
    bool isPlaying() const override { return kernel_.isPlaying(); }

    void createParameters() override;
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    SXOperationEffectDSPKernel& kernel() { return kernel_; }

private:
    SXOperationEffectDSPKernel kernel_;
};
