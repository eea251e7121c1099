#include "SXPlayer.h"

#include "AVAudioSettings.h"
#include "AudioTestFiles.h"
#include "DispatchQueue.h"
#include "NSError.h"
#include "OfflineChainRig.h"
#include "RealtimeRenderLoop.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using SignalAnalysis::rms;
using SignalAnalysis::slice;

class SXPlayerTest : public SonorixEngineFixture {
protected:
    static constexpr double kRate = 44100;

    // A stereo sine file at the graph's rate (or another), `seconds` long.
    std::filesystem::path sineFile(const std::string& name, double seconds, double frequency = 441,
                                   double amplitude = 0.5, double rate = kRate) {
        const auto frames = std::size_t(std::llround(seconds * rate));
        auto tone = SignalAnalysis::sine(frequency, rate, frames, amplitude);
        AudioTestFiles::writeSamples(folder / name, rate, {tone, tone});
        return folder / name;
    }
    // A stereo file whose frame i holds (i + 1) / frames: where a sample came from can be read off its value.
    std::filesystem::path rampFile(const std::string& name, double seconds) {
        const auto frames = std::size_t(std::llround(seconds * kRate));
        std::vector<float> ramp(frames);
        for (std::size_t i = 0; i < frames; ++i) ramp[i] = float(double(i + 1) / double(frames));
        AudioTestFiles::writeSamples(folder / name, kRate, {ramp, ramp});
        return folder / name;
    }
    std::shared_ptr<SXPlayer> playerFor(const std::filesystem::path& path) {
        auto player = SXPlayer::make(path);
        EXPECT_TRUE(player);
        rig->play(player);
        return player;
    }
    // Renders in cycles, giving completions (on the player node's thread, then the main queue) time to run.
    std::vector<float> renderPumping(std::size_t frames, double pumpSeconds = 0.002) {
        std::vector<float> out;
        while (out.size() < frames) {
            auto block = rig->render(std::min<std::size_t>(OfflineChainRig::kBlock, frames - out.size()));
            out.insert(out.end(), block.begin(), block.end());
            DispatchQueue::main().runUntil([] { return false; }, pumpSeconds);
        }
        return out;
    }
    // The fader's ramp shape: (1 - skew) t^taper + skew (1 - (1 - t)^(1 / taper)), from `from` to `to`.
    static double rampGain(double t, double from, double to, double taper, double skew) {
        t = std::clamp(t, 0.0, 1.0);
        const double shape = (1 - skew) * std::pow(t, taper) + skew * (1 - std::pow(1 - t, 1 / taper));
        return from + (to - from) * shape;
    }
    // Checks the level of every 10 ms from `first` for `count` frames against a sine of level `full` under a ramp
    // that starts at frame `rampStart` and lasts `rampFrames`.
    static void expectRampEnvelope(const std::vector<float>& out, std::size_t first, std::size_t count,
                                   std::size_t rampStart, double rampFrames, double from, double to, double taper,
                                   double skew, double full) {
        for (std::size_t at = first; at + 441 <= first + count; at += 441) {
            double sum = 0;
            for (std::size_t i = at; i < at + 441; ++i) {
                const double g = rampGain((double(i) - double(rampStart)) / rampFrames, from, to, taper, skew);
                sum += g * g;
            }
            EXPECT_NEAR(rms(slice(out, at, 441)), full * std::sqrt(sum / 441), 0.01 * full + 0.004) << at;
        }
    }

    void SetUp() override {
        SonorixEngineFixture::SetUp();
        rig.emplace();
    }
    // A fresh engine, rendering offline.
    void restart() {
        SXManager::resetForTesting();
        rig.emplace();
    }

    AudioTestFiles::ScratchFolder folder{"sxplayer"};
    std::optional<OfflineChainRig> rig;
};

