/*
 * Covers how a waveform file becomes a playable sampler: the note is read from the file name, a
 * descriptor with pitch and loop points is worked out from note, length and rate, and the samples
 * are loaded. The first two steps are tested as plain functions in tables. Loading is tested by
 * writing wave files to the temporary folder, sending MIDI bytes to a sampler unit and measuring
 * what the engine renders offline. Each rendering test keeps one sampler throughout, so a later
 * load acts on what an earlier one left.
 */
#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "GeneratorBank.h"
#include "MusicDevice.h"
#include "OSLog.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TunedSampleLoader.h"
#include "TunedWaveBundle.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

TEST(TunedSampleLoader, NoteNumberIsTheWholeNumberAfterNote) {
    // An accepted name has NOTE in capitals, one space, an optional plus and then digits up to its
    // end, with a value from 0 to 127. Leading zeros do not mean octal: 036 is 36. A number too
    // long for an integer gives no note instead of a wrapped one.
    struct Case {
        const char* name;
        std::optional<int> note;
    } cases[] = {
        {"01 Pure Sine NOTE 36", 36},
        {"NOTE 0", 0},
        {"x NOTE 127", 127},
        {"x NOTE +36", 36},
        {"x NOTE 036", 36},
        {"x NOTE 36 NOTE 40", std::nullopt},  // the first one counts, and it is not followed by a number only
        {"x NOTE 36b", std::nullopt},
        {"x note 36", std::nullopt},
        {"x NOTE36", std::nullopt},
        {"x NOTE ", std::nullopt},
        {"x NOTE  36", std::nullopt},
        {"x NOTE +", std::nullopt},
        {"x NOTE +-3", std::nullopt},
        {"x NOTE -3", std::nullopt},  // no MIDI note: skipped
        {"x NOTE 128", std::nullopt},
        {"x NOTE 99999999999999999999999", std::nullopt},
        {"no number at all", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TunedSampleLoader::noteNumber(c.name), c.note) << c.name;
}

TEST(TunedSampleLoader, LoopCoversFourPeriodsOfTheNoteFromAFractionOfTheFile) {
    struct Case {
        int note;
        int64_t samplesCount;
        double sampleRate;
        // In these cases 0 sets no loop, 1 loops four periods of the note and 2 loops the whole
        // file. A file of one frame or none does not loop in either looping mode.
        int loopMode;
        bool looping;
        // The start is the fraction times the length, rounded: 0.333 * 132300 = 44055.9 gives
        // 44056. The end is four rounded periods and one sample later, but at most the last frame:
        // for 3000 frames, 999 + 2697 = 3696 is cut to 2999.
        float loopStart, loopEnd;
    } cases[] = {
        // round(44100 / 65.406) = 674: a 2697-sample loop from a third of the file.
        {36, 132300, 44100, 1, true, 44056, 44056 + 2697},
        {33, 132300, 44100, 1, true, 44056, 44056 + 802 * 4 + 1},
        {36, 96000, 48000, 1, true, 31968, 31968 + 734 * 4 + 1},
        {110, 132300, 44100, 1, true, 44056, 44056 + 9 * 4 + 1},
        {111, 132300, 44100, 1, false, 44056, 44056 + 9 * 4 + 1},  // high notes play once
        {36, 132300, 44100, 0, false, 0, 0},
        {36, 132300, 44100, 2, true, 0, 132299},  // the whole file, up to its last frame
        // Short files: the loop end stays on the last frame; a file too short for a loop plays once.
        {36, 3000, 44100, 1, true, 999, 2999},
        {24, 1000, 44100, 1, true, 333, 999},
        {36, 1, 44100, 1, false, 0, 0},
        {36, 0, 44100, 2, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "note " << c.note << ", " << c.samplesCount << " frames, mode "
                                          << c.loopMode);
        auto d = TunedSampleLoader::descriptor(c.note, c.samplesCount, c.sampleRate, c.loopMode, 0.333);
        EXPECT_EQ(d.noteNumber, c.note);
        EXPECT_NEAR(d.noteFrequency, 440 * std::pow(2.0, (c.note - 69) / 12.0), 1e-3);
        EXPECT_EQ(d.isLooping, c.looping);
        EXPECT_EQ(d.loopStartPoint, c.loopStart);
        EXPECT_EQ(d.loopEndPoint, c.loopEnd);
        // One sample answers every key and velocity, and the start and end points stay 0 whatever
        // the file's length.
        EXPECT_EQ(d.minimumNoteNumber, 0);
        EXPECT_EQ(d.maximumNoteNumber, 127);
        EXPECT_EQ(d.minimumVelocity, 0);
        EXPECT_EQ(d.maximumVelocity, 127);
        EXPECT_EQ(d.startPoint, 0);
        EXPECT_EQ(d.endPoint, 0);
    }
}

namespace {

class TunedSampleLoaderRender : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        sampler = SXSampler::make(GeneratorBank::samplerParameters());
        ASSERT_TRUE(sampler->internalAU());
        engine = SXManager::engine();
        engine->connect(sampler->avAudioUnit(), engine->outputNode(), 0, 0, SXSettings::audioFormat());
        // Set before the engine starts. The 512 frames are also the size of the buffer and of each
        // call in send.
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, SXSettings::audioFormat(), 512);
        engine->start();
    }
    void TearDown() override {
        engine->stop();
        SonorixEngineFixture::TearDown();
    }
    // Sends the message at the first frame and renders.
    std::vector<float> send(uint8_t status, uint8_t note, std::size_t frames) {
        // Only status 0x90, a note-on for channel 0, gets a velocity. The event is handed over
        // before the first render call, and offset 0 places it on that call's first frame.
        MusicDeviceMIDIEvent(sampler->avAudioUnit()->audioUnit(), status, note, status == 0x90 ? 127 : 0, 0);
        auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), 512);
        std::vector<float> out;
        // Renders whole blocks and does not trim them, so a request for 44100 frames returns
        // 44544.
        while (out.size() < frames) {
            EXPECT_EQ(engine->renderOffline(512, *buffer), AVAudioEngineManualRenderingStatus::success);
            out.insert(out.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + 512);
        }
        return out;
    }
    std::filesystem::path temp(const std::string& name) {
        // The process id keeps test runs that share the temporary folder apart. It goes in front
        // because the note number must end the name.
        return std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + " " + name);
    }

    std::shared_ptr<SXSampler> sampler;
    std::shared_ptr<AVAudioEngine> engine;
};

}  // namespace

