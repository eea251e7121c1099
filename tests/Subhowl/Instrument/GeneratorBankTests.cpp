#include "AUEventTimeScope.h"
#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "AudioConstants.h"
#include "GeneratorBank.h"
#include "NullAudioDevice.h"
#include "SXConnectionOperator.h"
#include "SXSamplerDSP.h"
#include "SignalAnalysis.h"
#include "BuildTreeBundles.h"
#include "SonorixEngineFixture.h"
#include "TunedSampleLoader.h"
#include "TunedWaveBundle.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Tone = TunedWaveBundle::Tone;
constexpr double kBankRate = 44100;

class GeneratorBankTest : public SonorixEngineFixture {
protected:
    void TearDown() override {
        Bundle::unregisterAll();
        SonorixEngineFixture::TearDown();
    }

    // Renders the bank as the engine's output, offline, in calls of `callFrames`.
    std::vector<float> render(const std::shared_ptr<GeneratorBank>& bank, std::size_t frames,
                              AVAudioFrameCount callFrames, const std::function<void()>& beforeFirstCall = {}) {
        auto engine = SXManager::engine();
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, SXSettings::audioFormat(),
                                          callFrames);
        SXManager::setOutput(bank);
        SXManager::start();
        if (beforeFirstCall) beforeFirstCall();
        auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), callFrames);
        std::vector<float> left;
        while (left.size() < frames) {
            EXPECT_EQ(engine->renderOffline(callFrames, *buffer), AVAudioEngineManualRenderingStatus::success);
            left.insert(left.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + callFrames);
        }
        left.resize(frames);
        return left;
    }

    // One sampler of a bank playing a tuned wave at full level, the bank the engine's output on its null device,
    // the engine started.
    struct StartedBank {
        StartedBank() {
            TunedSampleLoader::loadSample(sampler, AudioConstants::soundPaths()[0], 1, 0.333, 0, 0, 1, 0.2);
            sampler->setMasterVolume(1);
            sampler->internalAU()->setParameterImmediatelyWithAddress(0, 1);
            SXManager::setOutput(bank);
            SXManager::start();
            engine = SXManager::engine();
            device = std::dynamic_pointer_cast<NullAudioDevice>(engine->device());
        }
        std::shared_ptr<TunedWaveBundle> wave = std::make_shared<TunedWaveBundle>(std::vector<Tone>{{"a NOTE 45.wav", 110}});
        std::shared_ptr<GeneratorBank> bank = GeneratorBank::make();
        std::shared_ptr<SXSampler> sampler = bank->samplers().at(0);
        std::shared_ptr<AVAudioEngine> engine;
        std::shared_ptr<NullAudioDevice> device;
    };
    // The left channel of the device's cycles for that long, at its rate.
    static std::vector<float> pumpedLeft(NullAudioDevice& device, double seconds) {
        std::vector<float> left;
        const auto frames = std::size_t(seconds * device.sampleRate());
        while (left.size() < frames && device.pump(1) == 1)
            left.insert(left.end(), device.lastOutput()[0].begin(), device.lastOutput()[0].end());
        return left;
    }
    // Heard within a few frames when `atOnce`, and silent from frame `silentFrom` on (when not heard at once, from
    // the start); else still sounding at the end.
    static void expectHeard(const std::vector<float>& heard, bool atOnce, std::size_t silentFrom) {
        if (atOnce) {
            EXPECT_LE(SignalAnalysis::onset(heard, 1e-3).value_or(heard.size()), 4u) << "heard at once";
        }
        if (silentFrom > 0 || !atOnce) {
            const auto rest = SignalAnalysis::slice(heard, silentFrom, heard.size());
            EXPECT_TRUE(SignalAnalysis::isSilent(rest))
                << "heard at frame " << silentFrom + SignalAnalysis::onset(rest).value_or(0);
        } else {
            EXPECT_GT(SignalAnalysis::rms(SignalAnalysis::slice(heard, heard.size() - 4096, 4096)), 0.1) << "sounds on";
        }
    }

    // The waveforms this build generated, as the instrument finds them: by identifier.
    static void useBuiltAssets() {
        Bundle::unregisterAll();
        BuildTreeBundles::registerAssets();
    }

    // Loads the file into the sampler and makes that sampler the audible one at once (no volume glide).
    static void loadAudible(const std::shared_ptr<GeneratorBank>& bank, std::size_t index, const std::string& path) {
        auto sampler = bank->samplers().at(index);
        TunedSampleLoader::loadSample(sampler, path, 1, 0.333, 0, 0, 1, 0);
        sampler->setMasterVolume(1);
        sampler->internalAU()->setParameterImmediatelyWithAddress(0, 1);
    }
};

}  // namespace