// A file in the shared format plays player → fader; another rate or channel count gets a converting mixer.
TEST_F(SXPlayerTest, TheGraphFollowsTheFilesFormat) {
    auto same = SXPlayer::make(sineFile("same.wav", 0.1));
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->mixerNode());
    EXPECT_EQ(same->avAudioNode(), same->faderNode()->avAudioUnitOrNode());
    EXPECT_FALSE(same->avAudioUnit());
    EXPECT_FALSE(same->faderNode()->isStarted());
    auto point = SXManager::engine()->outputConnectionPoints(same->playerNode(), 0);
    ASSERT_EQ(point.size(), 1u);
    EXPECT_EQ(point[0].node(), same->faderNode()->avAudioUnitOrNode());
    EXPECT_EQ(same->loop().end(), same->duration());
    EXPECT_FALSE(logged("A mixer is being placed in line"));

    auto other = SXPlayer::make(sineFile("other.wav", 0.1, 441, 0.5, 48000));
    ASSERT_TRUE(other && other->mixerNode());
    EXPECT_TRUE(logged("⚠️ Warning: This file is a different format than SXSettings. A mixer is being placed in line."));
    EXPECT_TRUE(logged("processingFormat:"));
    point = SXManager::engine()->outputConnectionPoints(other->mixerNode(), 0);
    ASSERT_EQ(point.size(), 1u);
    EXPECT_EQ(point[0].node(), other->faderNode()->avAudioUnitOrNode());
    EXPECT_EQ(other->playerNode()->outputFormat(0).sampleRate(), 48000);

    capture.clear();
    EXPECT_FALSE(SXPlayer::make(folder / "missing.wav"));
    EXPECT_TRUE(loggedLines().empty());
    AudioTestFiles::writeBytes(folder / "junk.wav", {'n', 'o', 'p', 'e'});
    EXPECT_FALSE(SXPlayer::make(folder / "junk.wav"));
    EXPECT_TRUE(logged("ERROR loading " + (folder / "junk.wav").string()));
}

TEST_F(SXPlayerTest, LoadingKeepsTheGraphAndRefusesAnotherFormat) {
    auto player = SXPlayer::make(sineFile("a.wav", 0.5));
    auto mono = AVAudioFile::makeForReading(sineFile("b.wav", 0.1, 441, 0.5, 22050));
    try {
        player->load(mono);
        FAIL() << "a file of another format loaded";
    } catch (const NSError& error) {
        EXPECT_EQ(error.domain(), "Processing format doesn't match");
        EXPECT_EQ(error.code(), 0);
    }
    EXPECT_NEAR(player->duration(), 0.5, 1e-9);
    player->load(sineFile("c.wav", 1.5));
    EXPECT_NEAR(player->duration(), 1.5, 1e-9);
    EXPECT_EQ(player->loop().start(), 0.0);
    EXPECT_NEAR(player->loop().end(), 1.5, 1e-9);
    EXPECT_NEAR(player->endTime(), 1.5, 1e-9);

    player->setVolume(0.25);
    player->setPan(-0.5);
    EXPECT_EQ(player->volume(), 0.25);
    EXPECT_EQ(player->playerNode()->pan(), -0.5f);

    player->detach();
    EXPECT_FALSE(player->faderNode());
    EXPECT_FALSE(player->audioFile());
    EXPECT_FALSE(player->buffer());
    EXPECT_FALSE(player->playerNode()->engine());

    capture.clear();
    auto bare = SXPlayer::make();
    EXPECT_EQ(bare->currentFrame(), 0);
    EXPECT_TRUE(logged("Error getting currentFrame, player may have been detached"));
    EXPECT_EQ(bare->currentTime(), 0.0);  // no span: the start, not a remainder by 0
}

// A 2 s file plays from the first cycle at its level for its length, then completes once on the main queue.
TEST_F(SXPlayerTest, AFilePlaysFromItsStartWithItsLevelAndLength) {
    auto player = playerFor(sineFile("tone.wav", 2.0));
    int completions = 0;
    player->setCompletionHandler([&] {
        EXPECT_TRUE(DispatchQueue::main().isCurrent());
        ++completions;
    });
    player->play();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->frameCount(), 88200u);
    // No fades: one full-gain point at once, and the fader neither started nor automated.
    auto* automation = player->faderNode()->parameterAutomation();
    ASSERT_EQ(automation->numberOfPoints(), 5);
    EXPECT_EQ(automation->point(3).sampleTime, AUEventSampleTimeImmediate);
    EXPECT_EQ(automation->point(3).value, 1.0f);
    EXPECT_FALSE(automation->anchorTime());
    EXPECT_FALSE(player->faderNode()->isStarted());
    auto out = renderPumping(88200 + 4096);
    EXPECT_EQ(SignalAnalysis::onset(out, 1e-3), 1u);  // sin(0) = 0: the first frame is silent by itself
    EXPECT_NEAR(rms(slice(out, 0, 88200)), 0.5 / std::sqrt(2.0), 1e-3);
    EXPECT_GT(std::fabs(out[88199]) + std::fabs(out[88198]), 1e-3);
    EXPECT_TRUE(SignalAnalysis::isSilent(slice(out, 88200, 4096)));
    EXPECT_TRUE(DispatchQueue::main().runUntil([&] { return completions == 1; }, 2)) << "the player's completion never came on the main queue";
    EXPECT_FALSE(player->isPlaying());
    renderPumping(2048);
    EXPECT_EQ(completions, 1);
}