TEST_F(TunedSampleLoaderRender, AShortFileLoopsWithinItselfForAsLongAsTheNoteIsHeld) {
    // 1000 frames of a 110 Hz tone named as note 24: its four-period loop would reach far past the end.
    const auto path = temp("short NOTE 24.wav");
    TunedWaveBundle::write(path, 110, 1000 / TunedWaveBundle::kRate);
    TunedSampleLoader::loadSample(sampler, path, 1, 0.333, 0, 0, 1, 0);
    // The file is gone before anything is rendered, so the sound below must come from samples the
    // sampler holds itself.
    std::filesystem::remove(path);

    auto out = send(0x90, 24, 44100);
    // Frame 30000 is far past the 1000 frames of the file, so only the loop, from frame 333 to
    // 999, can still sound there.
    const auto late = SignalAnalysis::slice(out, 30000, 8192);
    EXPECT_GT(SignalAnalysis::rms(late), 0.1);
    EXPECT_LE(SignalAnalysis::peak(out), 1.0);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(TunedSampleLoaderRender, FilesThatNameNoNoteChangeNothingAndUnreadableOnesEmptyTheSampler) {
    const auto good = temp("tone NOTE 45.wav");
    const auto unnamed = temp("tone NOTE 45b.wav");
    TunedWaveBundle::write(good, 110, 0.5);
    TunedWaveBundle::write(unnamed, 220, 0.5);
    TunedSampleLoader::loadSample(sampler, good, 1, 0.333, 0, 0, 1, 0);
    // Every envelope value differs from the load before, and so does the tone, 220 against 110 Hz,
    // so a partial load would show in the checks below.
    TunedSampleLoader::loadSample(sampler, unnamed, 1, 0.333, 0.5, 0.5, 0.5, 0.5);
    EXPECT_EQ(sampler->attackDuration(), 0.0);  // untouched, envelope included
    auto out = send(0x90, 45, 16384);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(SignalAnalysis::slice(out, 4096, 8192), 44100, 50, 400), 110, 1);
    // Ends the note as well as testing its release; still held, it could be heard in the silence
    // check at the end of the test.
    EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(send(0x80, 45, 4096), 2048, 2048)));

    testing::internal::CaptureStderr();
    const auto missing = temp("gone NOTE 45.wav");
    TunedSampleLoader::loadSample(sampler, missing, 1, 0.333, 0.01, 0.2, 0.9, 0.3);
    const auto console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(console, "deboog: Unable to load sound " + missing.string() + "\n");
    // Unlike a name without a note, a missing file still has its envelope applied. Only the
    // samples go: the 110 Hz tone loaded earlier must no longer sound.
    EXPECT_EQ(sampler->attackDuration(), 0.01);
    EXPECT_EQ(sampler->decayDuration(), 0.2);
    EXPECT_EQ(sampler->sustainLevel(), 0.9);
    EXPECT_EQ(sampler->releaseDuration(), 0.3);
    EXPECT_TRUE(SignalAnalysis::isSilent(send(0x90, 45, 8192)));

    std::filesystem::remove(good);
    std::filesystem::remove(unnamed);
}