TEST_F(GeneratorBankTest, OneSilentSamplerPerWaveformFileSummedByTheSourceMixer) {
    TunedWaveBundle bundle({{"b NOTE 40.wav", 82.4}, {"a NOTE 45.wav", 110}, {"c NOTE 33.wav", 55}});
    auto bank = GeneratorBank::make();

    ASSERT_EQ(bank->samplers().size(), 3u);
    EXPECT_EQ(bank->avAudioNode(), bank->sourceMixer()->avAudioNode());
    EXPECT_EQ(bank->name(), "Subhowl 1");
    EXPECT_NE(bank->midiIn(), 0u);
    for (const auto& sampler : bank->samplers()) {
        ASSERT_TRUE(sampler->avAudioUnit());
        EXPECT_EQ(sampler->masterVolume(), 0.0);  // none is heard until the voice graph selects one
        const auto points = SXManager::engine()->outputConnectionPoints(sampler->avAudioUnit(), 0);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].node(), bank->sourceMixer()->avAudioNode());
    }
    // Settings the instrument relies on: glide ready, no filter, a plain sustaining envelope.
    const auto& sampler = *bank->samplers()[0];
    EXPECT_TRUE(sampler.isGlideOn());
    EXPECT_TRUE(sampler.loopThruRelease());
    EXPECT_FALSE(sampler.filterEnable());
    EXPECT_FALSE(sampler.isMonophonic());
    EXPECT_EQ(sampler.sustainLevel(), 1.0);
    EXPECT_EQ(sampler.filterCutoff(), 4.0);
    EXPECT_EQ(sampler.keyATuning(), 440.0);
    EXPECT_EQ(sampler.pitchSustainLevel(), 0.0);
    EXPECT_EQ(bank->sampler1Range(), (ClosedRange<uint8_t>{0, 127}));
    EXPECT_EQ(bank->globalbend() + bank->sampler1PitchBend() + bank->sampler1Detune(), 0.0);
}

TEST_F(GeneratorBankTest, WaveformFilesAreTakenInCodePointOrder) {
    TunedWaveBundle bundle({{"b NOTE 40.wav", 82.4}, {"a NOTE 45.wav", 110}, {"B NOTE 33.wav", 55},
                            {"ignored.aiff", 55}});
    const auto paths = AudioConstants::soundPaths();
    const auto urls = AudioConstants::soundURLs();
    ASSERT_EQ(paths.size(), 3u);
    const char* expected[] = {"B NOTE 33.wav", "a NOTE 45.wav", "b NOTE 40.wav"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::filesystem::path(paths[i]).filename(), expected[i]);
        EXPECT_EQ(urls[i].path(), paths[i]);
    }
}