// A 48 kHz file in a 44.1 kHz graph keeps its pitch and length through the mixer.
TEST_F(SXPlayerTest, AFileAtAnotherRatePlaysAtItsPitch) {
    auto player = playerFor(sineFile("tone48.wav", 2.0, 1000, 0.5, 48000));
    player->play();
    auto out = renderPumping(44100 * 3);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(slice(out, 4410, 65536), kRate, 50, 0, 65536), 1000, 1);
    EXPECT_NEAR(rms(slice(out, 4410, 44100)), 0.5 / std::sqrt(2.0), 0.01);
    // 2 s long, behind the converter's delay.
    const auto first = SignalAnalysis::onset(out, 1e-2);
    std::size_t last = out.size();
    while (last > 0 && std::fabs(out[last - 1]) <= 1e-2) --last;
    ASSERT_TRUE(first);
    EXPECT_LT(*first, 1024u);
    EXPECT_NEAR(double(last - *first), 88200, 100);
}

// Looping from the buffer (buffering always) repeats in the player node with no step at the join; looping in
// dynamic mode restarts after each pass and calls the loop handler once a pass.
TEST_F(SXPlayerTest, LoopsJoinSeamlesslyOrRestartOncePerPass) {
    {
        // 0.5 s of 440 Hz: 220 whole cycles, so the loop is one continuous sine.
        auto player = playerFor(sineFile("loop.wav", 0.5, 440, 0.5));
        player->setBuffering(SXPlayer::BufferingType::always);
        player->setIsLooping(true);
        int loops = 0;
        player->setLoopCompletionHandler([&] { ++loops; });
        player->play();
        auto out = renderPumping(44100 * 2);
        const auto continuous = SignalAnalysis::sine(440, kRate, out.size(), 0.5);
        double worst = 0;
        for (std::size_t i = 0; i < out.size(); ++i) worst = std::max(worst, double(std::fabs(out[i] - continuous[i])));
        EXPECT_LT(worst, 1e-4);
        EXPECT_EQ(loops, 0);
        player->stop();
    }
    restart();
    auto player = playerFor(sineFile("pass.wav", 0.25, 440, 0.5));
    player->setIsLooping(true);
    int loops = 0;
    player->setLoopCompletionHandler([&] { ++loops; });
    player->play();
    // Three restarts: three calls, and the sound of three whole passes (plus the fourth begun).
    std::vector<float> out;
    for (int block = 0; block < 1000 && loops < 3; ++block) {
        auto more = renderPumping(OfflineChainRig::kBlock);
        out.insert(out.end(), more.begin(), more.end());
    }
    EXPECT_EQ(loops, 3);
    const auto sounding = std::count_if(out.begin(), out.end(), [](float v) { return std::fabs(v) > 1e-3; });
    EXPECT_GT(sounding, 3 * 11025 - 200);
    EXPECT_LT(sounding, 4 * 11025);
    EXPECT_TRUE(player->isPlaying());
    player->stop();
}