// A damaged recording (a sample not a number, or far beyond full scale) is refused with a log line naming the
// file, and the sampler stays silent instead of carrying it into the mix; a sound next to it plays clean.
TEST_F(TunedSampleLoaderRender, RecordingsWithUnplayableSamplesAreRefusedWithALogLine) {
    struct Case {
        const char* name;
        float sample;
    };
    // The value 3e38 is finite, just under the largest float of about 3.4e38, and -17 is an
    // ordinary number, so a test for finite samples alone would let both through.
    for (const Case c : {Case{"nan", NAN}, Case{"infinite", -INFINITY}, Case{"huge", 3e38f}, Case{"loud", -17.0f}}) {
        SCOPED_TRACE(c.name);
        const auto path = temp(std::string(c.name) + " NOTE 45.wav");
        std::vector<float> samples(22050, 0.25f);
        samples[5000] = c.sample;
        TunedWaveBundle::writeSamples(path, samples);
        OSLogCapture log;
        testing::internal::CaptureStderr();
        TunedSampleLoader::loadSample(sampler, path, 1, 0.333, 0, 0, 1, 0);
        testing::internal::GetCapturedStderr();
        const auto entries = log.entries();
        // Other entries may be logged too, so one error that names both the path and the damaged
        // frame is enough.
        EXPECT_TRUE(std::ranges::any_of(entries, [&](const OSLogEntry& e) {
            return e.type == OSLogType::error && e.text.find(path.string()) != std::string::npos &&
                   e.text.find("frame 5000") != std::string::npos;
        }));
        const auto out = send(0x90, 45, 8192);
        EXPECT_TRUE(SignalAnalysis::isSilent(out));
        // The sampler is shared by all four cases, so the note is released before the next file is
        // loaded.
        send(0x80, 45, 1024);
        std::filesystem::remove(path);
    }
    const auto good = temp("fine NOTE 45.wav");
    std::vector<float> loudButSound(22050, 0.25f);
    loudButSound[5000] = 1.5f;  // a float recording a little over full scale is kept
    TunedWaveBundle::writeSamples(good, loudButSound);
    // Goes into the sampler that has just refused four files, which shows that a refusal does not
    // block later loads.
    TunedSampleLoader::loadSample(sampler, good, 1, 0.333, 0, 0, 1, 0);
    EXPECT_FALSE(SignalAnalysis::isSilent(send(0x90, 45, 8192)));
    std::filesystem::remove(good);
}
