/*
 * Runs recordings through the sampler core and checks what comes out. Samples go in from memory or
 * from a WavPack file, a key map is built, and a lookup by note and velocity returns the buffer
 * whose points, layout and samples are compared. That order matters: a lookup finds nothing until
 * a map has been built after the load. The key map tests recognise a recording by its note
 * frequency, which serves as a tag there.
 */
#include "SXCoreSampler.h"
#include "SamplerTestSignals.h"
#include "WavPackSampleDecoder.h"

#include <gtest/gtest.h>
#include <wavpack/wavpack.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace SonorixCore;
using namespace SamplerTestSignals;

namespace {

// Loads a mono recording of `frames` frames and returns the buffer the core made of it.
const RangedSampleBuffer* loadOne(SXCoreSampler& core, SXSampleDescriptor& d, int frames) {
    // These samples end with this function, so callers look only at the buffer's points, not at
    // its data.
    std::vector<float> values(frames, 0.25f);
    SXSampleDataDescriptor data{d, 44100.0f, false, 1, frames, values.data()};
    core.loadSampleData(data);
    // Hands the descriptor back because loading can write to it: with 1001 frames, a loop end of 0
    // comes back as 1000.
    d = data.sampleDescriptor;
    core.buildSimpleKeyMap();
    return core.lookupSample(unsigned(d.noteNumber), 64);
}

} // namespace

TEST(SampleBuffer, InitAndSetDataStayInsideTheBuffer) {
    SampleBuffer b;
    ASSERT_TRUE(b.init(48000.0f, 2, 10));
    EXPECT_EQ(b.endPoint, 9.0f);
    EXPECT_EQ(b.loopEndPoint, 9.0f);
    EXPECT_EQ(b.startPoint, 0.0f);
    // Two channels of 10 frames make 20 values, so 19 is the last valid index and 20 the first one
    // outside.
    b.setData(19, 1.5f);
    b.setData(20, 9.0f);   // ignored
    EXPECT_EQ(b.samples[19], 1.5f);
    // A refused init also clears the counts, so the 2 channels and 10 frames set above must not
    // survive it.
    EXPECT_FALSE(b.init(48000.0f, -1, 10));
    EXPECT_EQ(b.channelCount, 0);
    EXPECT_EQ(b.sampleCount, 0);
}

TEST(SampleBuffer, LoopAndPlayPointsFollowTheDescriptor) {
    struct Case {
        const char* name;
        float start, end, loopStart, loopEnd;
        bool looping;
        // The last value is expected in the descriptor, the others in the buffer. They can differ:
        // a loop end of 900 is cut to 800 in the buffer but stays 900 in the descriptor.
        float wantStart, wantEnd, wantLoopStart, wantLoopEnd, wantRecordLoopEnd;
    };
    // An end of 0 means the last frame, here 1000. Loop points above 0 and up to 1.0 are fractions
    // of the end point, so 0.9 with an end of 800 gives 720; larger values are frame positions.
    // Without looping, the loop points stay at 0 and 1000 even when start and end are narrower.
    const Case cases[] = {
        {"fractions of the whole", 0, 0, 0.5f, 0, true, 0, 1000, 500, 1000, 1000},
        {"1.0 is the end point", 0, 0, 1.0f, 0, true, 0, 1000, 1000, 1000, 1000},
        {"1.5 is a frame", 0, 0, 1.5f, 0, true, 0, 1000, 1.5f, 1000, 1000},
        {"fraction of the end point", 0, 800, 0, 0.9f, true, 0, 800, 0, 720, 0.9f},
        {"loop end cut to end point", 0, 800, 0, 900, true, 0, 800, 0, 800, 900},
        {"loop start raised to start point", 100, 0, 50, 0, true, 100, 1000, 100, 1000, 1000},
        {"not looping keeps the whole", 100, 800, 0.5f, 0, false, 100, 800, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SXCoreSampler core;
        SXSampleDescriptor d = descriptor(60, 261.626f);
        d.isLooping = c.looping;
        d.startPoint = c.start;
        d.endPoint = c.end;
        d.loopStartPoint = c.loopStart;
        d.loopEndPoint = c.loopEnd;
        const RangedSampleBuffer* b = loadOne(core, d, 1001);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->startPoint, c.wantStart);
        EXPECT_FLOAT_EQ(b->endPoint, c.wantEnd);
        EXPECT_FLOAT_EQ(b->loopStartPoint, c.wantLoopStart);
        EXPECT_FLOAT_EQ(b->loopEndPoint, c.wantLoopEnd);
        EXPECT_FLOAT_EQ(d.loopEndPoint, c.wantRecordLoopEnd);
    }
}

