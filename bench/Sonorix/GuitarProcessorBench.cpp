// Cost of the guitar-amp processor per stereo frame: its kernel alone (six rampers and six equaliser designs
// while gains move, then saturation and filtering), and its unit's whole render call (input pull, parameter
// events, kernel). See StereoFrameBench.h for the measure and its reference.

#include "SXRhinoGuitarProcessor.h"
#include "SXRhinoGuitarProcessorAudioUnit.h"
#include "SXRhinoGuitarProcessorDSPKernel.h"
#include "StereoFrameBench.h"

namespace {

using namespace StereoFrameBench;

void Chain_Kernel_GuitarProcessor(benchmark::State& state) {
    SXRhinoGuitarProcessorDSPKernel kernel;
    kernel.init(2, kRate);
    kernel.reset();
    kernel.setDistortion(6);
    measure(state, [&](Block& b) {
        kernel.setBuffers(b.inList(), b.outList());
        kernel.processWithEvents(nullptr, kBlock, nullptr);
    });
}
BENCHMARK(Chain_Kernel_GuitarProcessor);

void Chain_Unit_GuitarProcessor(benchmark::State& state) {
    auto unit = std::make_shared<SXRhinoGuitarProcessorAudioUnit>(SXRhinoGuitarProcessor::ComponentDescription(), 0);
    measureUnitRender(state, *unit, [&] { unit->setDistortion(6); });
}
BENCHMARK(Chain_Unit_GuitarProcessor);

}  // namespace
