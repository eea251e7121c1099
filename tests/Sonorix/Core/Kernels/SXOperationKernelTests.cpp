#include "KernelBuffers.h"
#include "SXOperationEffectDSPKernel.h"
#include "SXOperationGeneratorDSPKernel.h"
#include "SXOperationPrograms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A program leaving two values a frame, as the generated ones and the periodic function's do, plays on one or three
// channels for good, in the effect and the generator alike: the values go to the channels topmost first, a channel
// past them is silent, and nothing builds up on the stack or runs it dry (either of which would latch its error
// and silence the node after a few frames).
TEST(SXOperationKernel, AProgramForTwoChannelsPlaysOnOneOrThreeForGood) {
    struct Case {
        bool effect;
        int32_t channels;
        std::vector<float> expected;  // per channel, every frame
    };
    const auto halfTheLeft = SXOperationPrograms::forOperation(
        SXOperation::make("*", "", {SXOperation::leftInput(), SXOperation::make(0.5)}));
    ASSERT_TRUE(halfTheLeft);
    for (const Case& c : {Case{true, 1, {0.25f}}, Case{true, 3, {0.25f, 0.25f, 0.0f}}, Case{false, 1, {0.75f}},
                          Case{false, 3, {0.75f, 0.25f, 0.0f}}}) {
        SCOPED_TRACE(std::string(c.effect ? "effect" : "generator") + " on " + std::to_string(c.channels));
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
        kernel->start();
        for (int call = 0; call < 8; ++call) {
            kernel->process(256, 0);
            for (int32_t channel = 0; channel < c.channels; ++channel)
                ASSERT_EQ(buffers.out[std::size_t(channel)], std::vector<float>(256, c.expected[std::size_t(channel)]))
                    << "call " << call << ", channel " << channel;
        }
    }
}
