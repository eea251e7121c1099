/*
 * Runs six kernels in turn through one 64-cycle loop and expects no allocation in cycles 1 to 63.
 * Each kernel supplies a callback that changes its state, hands over the buffers and renders one
 * block. The kernels share one set of buffers and one allocation counter, which the helper refills
 * and resets for each run. Stopping and restarting happen inside the callbacks, so these
 * transitions are counted too.
 */
#include "SXAutoPannerDSP.h"
#include "SXBalancerDSPKernel.h"
#include "SXFrequencyTrackerDSPKernel.h"
#include "SXOscillatorDSP.h"
#include "SXStereoFieldLimiterDSP.h"
#include "SXTesterDSPKernel.h"

#include "AllocationCounter.h"
#include "KernelBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kFrames = 512;

// Renders 64 cycles of a stereo sine, changing what `change` changes before each; counts allocations on this
// thread after the first cycle.
std::size_t allocationsAfterFirstCycle(const std::function<void(int cycle, AudioBufferList* in, AudioBufferList* out,
                                                                const AudioTimeStamp&)>& cycle,
                                       KernelBuffers& buffers) {
    // The input is written anew on each call because the in-place runs below leave their output in
    // it.
    for (UInt32 i = 0; i < kFrames; ++i)
        buffers.in[0][i] = buffers.in[1][i] = 0.5f * float(std::sin(2 * M_PI * 440 * i / 44100.0));
    AudioTimeStamp timestamp{};
    // Cycle 0 runs before the reset, so whatever a kernel allocates on its first render is not
    // held against it.
    cycle(0, buffers.inList(), buffers.outList(), timestamp);
    AllocationCounter::reset();
    for (int n = 1; n < 64; ++n) {
        timestamp.mSampleTime += kFrames;
        // The scope spans the whole callback, so setters, stop and start must not allocate either.
        AllocationCounter::Scope watch;
        cycle(n, buffers.inList(), buffers.outList(), timestamp);
    }
    return AllocationCounter::count();
}

template <typename Kernel>
void withTable(Kernel& dsp) {
    // The table is sized first, then filled with one sine period, and init comes last to set the
    // kernel up again with it. Without a table the panner only copies its input, and its panning
    // would go unmeasured.
    dsp.setupWaveform(256);
    for (uint32_t i = 0; i < 256; ++i) dsp.setWaveformValue(i, float(std::sin(2 * M_PI * i / 256.0)));
    dsp.init(2, 44100);
}

// Every kernel of the generators, mixers and analysers renders without allocating once running, while its
// values change and it starts and stops.
TEST(SXMixingAndAnalysisKernelsRealtime, RenderingAllocatesNothing) {
    KernelBuffers buffers(2, kFrames);

    std::unique_ptr<SXOscillatorDSP> oscillator(static_cast<SXOscillatorDSP*>(createOscillatorDSP(2, 44100)));
    withTable(*oscillator);
    oscillator->start();
    EXPECT_EQ(allocationsAfterFirstCycle(
                  [&](int n, AudioBufferList*, AudioBufferList* out, const AudioTimeStamp& ts) {
                      oscillator->setParameter(SXOscillatorDSP::frequencyAddress, n % 2 ? 110.0f : 880.0f, false);
                      oscillator->setParameter(SXOscillatorDSP::detuningOffsetAddress, float(n), false);
                      // Cycles 30 to 39 render while stopped, and cycle 40 is the first after the
                      // restart.
                      if (n == 30) oscillator->stop();
                      if (n == 40) oscillator->start();
                      oscillator->setOutputBuffer(out);
                      oscillator->processWithEvents(&ts, kFrames, nullptr);
                  },
                  buffers),
              0u)
        << "oscillator";

    std::unique_ptr<SXAutoPannerDSP> panner(static_cast<SXAutoPannerDSP*>(createAutoPannerDSP(2, 44100)));
    withTable(*panner);
    std::unique_ptr<SXDSPBase> limiter(createStereoFieldLimiterDSP(2, 44100));
    for (SXDSPBase* dsp : {static_cast<SXDSPBase*>(panner.get()), limiter.get()}) {
        EXPECT_EQ(allocationsAfterFirstCycle(
                      [&](int n, AudioBufferList* in, AudioBufferList*, const AudioTimeStamp& ts) {
                          dsp->setParameter(0, n % 2 ? 0.2f : 0.9f, false);
                          if (n == 30) dsp->stop();
                          if (n == 40) dsp->start();
                          // Each cycle therefore reads what the one before it wrote, not the
                          // original sine.
                          dsp->setBuffers(in, in);  // in place, as the units allow
                          dsp->processWithEvents(&ts, kFrames, nullptr);
                      },
                      buffers),
                  0u);
    }

    SXBalancerDSPKernel balancer;
    balancer.init(2, 44100);
    // The comparator signal has its own mono buffers, which must outlive the run because the
    // callback hands them over every cycle.
    KernelBuffers comparator(1, kFrames, 0.3f);
    EXPECT_EQ(allocationsAfterFirstCycle(
                  [&](int n, AudioBufferList* in, AudioBufferList* out, const AudioTimeStamp& ts) {
                      if (n == 30) balancer.stop();
                      if (n == 40) balancer.start();
                      balancer.setBuffers(in, out);
                      balancer.setComparatorBuffers(comparator.inList());
                      balancer.processWithEvents(&ts, kFrames, nullptr);
                  },
                  buffers),
              0u)
        << "balancer";

    SXFrequencyTrackerDSPKernel tracker;
    tracker.setHopSize(512);
    tracker.init(2, 44100);
    EXPECT_EQ(allocationsAfterFirstCycle(
                  [&](int n, AudioBufferList* in, AudioBufferList* out, const AudioTimeStamp& ts) {
                      if (n == 30) tracker.stop();
                      if (n == 40) tracker.start();
                      tracker.setBuffers(in, out);
                      tracker.processWithEvents(&ts, kFrames, nullptr);
                  },
                  buffers),
              0u)
        << "tracker";

    SXTesterDSPKernel tester;
    tester.init(2, 44100);
    // The total is less than the 64 x 512 = 32768 frames offered and no multiple of 512: 39 full
    // cycles make 19968, leaving 32 frames for the next. The limit thus falls inside a block.
    tester.setTotalSamples(20000);
    tester.handOff().setRendering(true);
    EXPECT_EQ(allocationsAfterFirstCycle(
                  [&](int n, AudioBufferList* in, AudioBufferList* out, const AudioTimeStamp& ts) {
                      // This pause comes before the total can be reached, which is in cycle 39 at
                      // the earliest.
                      if (n == 10) tester.stop();
                      if (n == 12) tester.start();
                      tester.setBuffers(in, out);
                      tester.processWithEvents(&ts, kFrames, nullptr);
                  },
                  buffers),
              0u)
        << "tester";
    // Rendering is marked as ended before the count is read, and the count must match the total
    // exactly, not the next whole block.
    tester.handOff().setRendering(false);
    EXPECT_EQ(tester.samples(), 20000u);
}

}  // namespace
