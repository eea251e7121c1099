#pragma once

#include "BufferedOutputBus.h"
#include "SXAudioUnit.h"
#include "SXCustomUgen.h"
#include "SXOperationGeneratorDSPKernel.h"

#include <string>
#include <vector>

// The operation generator's unit: no input, an empty parameter tree, 14 plain parameters and triggers. A new
// program is compiled at once and taken by the render thread at its next cycle. Render resources are refused
// (-10875, logged) for a format with more channels than the program leaves values a frame.
class SXOperationGeneratorAudioUnit : public SXAudioUnit {
public:
    SXOperationGeneratorAudioUnit(const AudioComponentDescription& description,
                                  AudioComponentInstantiationOptions options);
    ~SXOperationGeneratorAudioUnit() override;

    // Stores the text and compiles it now; false (logged) when it does not compile or leaves too few values for
    // the unit's channels, the unit then silent.
    bool setSporth(const std::string& text);
    std::vector<double> parameters() const;
    void setParameters(const std::vector<double>& values) { kernel_.setParameters(values); }
    // The unit registers the ugen under its name at every compile, and keeps it for that.
    void addCustomUgen(const std::shared_ptr<SXCustomUgen>& ugen);
    // Replaces the registered ugens.
    void setCustomUgens(const std::vector<std::shared_ptr<SXCustomUgen>>& ugens);
    // Registers 0 ... 13; any other index is ignored and logged.
    void trigger(int index);

    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }
    bool isPlaying() const override { return kernel_.isPlaying(); }

    void createParameters() override;
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    SXOperationGeneratorDSPKernel& kernel() { return kernel_; }

private:
    SXOperationGeneratorDSPKernel kernel_;
    BufferedOutputBus outputBusBuffer_;
};
