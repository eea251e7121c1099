#include "SXSamplerDSP.h"
#include "SamplerTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

using namespace SonorixCore;
using namespace SamplerTestSignals;

namespace {

AUMIDIEvent midi(std::initializer_list<uint8_t> bytes) {
    AUMIDIEvent e{};
    e.eventType = AURenderEventType::MIDI;
    e.length = uint16_t(bytes.size());
    int i = 0;
    for (auto b : bytes) if (i < 3) e.data[i++] = b;
    return e;
}

// A kernel at 44100 Hz with a 220 Hz saw mapped over the whole keyboard.
struct LoadedKernel {
    SXSamplerDSP dsp;
    std::vector<float> recording = saw(220.0, 44100.0, 44100);
    LoadedKernel() {
        dsp.init(2, 44100.0);
        SXSampleDataDescriptor data{descriptor(57, 220.0f), 44100.0f, false, 1, int(recording.size()),
                                    recording.data()};
        doSXSamplerLoadData(static_cast<SXDSPBase*>(&dsp), &data);
        doSXSamplerBuildSimpleKeyMap(static_cast<SXDSPBase*>(&dsp));
    }
    void* bridge() { return static_cast<SXDSPBase*>(&dsp); }
    // Two output channels of `frames` frames for the kernel to render into.
    void attachOutput(std::size_t frames) {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        outputs.list()->mBuffers[0].mData = left.data();
        outputs.list()->mBuffers[1].mData = right.data();
        dsp.setOutputBuffer(outputs.list());
    }
    std::vector<float> left, right;
    FixedAudioBufferList<2> outputs;
};

}  // namespace