TEST_F(GeneratorBankTest, NoteOnMessageScalesVelocityAndCarriesChannelAndOffset) {
    TunedWaveBundle bundle({});
    auto bank = GeneratorBank::make();
    EXPECT_TRUE(bank->samplers().empty());  // nothing to play, nothing fails

    struct Case {
        double velocityMin, velocityMax;
        uint8_t note, velocity, channel;
        uint64_t offset;
        GeneratorBank::NoteMessage expected;
    } cases[] = {
        {0, 127, 36, 100, 0, 0, {0x90, 36, 100, 0}},
        {0, 127, 36, 0, 0, 0, {0x90, 36, 0, 0}},          // velocity 0 is passed on
        {0, 127, 40, 127, 3, 17, {0x93, 40, 127, 17}},     // channel added to the status
        {0, 127, 40, 64, 15, 0, {0x9F, 40, 64, 0}},
        {0, 127, 0, 1, 0, 1000, {0x90, 0, 1, 1000}},       // offsets are kept whole, not folded
        {0, 127, 127, 1, 0, 4095, {0x90, 127, 1, 4095}},
        {0, 127, 36, 1, 0, 1ull << 32, {0x90, 36, 1, 0}},  // beyond a render call's reach: at once
        {20, 100, 36, 127, 0, 0, {0x90, 36, 100, 0}},      // min + (max - min) * v / 127
        {20, 100, 36, 0, 0, 0, {0x90, 36, 20, 0}},
        {20, 100, 36, 64, 0, 0, {0x90, 36, 60, 0}},        // 60.31 truncated
        {0, 127, 36, 200, 0, 0, {0x90, 36, 127, 0}},       // no wrap of an out-of-range velocity
        {-50, 0, 36, 100, 0, 0, {0x90, 36, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.note) << " v" << int(c.velocity) << " ch" << int(c.channel)
                                          << " @" << c.offset << " [" << c.velocityMin << ", " << c.velocityMax
                                          << "]");
        bank->setLayer1VelocityMin(c.velocityMin);
        bank->setLayer1VelocityMax(c.velocityMax);
        auto message = bank->noteOnMessage(c.note, c.velocity, c.channel, c.offset);
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, c.expected);
    }

    bank->setSampler1Range({24, 60});
    EXPECT_FALSE(bank->noteOnMessage(23, 100, 0, 0));
    EXPECT_FALSE(bank->noteOnMessage(61, 100, 0, 0));
    EXPECT_TRUE(bank->noteOnMessage(24, 100, 0, 0));
    EXPECT_TRUE(bank->noteOnMessage(60, 100, 0, 0));
}

TEST_F(GeneratorBankTest, ANoteStartsAtItsOffsetWhateverTheRenderCallsLength) {
    // The setting names a shorter buffer than the calls: an offset must not be folded into it.
    struct Case {
        SXSettings::BufferLength bufferLength;
        AVAudioFrameCount callFrames;
        uint64_t offset;
    } cases[] = {
        {SXSettings::BufferLength::samples1024, 4096, 0},
        {SXSettings::BufferLength::samples1024, 4096, 3000},
        {SXSettings::BufferLength::samples512, 4096, 1000},
        {SXSettings::BufferLength::samples1024, 512, 700},  // lands in the second call
        {SXSettings::BufferLength::samples4096, 256, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " in calls of " << c.callFrames);
        SXManager::resetForTesting();
        TunedWaveBundle bundle({{"a NOTE 45.wav", 110}});
        SXSettings::setBufferLength(c.bufferLength);
        auto bank = GeneratorBank::make();
        ASSERT_EQ(bank->samplers().size(), 1u);
        loadAudible(bank, 0, AudioConstants::soundPaths()[0]);
        auto out = render(bank, 8192, c.callFrames, [&] { bank->play(45, 127, 0, c.offset); });
        auto start = SignalAnalysis::onset(out, 1e-3);
        ASSERT_TRUE(start);
        EXPECT_GE(*start, c.offset);
        EXPECT_LE(*start, c.offset + 4);
    }
}

TEST_F(GeneratorBankTest, NotesOutsideTheRangeStaySilent) {
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110}});
    auto bank = GeneratorBank::make();
    loadAudible(bank, 0, AudioConstants::soundPaths()[0]);
    bank->setSampler1Range({40, 50});
    auto out = render(bank, 4096, 512, [&] { bank->play(51, 127, 0, 0); });
    EXPECT_TRUE(SignalAnalysis::isSilent(out));
}

TEST_F(GeneratorBankTest, EachBuiltWaveformSoundsAtThePlayedNotesPitch) {
    useBuiltAssets();
    const auto paths = AudioConstants::soundPaths();
    ASSERT_EQ(paths.size(), 10u);
    for (std::size_t index = 0; index < paths.size(); ++index) {
        for (uint8_t note : {uint8_t(36), uint8_t(43)}) {
            SCOPED_TRACE(::testing::Message() << std::filesystem::path(paths[index]).filename() << " note "
                                              << int(note));
            SXManager::resetForTesting();
            useBuiltAssets();
            auto bank = GeneratorBank::make();
            ASSERT_EQ(bank->samplers().size(), 10u);
            loadAudible(bank, index, paths[index]);
            auto out = render(bank, std::size_t(kBankRate * 1.5), 512, [&] { bank->play(note, 100, 0, 0); });
            const double expected = 440 * std::pow(2.0, (note - 69) / 12.0);
            // Past the attack, well into the loop; the strongest component near the note is the note.
            auto held = SignalAnalysis::slice(out, std::size_t(kBankRate * 0.8), 1 << 15);
            EXPECT_GT(SignalAnalysis::rms(held), 0.01);
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(held, kBankRate, expected * 0.75, expected * 1.4), expected,
                        expected * 0.004);
        }
    }
}

