/*
 * Connects the wave-table kernel to the audio unit machinery: parameters, formats, render
 * resources and the render block. createParameters gives the kernel a provisional format and
 * builds a parameter tree whose observer feeds rate and volume to the kernel's rampers.
 * allocateRenderResources later replaces that format with the output bus's own and marks the
 * kernel as set up. The setters, the parameter tree and the render block work on the same kernel.
 */
#include "SXWaveTableAudioUnit.h"

#include "AUParameterHelpers.h"
#include "GeneratorRenderBlock.h"
#include "SXSettings.h"

#include <algorithm>

SXWaveTableAudioUnit::SXWaveTableAudioUnit(const AudioComponentDescription& description,
                                           AudioComponentInstantiationOptions options)
    : SXAudioUnit(description, options) {
    followRendering(kernel_.handOff());
    // A virtual call made from here reaches this class's overrides and finds kernel_ constructed;
    // neither would hold inside the SXAudioUnit constructor.
    ensureInitialised();
}

SXWaveTableAudioUnit::~SXWaveTableAudioUnit() {
    // Covers a unit destroyed with its resources still allocated. It has to happen in this body,
    // since kernel_ is gone by the time the base destructor runs.
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}

void SXWaveTableAudioUnit::setShouldBypassEffect(bool bypass) {
    SXAudioUnit::setShouldBypassEffect(bypass);
    // Bypass is mapped onto playback: switching it off starts the kernel whether or not it was
    // playing before.
    if (bypass)
        kernel_.stop();
    else
        kernel_.start();
}

void SXWaveTableAudioUnit::createParameters() {
    setRampDuration(SXSettings::rampDuration());
    const AVAudioFormat format =
        AVAudioFormat::standardFormat(SXSettings::sampleRate(), SXSettings::channelCount()).value_or(AVAudioFormat());
    setDefaultFormat(format);
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    outputBusBuffer_.setUp(format, 2);

    using Kernel = SXWaveTableDSPKernel;
    struct Definition {
        const char* identifier;
        const char* name;
        AUParameterAddress address;
        AUValue min, max, initial;
    };
    const Definition definitions[] = {
        {"startPoint", "startPoint", Kernel::startPointAddress, 0, 1, 0},
        {"endPoint", "endPoint", Kernel::endPointAddress, 0, 1, 1},
        {"loopStartPoint", "loopStartPoint", Kernel::loopStartPointAddress, 0, 1, 0},
        {"loopEndPoint", "loopEndPoint", Kernel::loopEndPointAddress, 0, 1, 1},
        {"rate", "rate. A value of 1 is normal, 2 is double speed, 0.5 is halfspeed, etc.", Kernel::rateAddress,
         Kernel::kMinimumRate, Kernel::kMaximumRate, 1},
        {"volume", "volume", Kernel::volumeAddress, Kernel::kMinimumVolume, Kernel::kMaximumVolume, 1},
    };
    std::vector<std::shared_ptr<AUParameter>> parameters;
    for (const auto& d : definitions) {
        auto parameter = parameterWithIdentifier(d.identifier, d.name, d.address, d.min, d.max,
                                                 kAudioUnitParameterUnit_Generic);
        // The observer is not installed yet, so these initial values do not reach the kernel; the
        // rampers get theirs separately below.
        parameter->setValue(d.initial);
        parameters.push_back(parameter);
    }
    kernel_.rateRamper().setUIValue(std::clamp(1.0f, Kernel::kMinimumRate, Kernel::kMaximumRate));
    kernel_.volumeRamper().setUIValue(std::clamp(1.0f, Kernel::kMinimumVolume, Kernel::kMaximumVolume));
    auto tree = treeWithChildren(parameters);
    setParameterTree(tree);
    // The lambdas hold a plain this, as the tree belongs to the unit and owning the unit from it
    // would form a cycle. Rate and volume are clamped on the way in, so a rate of 12 becomes 10
    // and -12 becomes -10; writes to the four point addresses change nothing in the kernel.
    tree->setImplementorValueObserver([this](AUParameter* parameter, AUValue value) {
        switch (parameter->address()) {
            case Kernel::rateAddress:
                kernel_.rateRamper().setUIValue(std::clamp(value, Kernel::kMinimumRate, Kernel::kMaximumRate));
                break;
            case Kernel::volumeAddress:
                kernel_.volumeRamper().setUIValue(std::clamp(value, Kernel::kMinimumVolume, Kernel::kMaximumVolume));
                break;
            default: break;
        }
    });
    tree->setImplementorValueProvider([this](AUParameter* parameter) -> AUValue {
        switch (parameter->address()) {
            case Kernel::rateAddress: return kernel_.rateRamper().getUIValue();
            case Kernel::volumeAddress: return kernel_.volumeRamper().getUIValue();
            default: return 0;
        }
    });
}

void SXWaveTableAudioUnit::allocateRenderResources() {
    // Declared ahead of the check so that it spans the whole method, the early return included.
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    SXAudioUnit::allocateRenderResources();
    // Channels past the second repeat the second table, so the bus takes as many as the host's format has.
    const AVAudioFormat format = outputBus()->format();
    // The buffer has at least two channels even on a mono bus: one channel gives 2, six give 6.
    outputBusBuffer_.setUp(format, std::max<uint32_t>(format.channelCount(), 2));
    outputBusBuffer_.allocate(maximumFramesToRender());
    kernel_.init(int32_t(format.channelCount()), format.sampleRate());
    // From here on isSetUp() is true, and the node sends rate and volume through the parameters
    // instead of directly to the kernel.
    kernel_.setSetUp();
    kernel_.rateRamper().reset();
    kernel_.volumeRamper().reset();
}

void SXWaveTableAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    // Undoes the allocation in reverse order, the own buffer first and the base class last, with
    // the guard above alive until both are done.
    outputBusBuffer_.deallocate();
    SXAudioUnit::deallocateRenderResources();
}

AUInternalRenderBlock SXWaveTableAudioUnit::internalRenderBlock() {
    return generatorRenderBlock(outputBusBuffer_, kernel_);
}
