#include "KernelBuffers.h"
#include "OSLog.h"
#include "SXOperationEffectDSPKernel.h"
#include "SXOperationGeneratorDSPKernel.h"
#include "SXOperationPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// A program leaving two values a frame, as the generated ones and the periodic function's do, in the effect and
// the generator alike: on one channel it plays for good, the topmost value on the channel and the other dropped
// (nothing builds up on the stack, which would latch its error and silence the node after a few frames); on three
// it leaves a channel without a value, so the kernel refuses that format with a logged error and renders as if
// stopped (the effect passes its input, the generator is silent).
TEST(SXOperationKernel, AProgramOfTwoValuesPlaysOnOneChannelForGoodAndIsRefusedOnThree) {
    struct Case {
        bool effect;
        int32_t channels;
        std::vector<float> expected;  // per channel, every frame
    };
    const auto halfTheLeft = SXOperationPrograms::forOperation(
        SXOperation::make("*", "", {SXOperation::leftInput(), SXOperation::make(0.5)}));
    ASSERT_TRUE(halfTheLeft);
    for (const Case& c : {Case{true, 1, {0.25f}}, Case{true, 3, {0.5f, 0.5f, 0.5f}}, Case{false, 1, {0.75f}},
                          Case{false, 3, {0.0f, 0.0f, 0.0f}}}) {
        SCOPED_TRACE(std::string(c.effect ? "effect" : "generator") + " on " + std::to_string(c.channels));
        OSLogCapture log;
        KernelBuffers buffers(UInt32(c.channels), 256);
        buffers.fill(0.5f);
        std::unique_ptr<SXOperationKernel> kernel;
        if (c.effect) {
            auto effect = std::make_unique<SXOperationEffectDSPKernel>();
            effect->setBuffers(buffers.inList(), buffers.outList());
            kernel = std::move(effect);
            kernel->setSporthCode(*halfTheLeft);
        } else {
            auto generator = std::make_unique<SXOperationGeneratorDSPKernel>();
            generator->outBufferListPtr = buffers.outList();
            kernel = std::move(generator);
            kernel->setSporthCode("0.25 0.75");
        }
        kernel->init(c.channels, 44100);
        const bool refused = c.channels > 2;
        EXPECT_EQ(kernel->refusesFormat(), refused);
        const auto entries = log.entries();
        EXPECT_EQ(std::ranges::count_if(entries, [](const OSLogEntry& e) {
                      return e.type == OSLogType::error &&
                             e.text.find("The operation program leaves 2 values a frame, fewer than the 3 channels") !=
                                 std::string::npos;
                  }),
                  refused ? 1 : 0);
        kernel->start();
        for (int call = 0; call < 8; ++call) {
            kernel->process(256, 0);
            for (int32_t channel = 0; channel < c.channels; ++channel)
                ASSERT_EQ(buffers.out[std::size_t(channel)], std::vector<float>(256, c.expected[std::size_t(channel)]))
                    << "call " << call << ", channel " << channel;
        }
    }
}