// What a MIDI source plays while the engine is stopped (the app asleep) takes effect as the engine starts again, at
// once and in order, however long after the stop it came; a note begun and ended meanwhile is never heard. The
// messages come two seconds after the last cycle, a tone of 110 Hz with a release of 0.2 s plays them, and the
// device's cycles are pumped by hand.
TEST_F(GeneratorBankTest, WhatASourcePlaysWhileTheEngineIsStoppedTakesEffectAtOnceAsItStarts) {
    constexpr uint8_t note = 45;
    struct Case {
        const char* name;
        std::function<void(GeneratorBank&, MIDITimeStamp)> beforeTheStop, whileStopped;
        bool heardAtOnce;           // sounding from the first frames after the start
        double silentAfterSeconds;  // and from then on nothing does (0: sounds on throughout)
    };
    const auto on = [](GeneratorBank& bank, MIDITimeStamp at) { bank.playAtTime(note, 100, 0, at); };
    const auto off = [](GeneratorBank& bank, MIDITimeStamp at) {
        bank.stopAtTime({0x80, note, 0, 0}, at);
    };
    const auto nothing = [](GeneratorBank&, MIDITimeStamp) {};
    const Case cases[] = {
        {"a note played while stopped", nothing, on, true, 0},
        {"a note begun and ended while stopped", nothing,
         [&](GeneratorBank& bank, MIDITimeStamp at) {
             on(bank, at);
             off(bank, at + 1'000'000);
         },
         false, 0.0},
        {"a note played again after it ended while stopped", nothing,
         [&](GeneratorBank& bank, MIDITimeStamp at) {
             on(bank, at);
             off(bank, at + 1'000'000);
             on(bank, at + 2'000'000);
         },
         true, 0},
        {"a note let go while stopped", on, off, true, 0.25},
        {"All Notes Off while stopped", on,
         [](GeneratorBank& bank, MIDITimeStamp at) { bank.endAllNotesAtTime(false, at); }, true, 0.25},
        {"a note begun and ended by All Notes Off while stopped", nothing,
         [&](GeneratorBank& bank, MIDITimeStamp at) {
             on(bank, at);
             bank.endAllNotesAtTime(false, at + 1'000'000);
         },
         false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SXManager::resetForTesting();
        const StartedBank started;
        ASSERT_NE(started.device, nullptr);
        const auto& [wave, bank, sampler, engine, device] = started;
        auto pumped = [&](double seconds) { return pumpedLeft(*device, seconds); };
        // A source's time stamp from the last cycle's host time on.
        auto since = [&](double seconds) {
            return MIDITimeStamp(sampler->avAudioUnit()->lastRenderTime()->hostTime() + uint64_t(seconds * 1e9));
        };

        pumped(0.1);
        c.beforeTheStop(*bank, since(0));
        pumped(0.1);
        engine->stop();
        c.whileStopped(*bank, since(2));
        engine->start();
        const auto heard = pumped(2.5);
        ASSERT_FALSE(heard.empty());
        expectHeard(heard, c.heardAtOnce, std::size_t(c.silentAfterSeconds * kBankRate));
        SXManager::stop();
    }
}

// The rate follow restarts the engine at the device's new rate: the samplers give up their render resources and take
// them again there, which starts their voices afresh. What is played meanwhile, from a MIDI source or on the
// instrument's own keys and pedal, takes effect as playback resumes, at once and in the order it came, whatever it is
// (a note, its end, the pedal): a source's note begun and ended meanwhile is never heard, and a key let go before the
// pedal goes down ends. The device's cycles are pumped by hand, a tone of 110 Hz with a release of 0.2 s plays.
TEST_F(GeneratorBankTest, WhatIsPlayedWhileTheRateFollowRestartsTheEngineTakesEffectInOrderAsItResumes) {
    constexpr uint8_t note = 45;
    constexpr double kNewRate = 48000;
    using Message = std::function<void(GeneratorBank&, MIDITimeStamp)>;
    const Message sourceOn = [](GeneratorBank& bank, MIDITimeStamp at) { bank.playAtTime(note, 100, 0, at); };
    const Message sourceOff = [](GeneratorBank& bank, MIDITimeStamp at) { bank.stopAtTime({0x80, note, 0, 0}, at); };
    const Message sourceAllNotesOff = [](GeneratorBank& bank, MIDITimeStamp at) { bank.endAllNotesAtTime(false, at); };
    // The keys and the pedal of the window: no time stamp, at the next cycle.
    const Message keyDown = [](GeneratorBank& bank, MIDITimeStamp) { bank.play(note, 100, 0, 0); };
    const Message keyUp = [](GeneratorBank& bank, MIDITimeStamp) { bank.send({0x80, note, 0, 0}); };
    const auto pedal = [](bool down) -> Message {
        return [down](GeneratorBank& bank, MIDITimeStamp) {
            for (const auto& sampler : bank.samplers()) sampler->sustainPedal(down);
        };
    };
    struct Case {
        const char* name;
        std::vector<Message> beforeTheRestart, duringIt;  // a millisecond apart
        bool heardAtOnce;           // sounding from the first frames after the restart
        double silentAfterSeconds;  // and from then on nothing does (0: sounds on throughout)
    };
    const Case cases[] = {
        {"a source's note", {}, {sourceOn}, true, 0},
        {"a source's note begun and ended", {}, {sourceOn, sourceOff}, false, 0},
        {"a source's note begun and ended by All Notes Off", {}, {sourceOn, sourceAllNotesOff}, false, 0},
        {"a source's note played again after it ended", {}, {sourceOn, sourceOff, sourceOn}, true, 0},
        {"a key let go before the pedal goes down", {}, {keyDown, keyUp, pedal(true)}, true, 0.25},
        {"a key let go under the pedal", {}, {pedal(true), keyDown, keyUp}, true, 0},
        {"a key let go under the pedal, then the pedal up", {}, {pedal(true), keyDown, keyUp, pedal(false)}, true,
         0.25},
        {"a key let go after a pedal held from before comes up", {pedal(true)}, {keyDown, pedal(false), keyUp}, true,
         0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SXSettings::setSampleRate(kBankRate);  // the last case's restart followed the device
        SXManager::resetForTesting();
        const StartedBank started;
        ASSERT_NE(started.device, nullptr);
        const auto& [wave, bank, sampler, engine, device] = started;
        auto pumped = [&](double seconds) { return pumpedLeft(*device, seconds); };
        // Each message a millisecond after the one before, from a while after the last cycle's host time on.
        auto play = [&](const std::vector<Message>& messages, double afterSeconds) {
            const uint64_t from = sampler->avAudioUnit()->lastRenderTime()->hostTime() + uint64_t(afterSeconds * 1e9);
            for (std::size_t i = 0; i < messages.size(); ++i) messages[i](*bank, MIDITimeStamp(from + i * 1'000'000));
        };

        pumped(0.1);
        play(c.beforeTheRestart, 0);
        pumped(0.1);
        // The rate follow's steps, with the messages where the samplers have no resources: the engine stops as the
        // device moves, the graph follows the device's rate, and the engine starts there.
        SXManager::stop();
        device->simulateRateChange(kNewRate);
        engine->followDeviceRate();
        ASSERT_FALSE(sampler->avAudioUnit()->auAudioUnit()->renderResourcesAllocated());
        play(c.duringIt, 2);
        SXManager::start();
        ASSERT_EQ(engine->outputNode()->inputFormat(0).sampleRate(), kNewRate);
        const auto heard = pumped(2.5);
        ASSERT_FALSE(heard.empty());
        expectHeard(heard, c.heardAtOnce, std::size_t(c.silentAfterSeconds * kNewRate));
        SXManager::stop();
    }
}
