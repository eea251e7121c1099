/*
 * Checks the buffer helpers that reverse, find the peak, normalize, fade and copy. Most tests
 * build their buffers with floats, whose samples are a formula of channel and frame, so that a
 * result can be traced back to where it came from. Reading through at uses the buffer's stride,
 * which lets one expectation serve interleaved and separate channels. When a helper cannot do its
 * work, the tests expect an empty result, a count of 0 or the very same buffer back.
 */
#include "AVAudioPCMBufferExtension.h"

#include "OSLog.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using Ext = AVAudioPCMBufferExtension;
using Ramp = SXSettings::RampType;

namespace {

// A float buffer whose sample f of channel c is value(c, f).
template <typename Value>
std::shared_ptr<AVAudioPCMBuffer> floats(double rate, AVAudioChannelCount channels, AVAudioFrameCount frames, Value value,
                                         bool interleaved = false) {
    // Ten spare frames keep the capacity apart from the length, so a helper that mixes them up is
    // noticed.
    auto buffer = AVAudioPCMBuffer::make(*AVAudioFormat::make(AVAudioCommonFormat::pcmFormatFloat32, rate, channels, interleaved),
                                         frames + 10);
    // Samples are written before the length is set; the channel pointers reach the whole capacity.
    // In an interleaved buffer neighbouring frames of a channel lie stride samples apart.
    for (AVAudioChannelCount c = 0; c < channels; ++c)
        for (AVAudioFrameCount f = 0; f < frames; ++f) buffer->floatChannelData()[c][f * buffer->stride()] = value(c, f);
    buffer->setFrameLength(frames);
    return buffer;
}

float at(const AVAudioPCMBuffer& buffer, AVAudioChannelCount c, AVAudioFrameCount f) {
    return buffer.floatChannelData()[c][f * buffer.stride()];
}

bool logged(const OSLogCapture& capture, const std::string& text) {
    for (const auto& entry : capture.entries())
        if (entry.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(PCMBufferExtensionTest, reverseTurnsEveryChannelAround) {
    for (bool interleaved : {false, true}) {
        // Channel 0 holds 1, 2, 3 and channel 1 holds -1, -2, -3, so the sign shows whether
        // channels were swapped. Only the 3 valid frames turn around, not the capacity of 13.
        auto buffer = floats(44100, 2, 3, [](auto c, auto f) { return float(f + 1) * (c ? -1.0f : 1.0f); }, interleaved);
        auto reversed = Ext::reverse(buffer);
        ASSERT_EQ(reversed->frameLength(), 3u);
        EXPECT_EQ(reversed->frameCapacity(), buffer->frameCapacity());
        for (AVAudioFrameCount f = 0; f < 3; ++f) {
            EXPECT_EQ(at(*reversed, 0, f), float(3 - f));
            EXPECT_EQ(at(*reversed, 1, f), -float(3 - f));
        }
    }
    // Integer samples turn around too (they are not lost to silence).
    auto ints = AVAudioPCMBuffer::make(*AVAudioFormat::make(AVAudioCommonFormat::pcmFormatInt16, 44100, 1, false), 3);
    for (int f = 0; f < 3; ++f) ints->int16ChannelData()[0][f] = int16_t(100 * (f + 1));
    ints->setFrameLength(3);
    auto back = Ext::reverse(ints);
    EXPECT_EQ(back->int16ChannelData()[0][0], 300);
    EXPECT_EQ(back->int16ChannelData()[0][2], 100);
}

// The peak is found in every frame of every channel, the tail and short buffers included; its block is
// the earliest 512-frame block holding it.
TEST(PCMBufferExtensionTest, peakSeesEveryFrameOfEveryChannel) {
    struct Case {
        const char* name;
        AVAudioChannelCount channels;
        AVAudioFrameCount frames, peakFrame, peakChannel;
        int block;
    };
    // The block start is peakFrame / 512 * 512 in whole numbers: frame 1400 gives 2 * 512 = 1024,
    // in a last block of only 476 frames, and frame 700 gives 512. The 300-frame buffer is shorter
    // than one block and still yields block 0.
    const Case cases[] = {{"short mono", 1, 300, 299, 0, 0},
                          {"mono tail", 1, 1500, 1400, 0, 1024},
                          {"mono block 1", 1, 2048, 700, 0, 512},
                          {"second channel, second block", 2, 2048, 600, 1, 512},
                          {"second channel, first block", 2, 2048, 100, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = floats(48000, c.channels, c.frames, [&](auto ch, auto f) {
            if (ch == c.peakChannel && f == c.peakFrame) return -0.8f;
            return ch == c.peakChannel && f == c.peakFrame + 1 ? 0.8f : 0.1f;  // an equal later one loses
        });
        auto peak = Ext::peak(*buffer);
        ASSERT_TRUE(peak);
        EXPECT_FLOAT_EQ(peak->amplitude, 0.8f);
        EXPECT_EQ(peak->framePosition, c.block);
        EXPECT_DOUBLE_EQ(peak->time, c.block / 48000.0);
        EXPECT_DOUBLE_EQ(Ext::peakTime(*buffer), c.block / 48000.0);
    }
    // Silence and a length of 0 have no peak, and peakTime then falls back to 0.
    EXPECT_FALSE(Ext::peak(*floats(44100, 2, 2000, [](auto, auto) { return 0.0f; })));
    EXPECT_FALSE(Ext::peak(*floats(44100, 2, 0, [](auto, auto) { return 0.5f; })));
    EXPECT_EQ(Ext::peakTime(*floats(44100, 2, 2000, [](auto, auto) { return 0.0f; })), 0);
}

TEST(PCMBufferExtensionTest, normalizeBringsThePeakToFullScale) {
    OSLogCapture capture;
    // A stereo signal at -6 dBFS, its peak in the last frames of the second channel.
    auto buffer = floats(44100, 2, 600, [](auto c, auto f) { return c == 1 && f == 590 ? -0.5f : 0.25f; });
    // The peak of 0.5 gives a gain of 1 / 0.5 = 2 for both channels, so -0.5 becomes -1 and 0.25
    // becomes 0.5.
    auto normalized = Ext::normalize(buffer);
    ASSERT_NE(normalized, buffer);
    EXPECT_FLOAT_EQ(at(*normalized, 1, 590), -1.0f);
    EXPECT_FLOAT_EQ(at(*normalized, 0, 3), 0.5f);

    auto silent = floats(44100, 1, 2000, [](auto, auto) { return 0.0f; });
    // Without a usable peak the same buffer object comes back, not a copy.
    EXPECT_EQ(Ext::normalize(silent), silent);
    EXPECT_TRUE(logged(capture, "Failed getting peak amplitude, returning original buffer"));
    auto ints = AVAudioPCMBuffer::make(*AVAudioFormat::make(AVAudioCommonFormat::pcmFormatInt16, 44100, 1, false), 3);
    EXPECT_EQ(Ext::normalize(ints), ints);
}

// One gain per frame, the same in every channel, following its curve and meeting 1 without a step.
TEST(PCMBufferExtensionTest, fadesStepOneGainPerFrame) {
    // At 1000 frames a second a one-second fade covers 1000 frames: 0 to 999 for the fade-in and
    // 2000 to 2999 for the fade-out, with the middle untouched.
    const double rate = 1000;
    struct Case {
        const char* name;
        double inTime, outTime;
        Ramp inType, outType;
        double first, atInEnd, last;  // gains at frame 0, at the last fade-in frame, at the last frame
        bool smooth = true;           // no step between neighbouring frames
    };
    // The linear fade-in has gain (f + 1) / 1000, so 0.001 at frame 0 and 1 at frame 999. The
    // exponential one grows from 0.01 by a factor of 100^(1/1000) per frame, about 1.0046, and
    // also arrives at 1. The sCurve fade-in still stands at 0.01 on its last frame, hence the step
    // to 1 and smooth set to false; the logarithmic fade-out ends at 1.
    const Case cases[] = {
        {"linear in", 1.0, 0, Ramp::linear, Ramp::linear, 0.001, 1.0, 1.0},
        {"exponential in", 1.0, 0, Ramp::exponential, Ramp::linear, 0.01 * std::exp(std::log(100.0) / 1000), 1.0, 1.0},
        {"linear out", 0, 1.0, Ramp::linear, Ramp::linear, 1.0, 1.0, 0.0},
        {"exponential out", 0, 1.0, Ramp::linear, Ramp::exponential, 1.0, 1.0, 0.04},
        {"other in", 1.0, 0, Ramp::sCurve, Ramp::linear, 0.01, 0.01, 1.0, false},
        {"other out", 0, 1.0, Ramp::linear, Ramp::logarithmic, 1.0, 1.0, 1.0},
    };
    for (AVAudioChannelCount channels : {1u, 2u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(channels) + " channels");
            // With every sample at 1, the faded samples are the gains themselves.
            auto buffer = floats(rate, channels, 3000, [](auto, auto) { return 1.0f; });
            auto faded = Ext::fade(buffer, c.inTime, c.outTime, c.inType, c.outType);
            ASSERT_NE(faded, buffer);
            for (AVAudioFrameCount f = 0; f < 3000; ++f)
                for (AVAudioChannelCount ch = 1; ch < channels; ++ch) ASSERT_EQ(at(*faded, ch, f), at(*faded, 0, f)) << f;
            EXPECT_NEAR(at(*faded, 0, 0), c.first, 1e-4);
            EXPECT_NEAR(at(*faded, 0, 999), c.atInEnd, 2e-3);
            EXPECT_NEAR(at(*faded, 0, 2999), c.last, 2e-3);
            EXPECT_FLOAT_EQ(at(*faded, 0, 1500), 1.0f);
            // Within a fade, neighbouring frames differ by at most one step: no jump to 1.
            double largest = 0;
            for (AVAudioFrameCount f = 1; f < 3000; ++f) largest = std::max(largest, double(std::fabs(at(*faded, 0, f) - at(*faded, 0, f - 1))));
            if (c.smooth) {
                // The linear step is 0.001 and the largest exponential fade-in step about 0.0046,
                // so 0.01 leaves room for both but catches a jump.
                EXPECT_LT(largest, 0.01);
            }
        }
    }
    OSLogCapture capture;
    auto buffer = floats(rate, 1, 100, [](auto, auto) { return 1.0f; });
    EXPECT_EQ(Ext::fade(buffer, 0, 0, Ramp::linear, Ramp::linear), buffer);
    // A time of 1e300 s or infinity cannot become a frame count, so the buffer itself is returned.
    EXPECT_EQ(Ext::fade(buffer, 1e300, 0, Ramp::linear, Ramp::linear), buffer);
    EXPECT_EQ(Ext::fade(buffer, INFINITY, 0, Ramp::linear, Ramp::linear), buffer);
    EXPECT_TRUE(logged(capture, "Error fading buffer, returning original..."));
}

TEST(PCMBufferExtensionTest, copiesAppendWithinBothBuffers) {
    OSLogCapture capture;
    for (bool interleaved : {false, true}) {
        SCOPED_TRACE(interleaved ? "interleaved" : "deinterleaved");
        // Each value names its origin: 699.5 can only be frame 699 of channel 1.
        auto source = floats(44100, 2, 1000, [](auto c, auto f) { return float(f) + 0.5f * c; }, interleaved);
        auto target = AVAudioPCMBuffer::make(source->format(), 500);
        // A frame count of 0 asks for as much as fits: 800 frames remain after offset 200, the
        // target has room for 500, so 500 are copied.
        EXPECT_EQ(Ext::copy(*target, *source, 200, 0), 500u);
        EXPECT_EQ(target->frameLength(), 500u);
        EXPECT_EQ(at(*target, 0, 0), 200.0f);
        EXPECT_EQ(at(*target, 1, 499), 699.5f);
        EXPECT_EQ(Ext::copy(*target, *source, 200, 0), 0u);
        EXPECT_TRUE(logged(capture, "AVAudioBuffer copy(from) - no capacity!"));

        auto room = AVAudioPCMBuffer::make(source->format(), 100);
        EXPECT_EQ(Ext::copy(*room, *source, 5000, 0), 0u) << "an offset past the source";
        // Of the 50 frames asked for, only 1000 - 995 = 5 exist.
        EXPECT_EQ(Ext::copy(*room, *source, 995, 50), 5u);
        EXPECT_EQ(room->frameLength(), 5u);
        EXPECT_TRUE(logged(capture, "AVAudioBuffer copy(from) - No frames to copy!"));
        auto mono = floats(44100, 1, 10, [](auto, auto) { return 1.0f; });
        EXPECT_EQ(Ext::copy(*room, *mono, 0, 0), 0u);
        EXPECT_TRUE(logged(capture, "AVAudioBuffer copy(from) - formats must match!"));

        auto tail = Ext::copyFrom(*source, 990);
        ASSERT_TRUE(tail);
        EXPECT_EQ(tail->frameLength(), 10u);
        EXPECT_EQ(at(*tail, 1, 0), 990.5f);
        // An offset equal to the length leaves no frames, which gives null and not an empty
        // buffer.
        EXPECT_FALSE(Ext::copyFrom(*source, 1000));
        auto head = Ext::copyTo(*source, 5000);
        ASSERT_TRUE(head);
        // The requested length becomes the capacity, while only the 1000 existing frames are
        // copied.
        EXPECT_EQ(head->frameLength(), 1000u);
        EXPECT_EQ(head->frameCapacity(), 5000u);
    }
}