TEST(SampleBuffer, InterleavedDataIsStoredOneChannelAfterTheOther) {
    SXCoreSampler core;
    std::vector<float> values = {1, 10, 100, 2, 20, 200, 3, 30, 300};   // three frames of three channels
    SXSampleDataDescriptor data{descriptor(60, 261.626f), 44100.0f, true, 3, 3, values.data()};
    core.loadSampleData(data);
    core.buildSimpleKeyMap();
    const RangedSampleBuffer* b = core.lookupSample(60, 1);
    ASSERT_NE(b, nullptr);
    // Channel c, frame f lands at c × 3 + f: the 20 (channel 1, frame 1) moves to index 4.
    const std::vector<float> want = {1, 2, 3, 10, 20, 30, 100, 200, 300};
    EXPECT_EQ(std::vector<float>(b->samples.get(), b->samples.get() + 9), want);
}

TEST(SampleBuffer, RefusesImpossibleCounts) {
    SXCoreSampler core;
    // Gives the first descriptor a valid pointer, so that only its count of -5 can be the reason
    // for refusal. The second has good counts and only lacks data.
    float one = 0.0f;
    SXSampleDataDescriptor negative{descriptor(60, 261.626f), 44100.0f, false, 1, -5, &one};
    SXSampleDataDescriptor noData{descriptor(60, 261.626f), 44100.0f, false, 2, 100, nullptr};
    core.loadSampleData(negative);
    core.loadSampleData(noData);
    EXPECT_EQ(core.loadedSampleCount(), 0);
}

// MARK: key maps

namespace {

struct KeyMapFixture {
    SXCoreSampler core;
    std::vector<float> values = std::vector<float>(64, 0.1f);

    // Adds a recording whose note frequency tags it for identification.
    void add(int note, int minNote, int maxNote, int minVelocity, int maxVelocity, float tag) {
        SXSampleDescriptor d = descriptor(note, tag);
        d.minimumNoteNumber = minNote;
        d.maximumNoteNumber = maxNote;
        d.minimumVelocity = minVelocity;
        d.maximumVelocity = maxVelocity;
        load(core, d, values);
    }
    // Returns the tag of the recording found, or 0 for none, so tags must not be 0.
    float found(unsigned note, unsigned velocity) {
        const RangedSampleBuffer* b = core.lookupSample(note, velocity);
        return b ? b->noteFrequency : 0.0f;
    }
};

} // namespace

TEST(KeyMap, SimpleMapTakesTheNearestRecordingInHertz) {
    KeyMapFixture f;
    // A key range of 0 to 0 excludes nearly every note asked for below, so these results also show
    // that the simple map ignores key ranges.
    f.add(36, 0, 0, -1, -1, 1);
    f.add(48, 0, 0, -1, -1, 2);
    f.core.buildSimpleKeyMap();
    struct Case { unsigned note; float want; };
    // 43 (98.00 Hz) is still nearer to 36 (65.41) than to 48 (130.81): nearness is in hertz.
    const Case cases[] = {{0, 1}, {36, 1}, {42, 1}, {43, 1}, {44, 2}, {48, 2}, {127, 2}};
    for (const Case& c : cases) EXPECT_EQ(f.found(c.note, 64), c.want) << "note " << c.note;
}

