/*
 * Checks how the Soundpipe kernel base class renders and how it owns its context, through a
 * subclass that only doubles samples. The rendering tests init the kernel, hand it buffer lists
 * with setBuffers, then call process with a frame count and an offset into those lists. Output
 * memory starts at -9, which no expected result equals, so frames left unwritten show up.
 */
#include "SXSoundpipeDSPBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Doubles every sample while playing; shows its Soundpipe context.
class DoublingDSP : public SXSoundpipeDSPBase {
public:
    void processSample(int32_t, float* in, float* out) override { *out = 2.0f * *in; }
    const sp_data* context() const { return sp; }
};

// The lists hold raw pointers into the sample vectors, so these must not be resized while a kernel
// uses them.
struct Lists {
    explicit Lists(UInt32 channels, UInt32 frames, bool withInput = true)
        : in(channels), out(channels), inSamples(channels, std::vector<float>(frames)),
          outSamples(channels, std::vector<float>(frames, -9.0f)) {
        for (UInt32 c = 0; c < channels; ++c) {
            // Channels differ at the same frame, so a swap is noticed: frame 3 holds 0.13 on
            // channel 0 and 0.23 on channel 1.
            for (UInt32 f = 0; f < frames; ++f) inSamples[c][f] = float(c + 1) * 0.1f + float(f) * 0.01f;
            in.list()->mBuffers[c] = {1, frames * 4, inSamples[c].data()};
            out.list()->mBuffers[c] = {1, frames * 4, outSamples[c].data()};
        }
        if (!withInput) inList = nullptr;
    }
    AudioBufferListStorage in, out;
    std::vector<std::vector<float>> inSamples, outSamples;
    AudioBufferList* inList = in.list();
};

TEST(SoundpipeDSPBase, RendersThroughProcessSampleWhilePlayingAndPassesThroughWhenStopped) {
    DoublingDSP dsp;
    dsp.init(2, 44100);
    Lists lists(2, 16);
    dsp.setBuffers(lists.inList, lists.out.list());
    dsp.process(8, 0);
    dsp.stop();
    // The offset of 8 puts this stopped block in frames 8 to 15, behind the doubled ones.
    dsp.process(8, 8);
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 16; ++f) {
            const float expected = f < 8 ? 2.0f * lists.inSamples[c][f] : lists.inSamples[c][f];
            EXPECT_EQ(lists.outSamples[c][f], expected) << "channel " << c << " frame " << f;
        }
}

TEST(SoundpipeDSPBase, RepeatedInitKeepsOneContextAndUpdatesIt) {
    DoublingDSP dsp;
    EXPECT_EQ(dsp.context(), nullptr);
    dsp.init(2, 44100.9);
    const sp_data* first = dsp.context();
    ASSERT_NE(first, nullptr);
    // The fraction of 44100.9 is dropped, not rounded up.
    EXPECT_EQ(first->sr, 44100);
    dsp.init(1, 48000);
    EXPECT_EQ(dsp.context(), first);
    EXPECT_EQ(first->sr, 48000);
    EXPECT_EQ(first->nchan, 1);
}

TEST(SoundpipeDSPBase, NeverTouchesChannelsTheListsDoNotHold) {
    DoublingDSP dsp;
    dsp.init(2, 44100);
    // A mono output list for a stereo kernel, and a generator's missing input list.
    Lists lists(1, 8, /*withInput=*/false);
    dsp.setBuffers(nullptr, lists.out.list());
    dsp.process(8, 0);
    for (float s : lists.outSamples[0]) EXPECT_EQ(s, 0.0f);
}

}  // namespace