TEST(SXSamplerDSP, ParameterTableStoresConvertsAndReadsBack) {
    struct Case {
        AUParameterAddress address;
        float written;
        float readBack;
    };
    const Case cases[] = {
        {masterVolumeAddress, 0.25f, 0.25f},      {pitchBendAddress, -3.0f, -3.0f},
        {vibratoDepthAddress, 1.5f, 1.5f},        {vibratoFrequencyAddress, 7.0f, 7.0f},
        {voiceVibratoDepthAddress, 2.0f, 2.0f},   {voiceVibratoFrequencyAddress, 9.0f, 9.0f},
        {filterCutoffAddress, 8.0f, 8.0f},        {filterStrengthAddress, 30.0f, 30.0f},
        {filterResonanceAddress, 6.0f, 6.0f},     {glideRateAddress, 0.5f, 0.5f},
        {attackDurationAddress, 0.1f, 0.1f},      {holdDurationAddress, 0.2f, 0.2f},
        {decayDurationAddress, 0.3f, 0.3f},       {sustainLevelAddress, 0.6f, 0.6f},
        {releaseHoldDurationAddress, 0.05f, 0.05f}, {releaseDurationAddress, 0.4f, 0.4f},
        {filterAttackDurationAddress, 0.1f, 0.1f}, {filterDecayDurationAddress, 0.2f, 0.2f},
        {filterSustainLevelAddress, 0.5f, 0.5f},  {filterReleaseDurationAddress, 0.3f, 0.3f},
        {filterEnableAddress, 0.51f, 1.0f},       {restartVoiceLFOAddress, 0.5f, 0.0f},
        {pitchAttackDurationAddress, 0.1f, 0.1f}, {pitchDecayDurationAddress, 0.2f, 0.2f},
        {pitchSustainLevelAddress, 0.7f, 0.7f},   {pitchReleaseDurationAddress, 0.3f, 0.3f},
        {pitchADSRSemitonesAddress, 12.0f, 12.0f}, {loopThruReleaseAddress, 1.0f, 1.0f},
        {isMonophonicAddress, 0.9f, 1.0f},        {isLegatoAddress, 0.2f, 0.0f},
        {isOSCAddress, 0.5f, 0.0f},               {isOSCAddress, 0.51f, 1.0f},
        {oscWidthAddress, 12.9f, 12.0f},          {isVintageFilterADSRAddress, 1.0f, 1.0f},
        {isJunoFilterAddress, 1.0f, 1.0f},        {isGlideOnAddress, 0.0f, 0.0f},
        {userCutoffAddress, 1000.7f, 1000.0f},    {keyATuningAddress, -5.0f, 0.0f},
        {keyATuningAddress, 432.0f, 432.0f},      {keyTrackingFractionAddress, -0.5f, -0.5f},
        {filterEnvelopeVelocityScalingAddress, 0.75f, 0.75f}, {rampDurationAddress, 0.02f, 0.02f},
        {40, 5.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SXSamplerDSP dsp;
        dsp.init(2, 44100.0);
        dsp.setParameter(c.address, c.written, true);
        EXPECT_NEAR(dsp.getParameter(c.address), c.readBack, 1e-4) << "address " << c.address;
    }
}

TEST(SXSamplerDSP, InitialValuesMatchTheTable) {
    SXSamplerDSP dsp;
    dsp.init(2, 44100.0);
    const std::pair<AUParameterAddress, float> initial[] = {
        {masterVolumeAddress, 1.0f}, {vibratoFrequencyAddress, 5.0f}, {voiceVibratoFrequencyAddress, 5.0f},
        {filterCutoffAddress, 4.0f}, {filterStrengthAddress, 20.0f}, {filterResonanceAddress, 0.0f},
        {pitchADSRSemitonesAddress, 1.0f}, {oscWidthAddress, 10.0f}, {isGlideOnAddress, 1.0f},
        {userCutoffAddress, 22050.0f}, {keyATuningAddress, 440.0f}, {keyTrackingFractionAddress, 1.0f},
        {rampDurationAddress, 0.0f}, {sustainLevelAddress, 1.0f},
    };
    for (auto [address, value] : initial) EXPECT_NEAR(dsp.getParameter(address), value, 1e-5) << address;
}

TEST(SXSamplerDSP, RampedValuesLandAtTheNextChunkAndResonanceIsStoredLinear) {
    LoadedKernel k;
    k.attachOutput(64);

    k.dsp.setParameter(filterResonanceAddress, 6.0f, false);
    EXPECT_NEAR(k.dsp.getParameter(filterResonanceAddress), 0.0f, 1e-5);  // pending until a chunk runs
    k.dsp.process(16, 0);
    EXPECT_NEAR(k.dsp.getParameter(filterResonanceAddress), 6.0f, 1e-4);
    EXPECT_NEAR(k.dsp.core().resonance(), 0.501187f, 1e-5);

    k.dsp.setParameter(rampDurationAddress, 0.02f, false);
    k.dsp.setParameter(masterVolumeAddress, 0.0f, false);
    AudioTimeStamp ts{};
    k.dsp.processWithEvents(&ts, 16, nullptr);
    EXPECT_NEAR(k.dsp.core().masterVolume(), 1.0f, 1e-6);  // ramp starts here, 882 samples long
    ts.mSampleTime = 16;
    k.dsp.processWithEvents(&ts, 16, nullptr);
    EXPECT_NEAR(k.dsp.core().masterVolume(), 1.0f - 16.0f / 882.0f, 1e-4);
}

// Ramps that stand still are not stepped again, yet a value they jump to reaches the core at the next segment,
// whether the jump comes between renders or through the hand-off while one runs.
TEST(SXSamplerDSP, AJumpWhileEveryRampStandsStillReachesTheCore) {
    LoadedKernel k;
    k.attachOutput(64);
    AudioTimeStamp ts{};
    for (bool rendering : {false, true}) {
        const float volume = rendering ? 0.5f : 0.25f;
        k.dsp.processWithEvents(&ts, 64, nullptr);  // every ramp still, its value in the core
        ts.mSampleTime += 64;
        k.dsp.handOff().setRendering(rendering);
        k.dsp.setParameter(masterVolumeAddress, volume, true);
        k.dsp.setParameter(vibratoDepthAddress, volume, true);
        k.dsp.processWithEvents(&ts, 64, nullptr);
        ts.mSampleTime += 64;
        EXPECT_EQ(k.dsp.core().masterVolume(), volume) << "rendering " << rendering;
        EXPECT_EQ(k.dsp.core().vibratoDepth(), volume) << "rendering " << rendering;
    }
}

// While the kernel renders, settings and notes from other threads wait for the start of its next cycle and
// then apply in the order asked; a setting changed again meanwhile applies once, with its latest value.
TEST(SXSamplerDSP, WhileRenderingSettingsAndNotesWaitForTheNextCycleInOrder) {
    LoadedKernel k;
    k.attachOutput(16);
    k.dsp.handOff().setRendering(true);

    k.dsp.setParameter(attackDurationAddress, 0.1f, false);
    k.dsp.setParameter(isMonophonicAddress, 1.0f, false);
    doSXSamplerPlayNote(k.bridge(), 57, 100, 0.0);
    doSXSamplerPlayNote(k.bridge(), 60, 100, 0.0);
    k.dsp.setParameter(attackDurationAddress, 0.3f, false);
    EXPECT_NEAR(k.dsp.getParameter(attackDurationAddress), 0.3f, 1e-6);  // read back at once
    EXPECT_NEAR(k.dsp.core().getADSRAttackDurationSeconds(), 0.0f, 1e-6);
    EXPECT_EQ(k.dsp.core().voice(0).noteNumber, -1);

    AudioTimeStamp ts{};
    k.dsp.processWithEvents(&ts, 16, nullptr);
    EXPECT_NEAR(k.dsp.core().getADSRAttackDurationSeconds(), 0.3f, 1e-5);
    EXPECT_TRUE(k.dsp.core().isMonophonic());
    // Monophonic before the notes came: one voice, moved on to the second note.
    EXPECT_EQ(k.dsp.core().voice(0).noteNumber, 60);
    EXPECT_EQ(k.dsp.core().voice(1).noteNumber, -1);
}

// Without a voice the sampler-wide vibrato moves on exactly as under a voice that plays unheard: a note played
// afterwards sounds the same, bit for bit, whatever the segments' lengths and whether its frequency was gliding.
TEST(SXSamplerDSP, TheVibratoMovesOnWithoutVoicesAsUnderAnUnheardOne) {
    LoadedKernel voiceless, unheard;
    AudioTimeStamp ts{};
    for (LoadedKernel* k : {&voiceless, &unheard}) {
        k->attachOutput(512);
        k->dsp.setParameter(rampDurationAddress, 0.01f, false);
        k->dsp.setParameter(vibratoDepthAddress, 0.5f, false);
        k->dsp.setParameter(vibratoFrequencyAddress, 7.3f, false);
    }
    doSXSamplerPlayNote(unheard.bridge(), 40, 0, 0.0);   // velocity 0: a voice without gain
    const uint32_t lengths[] = {64, 37, 512, 16, 5, 300, 1, 200};
    for (uint32_t frames : lengths) {
        if (frames == 512)
            for (LoadedKernel* k : {&voiceless, &unheard}) k->dsp.setParameter(vibratoFrequencyAddress, 3.1f, false);
        for (LoadedKernel* k : {&voiceless, &unheard}) k->dsp.processWithEvents(&ts, frames, nullptr);
        ts.mSampleTime += frames;
    }
    ASSERT_EQ(unheard.dsp.core().voice(0).noteNumber, 40);
    for (LoadedKernel* k : {&voiceless, &unheard}) doSXSamplerPlayNote(k->bridge(), 57, 100, 0.0);
    for (int cycle = 0; cycle < 8; ++cycle) {
        for (LoadedKernel* k : {&voiceless, &unheard}) {
            k->attachOutput(512);
            k->dsp.processWithEvents(&ts, 512, nullptr);
        }
        ts.mSampleTime += 512;
        ASSERT_EQ(voiceless.left, unheard.left) << cycle;
    }
    EXPECT_GT(rms(voiceless.left), 0.05);
}

// Whether the kernel holds sound is asked after its render call; what stops the voices after the last segment
// (a request taken at the start of the next cycle, the recordings unloaded) must count.
TEST(SXSamplerDSP, HoldsNoSoundOnceItsVoicesAreStoppedAfterTheLastSegment) {
    const std::function<void(LoadedKernel&)> stops[] = {
        [](LoadedKernel& k) {
            k.dsp.handOff().setRendering(true);
            doSXSamplerStopNote(k.bridge(), 57, true);
            AudioTimeStamp next{};
            next.mSampleTime = 64;
            EXPECT_FALSE(k.dsp.skipsSilentInput(&next, 64));   // takes the request
        },
        [](LoadedKernel& k) { doSXSamplerUnloadAllSamples(k.bridge()); },
    };
    for (std::size_t i = 0; i < std::size(stops); ++i) {
        SCOPED_TRACE(i);
        LoadedKernel k;
        k.attachOutput(64);
        doSXSamplerPlayNote(k.bridge(), 57, 100, 0.0);
        AudioTimeStamp ts{};
        k.dsp.processWithEvents(&ts, 64, nullptr);
        ASSERT_GT(rms(k.left), 0.01);
        EXPECT_FALSE(k.dsp.restsInSilence());
        stops[i](k);
        EXPECT_TRUE(k.dsp.restsInSilence());
    }
}

// The pedal goes up after more requests than the kernel's queue holds, all made between two cycles (a control thread
// far ahead of the render): the pedal-up still reaches the voices, after every request made before it, and the note
// it held ends.
TEST(SXSamplerDSP, APedalUpMadeBeyondAFullQueueStillEndsTheNoteItHeld) {
    LoadedKernel k;
    k.dsp.setParameter(releaseDurationAddress, 0.0f, true);
    k.dsp.handOff().setRendering(true);
    AudioTimeStamp ts{};
    auto render = [&] {
        k.attachOutput(64);
        k.dsp.processWithEvents(&ts, 64, nullptr);
        ts.mSampleTime += 64;
    };
    doSXSamplerSustainPedal(k.bridge(), true);
    doSXSamplerPlayNote(k.bridge(), 57, 100, 0.0);
    render();
    ASSERT_GT(rms(k.left), 0.01);
    doSXSamplerStopNote(k.bridge(), 57, false);  // held by the pedal
    for (std::size_t i = 0; i < 2 * SXKernelHandOff::kCapacity; ++i) doSXSamplerSustainPedal(k.bridge(), true);
    doSXSamplerSustainPedal(k.bridge(), false);
    for (int cycle = 0; cycle < 100; ++cycle) render();
    EXPECT_EQ(rms(k.left), 0.0) << "the note is still held";
    k.dsp.handOff().setRendering(false);
}

TEST(SXSamplerDSP, MIDIEventsPlayReleaseAndStopNotes) {
    LoadedKernel k;
    k.dsp.setParameter(releaseDurationAddress, 0.0f, true);

    k.dsp.handleMIDIEvent(midi({0x93, 60, 100}));  // any channel
    EXPECT_TRUE(k.dsp.core().voice(0).noteNumber == 60);
    k.dsp.handleMIDIEvent(midi({0x90, 62, 0}));    // velocity 0 still plays
    EXPECT_TRUE(k.dsp.core().voice(1).noteNumber == 62);
    k.dsp.handleMIDIEvent(midi({0x90, 128, 10}));  // malformed
    k.dsp.handleMIDIEvent(midi({0xD0, 40}));       // channel pressure
    k.dsp.handleMIDIEvent(midi({0xB0, 64, 127}));  // sustain pedal is not a kernel event
    EXPECT_EQ(k.dsp.core().voice(2).noteNumber, -1);

    k.attachOutput(1024);
    k.dsp.process(1024, 0);
    EXPECT_GT(rms(k.left), 0.01);

    k.dsp.handleMIDIEvent(midi({0xB0, 123, 0}));  // all notes off: deaf until restarted
    std::fill(k.left.begin(), k.left.end(), 0.0f);
    k.dsp.process(1024, 0);
    k.dsp.handleMIDIEvent(midi({0x90, 64, 100}));
    std::fill(k.left.begin(), k.left.end(), 0.0f);
    k.dsp.process(1024, 0);
    EXPECT_LT(peak(k.left), 1e-6f);
    doSXSamplerRestartVoices(k.bridge());
    k.dsp.handleMIDIEvent(midi({0x90, 64, 100}));
    k.dsp.process(1024, 0);
    EXPECT_GT(rms(k.left), 0.01);
}

TEST(SXSamplerDSP, OneChannelListNeverTouchesASecondBuffer) {
    LoadedKernel k;
    // Room for exactly one buffer entry; a guard sentinel follows it in memory.
    struct {
        FixedAudioBufferList<1> list;
        AudioBuffer guard{0, 0, reinterpret_cast<void*>(0x1)};
    } storage;
    std::vector<float> mono(37, 0.0f);
    storage.list.list()->mBuffers[0].mData = mono.data();
    k.dsp.setOutputBuffer(storage.list.list());
    doSXSamplerPlayNote(k.bridge(), 57, 100, 0.0);
    k.dsp.process(37, 0);  // chunks of 16, 16 and 5
    EXPECT_GT(peak(mono), 0.05f);
    EXPECT_EQ(storage.guard.mData, reinterpret_cast<void*>(0x1));
}

TEST(SXSamplerDSP, BridgeReachesTheCore) {
    LoadedKernel k;
    doSXSamplerSetLoopThruRelease(k.bridge(), true);
    EXPECT_TRUE(k.dsp.core().loopThroughRelease());
    doSXSamplerPlayNote(k.bridge(), 57, 100, 12.0);
    EXPECT_EQ(k.dsp.core().voice(0).noteNumber, 57);
    doSXSamplerStopNote(k.bridge(), 57, true);
    doSXSamplerSetNoteFrequency(k.bridge(), 69, 432.0f);
    EXPECT_NEAR(k.dsp.core().noteFrequencyTableValue(69), 432.0f, 1e-3);
    EXPECT_EQ(k.dsp.core().loadedSampleCount(), 1);
    doSXSamplerUnloadAllSamples(k.bridge());
    EXPECT_EQ(k.dsp.core().loadedSampleCount(), 0);
}