TEST(KeyMap, SimpleMapFollowsARetunedNote) {
    KeyMapFixture f;
    f.add(36, 0, 0, -1, -1, 1);
    f.add(48, 0, 0, -1, -1, 2);
    // Note 40 is normally 82.41 Hz and would go to 36; at 130 Hz it is only 0.81 Hz away from 48.
    f.core.setNoteFrequency(40, 130.0f);
    f.core.buildSimpleKeyMap();
    EXPECT_EQ(f.found(40, 64), 2.0f);
}

TEST(KeyMap, FullMapChoosesByKeyRangeThenVelocity) {
    KeyMapFixture f;
    f.add(40, 30, 50, 0, 63, 1);      // soft
    f.add(40, 30, 50, 64, 127, 2);    // loud
    f.add(60, 51, 70, 100, 110, 3);   // alone in its range: always taken
    f.add(80, 71, 90, -1, 127, 4);    // no range, first in the list
    f.add(80, 71, 90, 0, 127, 5);
    f.core.buildKeyMap();
    struct Case { unsigned note, velocity; float want; };
    // Both ends of a key range belong to it (30 and 50), and velocities 63 and 64 fall on either
    // side of the split. Notes 29 and 91 lie just outside all ranges and 128 is above the highest
    // MIDI note; each must give null, which shows as 0.
    const Case cases[] = {
        {30, 0, 1}, {40, 63, 1}, {40, 64, 2}, {50, 127, 2},
        {60, 1, 3}, {70, 127, 3},
        {80, 50, 4},
        {29, 64, 0}, {91, 64, 0}, {128, 64, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(f.found(c.note, c.velocity), c.want) << c.note << "/" << c.velocity;
}

TEST(KeyMap, SameNoteRecordingsShareAListAndVelocityDecides) {
    KeyMapFixture f;
    f.add(50, 0, 0, 0, 63, 1);
    f.add(50, 0, 0, 64, 127, 2);
    f.core.buildSimpleKeyMap();
    EXPECT_EQ(f.found(50, 10), 1.0f);
    EXPECT_EQ(f.found(50, 100), 2.0f);
    // Note 51 has no recording of its own; it gets the whole list of its nearest neighbour, 50,
    // and velocity 100 then picks the loud one.
    EXPECT_EQ(f.found(51, 100), 2.0f);
}

TEST(KeyMap, NothingIsFoundAfterUnloadingUntilTheNextBuild) {
    KeyMapFixture f;
    f.add(50, 0, 127, -1, -1, 1);
    f.core.buildKeyMap();
    ASSERT_TRUE(f.core.isKeyMapValid());
    f.core.unloadAllSamples();
    EXPECT_FALSE(f.core.isKeyMapValid());
    EXPECT_EQ(f.found(50, 64), 0.0f);
    // The new tag, 7, tells this recording from the unloaded one. Loading alone does not bring the
    // map back.
    f.add(50, 0, 127, -1, -1, 7);
    EXPECT_EQ(f.found(50, 64), 0.0f);
    f.core.buildKeyMap();
    EXPECT_EQ(f.found(50, 64), 7.0f);
}

// MARK: compressed files

namespace {

// WavPack calls this for each encoded block, with the FILE pointer given at opening as `id`. A
// short write returns 0, which reports failure to the library.
int writeBlock(void* id, void* data, int32_t count) {
    return std::fwrite(data, 1, std::size_t(count), static_cast<FILE*>(id)) == std::size_t(count);
}

// Encodes 16-bit integer frames (interleaved) as a WavPack file; `headerFrames` -1 leaves the length unknown.
void writeWavPack(const std::string& path, const std::vector<int32_t>& frames, int channels, int64_t headerFrames) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // A failing ASSERT returns from the function it stands in, so this helper has to be void, and
    // its caller carries on.
    ASSERT_NE(file, nullptr);
    WavpackContext* wpc = WavpackOpenFileOutput(writeBlock, file, nullptr);
    WavpackConfig config{};
    config.bytes_per_sample = 2;
    config.bits_per_sample = 16;
    // Speaker bits: 4 is front centre, 3 is front left plus front right. Only one or two channels
    // fit this choice.
    config.channel_mask = channels == 1 ? 4 : 3;
    config.num_channels = channels;
    config.sample_rate = 22050;
    ASSERT_TRUE(WavpackSetConfiguration64(wpc, &config, headerFrames, nullptr));
    ASSERT_TRUE(WavpackPackInit(wpc));
    // The library takes a non-const pointer, so it gets a copy. Its count is in frames, not
    // values: 2000 stereo values are 1000 frames.
    std::vector<int32_t> copy = frames;
    ASSERT_TRUE(WavpackPackSamples(wpc, copy.data(), uint32_t(frames.size() / channels)));
    // Writes out the samples still held by the encoder, so it must come before the context and the
    // file are closed.
    ASSERT_TRUE(WavpackFlushSamples(wpc));
    WavpackCloseFile(wpc);
    std::fclose(file);
}

std::string temporaryPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("sxsampler-") + name)).string();
}

} // namespace