// Fades follow their curves: from the file through the fader's automation (the fade-in starts 512 frames into the
// playback), and baked into a looping buffer.
TEST_F(SXPlayerTest, FadeEnvelopesFollowTheirCurves) {
    const double full = 0.5 / std::sqrt(2.0);
    // The points land at the same places in the sound wherever rendering stands when playing starts.
    for (std::size_t leadIn : {0u, 700u}) {
        SCOPED_TRACE(leadIn);
        restart();
        auto player = playerFor(sineFile("fade.wav", 2.0));
        player->fade().setInTime(0.5);
        player->fade().setOutTime(0.5);
        renderPumping(leadIn);
        player->play();
        EXPECT_TRUE(player->faderNode()->isStarted());
        auto out = renderPumping(88200 + 2048);
        EXPECT_LT(rms(slice(out, 0, 512)), 1e-4);  // gain 0 until the fade-in point
        // Fade-in: taper 3, skew 0.3333 over 0.5 s from frame 512; fade-out: taper 0.3333, skew 1 over 0.5 s from
        // 1.5 s + 512 frames, cut off where the file ends.
        expectRampEnvelope(out, 441 * 2, 22050, 512, 22050, 0, 1, 3.0, 0.3333, full);
        EXPECT_NEAR(rms(slice(out, 44100, 4410)), full, 0.02 * full);
        expectRampEnvelope(out, 66150 + 882, 88200 - 66150 - 882, 66150 + 512, 22050, 1, 0, 0.3333, 1.0, full);
        player->stop();
    }

    // From the buffer: a seamless loop with the fade baked in, and the fader only given its gain.
    restart();
    auto looped = playerFor(sineFile("bakedfade.wav", 1.0));
    looped->setBuffering(SXPlayer::BufferingType::always);
    looped->setIsLooping(true);
    looped->fade().setInTime(0.25);
    looped->fade().setOutTime(0.25);
    looped->play();
    EXPECT_FALSE(looped->fade().needsUpdate);
    EXPECT_FALSE(looped->faderNode()->isStarted());
    auto baked = renderPumping(44100 * 2);
    for (std::size_t pass : {0u, 1u}) {
        const std::size_t at = pass * 44100;
        EXPECT_LT(rms(slice(baked, at, 441)), 0.1 * full);                   // each pass fades in
        EXPECT_NEAR(rms(slice(baked, at + 22050, 4410)), full, 0.02 * full);  // is full in the middle
        EXPECT_LT(rms(slice(baked, at + 44100 - 441, 441)), 0.1 * full);      // and fades out
    }
}

// Reversed buffers read the window from the end of the file backwards; normalised ones peak at 1.
TEST_F(SXPlayerTest, ReversedAndNormalisedBuffers) {
    // A 5 s file, the window 1 ... 2.5 s: file frames 2.5 s ... 4 s, last first.
    auto player = playerFor(rampFile("ramp.wav", 5.0));
    player->setStartTime(1);
    player->setEndTime(2.5);
    player->setIsReversed(true);
    EXPECT_EQ(player->startingFrame(), 110250);
    EXPECT_EQ(player->endingFrame(), 176400);
    player->play();
    auto out = renderPumping(66150 + 1024);
    const double frames = 5 * 44100;
    EXPECT_NEAR(out[0], 176400 / frames, 1e-6);  // file frame 4 s - 1 comes first
    EXPECT_NEAR(out[66149], (110250 + 1) / frames, 1e-6);
    for (std::size_t i = 1; i < 66150; i += 1001) EXPECT_LT(out[i], out[i - 1]);
    EXPECT_TRUE(SignalAnalysis::isSilent(slice(out, 66150, 1024)));

    restart();
    auto quiet = playerFor(sineFile("quiet.wav", 0.5, 441, 0.25));
    quiet->setIsNormalized(true);
    quiet->play();
    EXPECT_NEAR(SignalAnalysis::peak(renderPumping(22050)), 1.0, 1e-3);
}

// Pausing keeps the position; resuming plays on from there and the position counts from it.
TEST_F(SXPlayerTest, PauseAtAPositionAndResumeFromIt) {
    auto player = playerFor(rampFile("long.wav", 6.0));
    player->play();
    renderPumping(std::size_t(4.2 * kRate));
    const double at = player->currentTime();
    EXPECT_NEAR(at, 4.2, 512 / kRate);
    player->pause();
    EXPECT_TRUE(player->isPaused());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(SignalAnalysis::isSilent(renderPumping(2048)));
    player->resume();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->isPaused());
    EXPECT_EQ(player->pauseTime(), at);
    EXPECT_EQ(player->startTime(), 0.0);
    auto out = renderPumping(4096);
    EXPECT_NEAR(out[0], (std::floor(at * kRate) + 1) / (6 * kRate), 1e-6);
    EXPECT_NEAR(player->currentTime(), at + (4096 - 512) / kRate, 1e-6);  // as of the last cycle's start

    // A new position while playing plays on from there; position and audio time convert both ways.
    player->setPosition(1.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(rig->render(1024)[0], (44100 + 1) / (6 * kRate), 1e-6);
    // The stopped playback's completion, reaching the main queue while this one plays, does not end it.
    DispatchQueue::main().runUntil([] { return false; }, 0.01);
    EXPECT_TRUE(player->isPlaying());
    auto last = player->playerNode()->lastRenderTime();
    EXPECT_NEAR(player->position(last), 1.0 + 512 / kRate, 1e-9);  // the second cycle's start
    auto later = player->audioTime(1.5);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->sampleTime(), last->sampleTime() - 512 + 22050);
    EXPECT_NEAR(player->position(later), 1.5, 1e-9);

    // A pause position at or past the end resumes from 0.
    player->stop();
    player->setPauseTime(7.0);
    player->resume();
    EXPECT_NEAR(renderPumping(512)[0], 1 / (6 * kRate), 1e-9);
}

