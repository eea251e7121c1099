/*
 * Pins down the small value types of audio code: the format and its settings dictionary, the PCM
 * buffer and the time stamp. The tests share no state and need no engine or file. Formats must
 * survive a trip through their settings, buffers must report sizes that follow from their format
 * and length, and bad input must give an empty result or an NSException.
 */
#include "AVAudioFormat.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioSettings.h"
#include "AVAudioTime.h"
#include "NSException.h"

#include <gtest/gtest.h>

namespace {

TEST(AVAudioFormatSettings, RoundTripAndRefusals) {
    auto int16 = *AVAudioFormat::make(AVAudioCommonFormat::pcmFormatInt16, 44100, 2, true);
    // Interleaved, a frame holds both channels: 2 samples of 2 bytes. The standard format below
    // also has 4, but as one Float32, because each channel has its own buffer.
    EXPECT_EQ(int16.streamDescription().mBytesPerFrame, 4u);
    auto settings = int16.settings();
    EXPECT_EQ(settings[AVFormatIDKey], kAudioFormatLinearPCM);
    EXPECT_EQ(settings[AVLinearPCMIsNonInterleaved], false);
    EXPECT_EQ(AVAudioFormat::makeWithSettings(settings), int16);
    auto standard = *AVAudioFormat::standardFormat(48000, 2);
    EXPECT_EQ(AVAudioFormat::makeWithSettings(standard.settings()), standard);
    EXPECT_EQ(standard.streamDescription().mBytesPerFrame, 4u);

    const char* refused[] = {
        R"({"AVSampleRateKey": 44100})",                                              // no channels
        R"({"AVSampleRateKey": 44100, "AVNumberOfChannelsKey": 0})",
        R"({"AVSampleRateKey": "fast", "AVNumberOfChannelsKey": 2})",
        R"({"AVSampleRateKey": 44100, "AVNumberOfChannelsKey": 2.5})",
        R"({"AVSampleRateKey": -1, "AVNumberOfChannelsKey": 2})",
        R"({"AVFormatIDKey": 1633772320, "AVSampleRateKey": 44100, "AVNumberOfChannelsKey": 2})",  // 'aac '
        R"({"AVSampleRateKey": 44100, "AVNumberOfChannelsKey": 2, "AVLinearPCMBitDepthKey": 12})",
        R"([1, 2])",
    };
    // The texts are all valid JSON, so the refusal comes from makeWithSettings and not from the
    // parser.
    for (auto* text : refused) EXPECT_FALSE(AVAudioFormat::makeWithSettings(nlohmann::json::parse(text))) << text;
}

TEST(AVAudioPCMBuffer, LayoutAndLimits) {
    auto format = *AVAudioFormat::standardFormat(44100, 2);
    EXPECT_EQ(AVAudioPCMBuffer::make(format, 0), nullptr);
    EXPECT_EQ(AVAudioPCMBuffer::make(AVAudioFormat(), 16), nullptr);
    // At 4 bytes a sample each channel would need about 17 GB, more than the 32 bit mDataByteSize
    // can express.
    EXPECT_EQ(AVAudioPCMBuffer::make(format, 0xFFFFFFFFu), nullptr);

    auto buffer = AVAudioPCMBuffer::make(format, 128);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 0u);
    buffer->setFrameLength(100);
    EXPECT_EQ(buffer->audioBufferList()->mNumberBuffers, 2u);
    // The byte size follows the frame length, not the capacity: 100 * 4 = 400, where 128 frames
    // would give 512.
    EXPECT_EQ(buffer->audioBufferList()->mBuffers[1].mDataByteSize, 400u);
    EXPECT_EQ(buffer->audioBufferList()->mBuffers[1].mData, buffer->floatChannelData()[1]);
    EXPECT_EQ(buffer->stride(), 1u);
    // One frame past the capacity of 128.
    EXPECT_THROW(buffer->setFrameLength(129), NSException);

    auto interleaved = AVAudioPCMBuffer::make(*AVAudioFormat::make(AVAudioCommonFormat::pcmFormatInt16, 44100, 2, true), 10);
    interleaved->setFrameLength(10);
    EXPECT_EQ(interleaved->audioBufferList()->mNumberBuffers, 1u);
    // 10 frames of 2 channels at 2 bytes, all in one buffer.
    EXPECT_EQ(interleaved->audioBufferList()->mBuffers[0].mDataByteSize, 40u);
    EXPECT_EQ(interleaved->floatChannelData(), nullptr);
    EXPECT_NE(interleaved->int16ChannelData(), nullptr);
    // The next sample of the same channel is two places on, because the channels alternate.
    EXPECT_EQ(interleaved->stride(), 2u);
}

TEST(AVAudioTime, Validity) {
    // The casts choose the constructor: an unsigned value is a host time, a signed one with a rate
    // is a sample time. Each sets only its own validity.
    AVAudioTime host(uint64_t(5));
    EXPECT_TRUE(host.isHostTimeValid());
    EXPECT_FALSE(host.isSampleTimeValid());
    AVAudioTime sample(int64_t(480), 48000.0);
    EXPECT_FALSE(sample.isHostTimeValid());
    EXPECT_TRUE(sample.isSampleTimeValid());
    EXPECT_EQ(sample.audioTimeStamp().mFlags, UInt32(kAudioTimeStampSampleTimeValid));
    EXPECT_DOUBLE_EQ(AVAudioTime::secondsForHostTime(AVAudioTime::hostTimeForSeconds(1.5)), 1.5);
}

}  // namespace