TEST(CompressedFile, StereoFileLoadsScaledAndSeparated) {
    const std::string path = temporaryPath("stereo.wv");
    std::vector<int32_t> frames;
    for (int i = 0; i < 1000; ++i) {
        // The highest value, 999 × 16 = 15984, still fits in 16 bits.
        frames.push_back(i * 16);           // left ramp
        frames.push_back(-16384);           // right: -0.5
    }
    writeWavPack(path, frames, 2, 1000);

    SXCoreSampler core;
    SXSampleFileDescriptor file{descriptor(57, 220.0f), path.c_str()};
    file.sampleDescriptor.isLooping = true;
    file.sampleDescriptor.loopStartPoint = 0.25f;
    core.loadCompressedFile(file);
    core.buildSimpleKeyMap();
    const RangedSampleBuffer* b = core.lookupSample(57, 64);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->channelCount, 2);
    EXPECT_EQ(b->sampleCount, 1000);
    EXPECT_EQ(b->sampleRate, 22050.0f);
    EXPECT_FLOAT_EQ(b->samples[10], 160.0f / 32768.0f);
    // The right channel starts after the 1000 left samples; -16384 / 32768 is -0.5.
    EXPECT_FLOAT_EQ(b->samples[1000 + 10], -0.5f);
    EXPECT_FLOAT_EQ(b->loopStartPoint, 0.25f * 999.0f);
    EXPECT_FLOAT_EQ(b->loopEndPoint, 999.0f);
    std::filesystem::remove(path);
}

TEST(CompressedFile, UnreadableFilesPrintALineAndLoadNothing) {
    const std::string garbage = temporaryPath("garbage.wv");
    FILE* file = std::fopen(garbage.c_str(), "wb");
    std::fputs("this is no WavPack file at all", file);
    std::fclose(file);

    const std::string unknown = temporaryPath("unknown-length.wv");
    writeWavPack(unknown, std::vector<int32_t>(400, 100), 1, -1);

    for (const std::string& path : {temporaryPath("missing.wv"), garbage}) {
        SXCoreSampler core;
        testing::internal::CaptureStderr();
        core.loadCompressedFile(SXSampleFileDescriptor{descriptor(60, 261.626f), path.c_str()});
        const std::string printed = testing::internal::GetCapturedStderr();
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(printed.rfind("Wavpack error loading " + path + ": ", 0), 0u) << printed;
        EXPECT_EQ(core.loadedSampleCount(), 0);
    }
    // A length the header leaves open is either found by the library or refused; never trusted as -1.
    WavPackSampleDecoder::Decoded decoded;
    testing::internal::CaptureStderr();
    // Decodes directly, without a core, so that the frame count itself can be checked.
    const bool loaded = WavPackSampleDecoder::decode(unknown.c_str(), decoded);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (loaded) {
        EXPECT_EQ(decoded.sampleCount, 400);
    } else {
        EXPECT_NE(printed.find("unknown sample count"), std::string::npos) << printed;
    }
    std::filesystem::remove(garbage);
    std::filesystem::remove(unknown);
}