// An empty or inverted window refuses to start: logged, stopped, no completion, nothing heard.
TEST_F(SXPlayerTest, AnEmptyWindowIsRefused) {
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered);
        restart();
        capture.clear();
        auto player = playerFor(sineFile(buffered ? "b.wav" : "d.wav", 6.0));
        if (buffered) player->setBuffering(SXPlayer::BufferingType::always);
        int completions = 0;
        player->setCompletionHandler([&] { ++completions; });
        player->setStartTime(5);
        player->setEndTime(5);
        player->play(5, 5);
        EXPECT_TRUE(logged("Unable to schedule file. totalFrames to play is 0. audioFile.length is 264600"));
        EXPECT_FALSE(player->isPlaying());
        EXPECT_TRUE(SignalAnalysis::isSilent(renderPumping(4096)));
        EXPECT_EQ(completions, 0);
        // A start that gives no frames is refused too.
        player->play(std::nan(""), 0);
        EXPECT_FALSE(player->isPlaying());
    }
}

// fadeOutAndStop: at once with 0 (and offline); with 2 s the gain falls for 2 s, then the player stops; a second
// call leaves one timer.
TEST_F(SXPlayerTest, FadeOutAndStop) {
    auto player = playerFor(sineFile("out.wav", 1.0));
    player->play();
    renderPumping(1024);
    player->fadeOutAndStop(0);
    EXPECT_FALSE(player->isPlaying());
    player->play();
    player->fadeOutAndStop(2);  // offline: no timer, at once
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->stopEnvelopeTimer());
    player->stop();  // not playing: nothing
    EXPECT_FALSE(player->isPlaying());

    SXManager::resetForTesting();
    DispatchTestClock clock;
    auto realtime = SXPlayer::make(sineFile("rt.wav", 6.0));
    SXManager::setOutput(realtime);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());
    realtime->play();
    for (int i = 0; i < 8; ++i) loop.renderOnce();
    realtime->fadeOutAndStop(2);
    auto first = realtime->stopEnvelopeTimer();
    realtime->fadeOutAndStop(2);
    ASSERT_TRUE(realtime->stopEnvelopeTimer());
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(realtime->stopEnvelopeTimer()->isValid());
    EXPECT_TRUE(logged("starting stopEnvelopeTime fade of 2"));
    std::vector<double> levels;
    for (int i = 0; i < 172; ++i) {  // 2 s
        loop.renderOnce();
        if (i % 43 == 0) levels.push_back(rms(loop.left));
    }
    EXPECT_TRUE(realtime->isPlaying());
    for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_LT(levels[i], levels[i - 1]);
    EXPECT_LT(levels.back(), 0.15 * levels.front());
    DispatchQueue::main().advanceClock(2.0);
    EXPECT_FALSE(realtime->isPlaying());
}

// The window rules of starting, and the buffer cache.
TEST_F(SXPlayerTest, WindowsPositionsAndTheBufferCache) {
    auto player = playerFor(sineFile("window.wav", 10.0));
    player->play(3, 2);
    EXPECT_EQ(player->startTime(), 0.0);
    EXPECT_EQ(player->endTime(), 2.0);
    player->stop();

    player->play(2, 6);
    rig->render(std::size_t(5 * kRate) / 512 * 512 + 76);  // the main queue is not pumped: the node keeps counting
    EXPECT_NEAR(player->currentTime(), 2 + std::fmod(player->currentFrame() / kRate, 4.0), 1e-9);
    EXPECT_NEAR(player->currentTime(), 3.0, 512 / kRate);
    player->stop();

    player->setBuffering(SXPlayer::BufferingType::always);
    player->preroll(1, 3);
    auto buffer = player->buffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 88200u);
    capture.clear();
    player->updateBuffer(false);
    EXPECT_TRUE(logged("No buffer update needed"));
    EXPECT_EQ(player->buffer(), buffer);
    player->preroll(1, 4);
    EXPECT_NE(player->buffer(), buffer);
    EXPECT_EQ(player->frameCount(), 3u * 44100);
}

}  // namespace
