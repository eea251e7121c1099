/*
 * Renders audio units directly, without an engine, by handing host buffer lists and pull blocks to
 * their render calls. Small kernels and units defined here supply the behaviour under test:
 * processing in place or not, clearing, recorded parameter changes and counted resets. Typically a
 * test gets a unit from allocated, sets parameters, renders through renderUnit into a HostOutput
 * and compares samples. Render resources must be held before a render can succeed. The threaded
 * tests share one unit between a host thread and others, and steer them through atomics.
 */
#include "AUParameterHelpers.h"
#include "AudioComponentDescriptions.h"
#include "OSStatusError.h"
#include "SXSettings.h"
#include "TestGainGeneratorUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The frame limit units are allocated with unless a test passes another. A render may ask for
// exactly this many frames; one more is refused.
constexpr AUAudioFrameCount kMaxFrames = 256;

// The test kernel as an effect, processing in place or not.
template <bool InPlace>
class GainEffectUnit : public SXAudioUnitBase {
public:
    GainEffectUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o) : SXAudioUnitBase(d, o) {}
    // The factory takes the channel count first and the rate second, the reverse of this method's
    // order.
    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channels) override {
        return createTestGainDSP(int(channels), sampleRate);
    }
    // True leaves the unit with an input buffer only, which the kernel overwrites; false gives it
    // a separate output buffer as well.
    bool canProcessInPlace() const override { return InPlace; }
};

// A kernel that adds 0.25 to whatever the output holds, and records what reaches it.
class AddingDSP : public SXDSPBase {
public:
    // One parameter change as it reached the kernel; immediate tells a jump from a change that may
    // glide.
    struct Call {
        AUParameterAddress address;
        float value;
        bool immediate;
    };
    std::vector<Call> calls;
    // Starts true, so a test that finds it false knows process has run and got no input list.
    bool sawInput = true;
    // Adding instead of assigning makes the buffer's earlier contents visible in the result.
    // Writing starts at offset, so a call touches only its own frames.
    void process(uint32_t frames, uint32_t offset) override {
        sawInput = inBufferListPtr != nullptr;
        for (int32_t c = 0; c < channelCount; ++c)
            for (uint32_t f = offset; f < offset + frames; ++f)
                static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[f] += 0.25f;
    }
    // The change is only recorded; neither the output nor getParameter depends on it.
    void setParameter(AUParameterAddress address, float value, bool immediate) override {
        calls.push_back({address, value, immediate});
    }
    // The answer comes from the address and not from what was set: address 3 reads as 3.25. That
    // lets a test tell a read that asks the kernel from one that returns a remembered value.
    float getParameter(AUParameterAddress address) override { return float(address) + 0.25f; }
};

// A generator around AddingDSP; Clear decides whether the output is zeroed before the kernel adds
// to it.
template <bool Clear>
class AddingGeneratorUnit : public SXGeneratorAudioUnitBase {
public:
    AddingGeneratorUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o)
        : SXGeneratorAudioUnitBase(d, o) {}
    SXDSPBase* initDSPWithSampleRate(double, AVAudioChannelCount) override { return new AddingDSP(); }
    bool shouldClearOutputBuffer() const override { return Clear; }
    // The cast holds because initDSPWithSampleRate creates nothing but an AddingDSP.
    AddingDSP& adding() const { return *static_cast<AddingDSP*>(kernel()); }
};

// Returns a unit ready to render. The frame limit has to be set before the allocation, which goes
// by it. Generators get the effect description too, since their class decides that they have no
// input.
template <typename Unit>
std::shared_ptr<Unit> allocated(AUAudioFrameCount maxFrames = kMaxFrames) {
    auto unit = std::make_shared<Unit>(AUDescription::effect("test"), 0);
    unit->setMaximumFramesToRender(maxFrames);
    unit->allocateRenderResources();
    return unit;
}

// Host output buffers: its own memory (prefilled with a sentinel) or none.
struct HostOutput {
    // Each buffer is one float channel, hence frames × 4 bytes: 64 frames give 256. Without memory
    // the data pointers are null, which asks the unit to lend its own buffers, and samples keeps
    // its fill value.
    HostOutput(UInt32 buffers, UInt32 frames, bool withMemory, float fill = -7.0f)
        : storage(buffers), samples(buffers, std::vector<float>(frames, fill)) {
        for (UInt32 i = 0; i < buffers; ++i)
            storage.list()->mBuffers[i] = {1, frames * 4, withMemory ? samples[i].data() : nullptr};
    }
    AudioBufferList* list() { return storage.list(); }
    // Reads through the list and not from samples, because a render may have replaced a null
    // pointer with the unit's own memory.
    const float* channel(UInt32 i) { return static_cast<const float*>(list()->mBuffers[i].mData); }
    AudioBufferListStorage storage;
    // Must not be resized while the list is in use, as the list's buffers hold raw pointers into
    // these vectors.
    std::vector<std::vector<float>> samples;
};

// A pull block filling channel c with (c + 1) × 0.1, counting its calls.
AURenderPullInputBlock constantInput(int* calls = nullptr) {
    // The counter is captured as a raw pointer and must outlive the block; null turns counting
    // off.
    return [calls](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, int64_t,
                   AudioBufferList* list) -> OSStatus {
        if (calls) ++*calls;
        // Different values per channel, 0.1, 0.2, 0.3 and so on, make swapped or repeated channels
        // show in the samples.
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            for (UInt32 f = 0; f < frames; ++f) static_cast<float*>(list->mBuffers[c].mData)[f] = 0.1f * float(c + 1);
        return noErr;
    };
}

// Goes through the unit's public render call on bus 0. The pull block may be left out for
// generators only, as an effect without one is refused.
OSStatus renderUnit(AUAudioUnit& unit, AUAudioFrameCount frames, AudioBufferList* out,
                const AURenderPullInputBlock& pull = nullptr) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts;
    return unit.render(&flags, &ts, frames, 0, out, pull);
}

// The end is exclusive, and samples counts the floats of all channels together: 2 * kMaxFrames
// spans the 512 floats of a stereo unit.
bool pointsInto(const void* p, const float* block, std::size_t samples) {
    auto* f = static_cast<const float*>(p);
    return f >= block && f < block + samples;
}

TEST(BufferedAudioUnit, AGeneratorHasNoInputBusAndRendersFromItsOwnOutputBuffer) {
    auto unit = allocated<TestGainGeneratorUnit>();
    EXPECT_EQ(unit->inputBusses()->count(), 0u);
    ASSERT_EQ(unit->outputBusses()->count(), 1u);
    EXPECT_EQ((*unit->outputBusses())[0]->format(), SXSettings::audioFormat());
    EXPECT_EQ(unit->inputBuffer(), nullptr);
    ASSERT_NE(unit->ouputBuffer(), nullptr);

    unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0.5f);
    // With null data pointers the unit has to point the list at its own output buffer, which the
    // range check below confirms.
    HostOutput out(2, 64, /*withMemory=*/false);
    ASSERT_EQ(renderUnit(*unit, 64, out.list()), noErr);
    for (UInt32 c = 0; c < 2; ++c) {
        EXPECT_TRUE(pointsInto(out.list()->mBuffers[c].mData, unit->ouputBuffer(), 2 * kMaxFrames));
        // The size follows the frames asked for and not the allocation: 256 bytes, where a full
        // channel of 256 frames would take 1024.
        EXPECT_EQ(out.list()->mBuffers[c].mDataByteSize, 64u * 4);
        for (UInt32 f = 0; f < 64; ++f) ASSERT_EQ(out.channel(c)[f], 0.5f);
    }
}

TEST(BufferedAudioUnit, AnEffectProcessingInPlaceWritesOverItsPulledInput) {
    auto unit = allocated<GainEffectUnit<true>>();
    EXPECT_EQ(unit->inputBusses()->count(), 1u);
    ASSERT_NE(unit->inputBuffer(), nullptr);
    EXPECT_EQ(unit->ouputBuffer(), nullptr);

    unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 2.0f);
    HostOutput out(2, 32, /*withMemory=*/false);
    int pulls = 0;
    ASSERT_EQ(renderUnit(*unit, 32, out.list(), constantInput(&pulls)), noErr);
    EXPECT_EQ(pulls, 1);
    for (UInt32 c = 0; c < 2; ++c) {
        EXPECT_TRUE(pointsInto(out.list()->mBuffers[c].mData, unit->inputBuffer(), 2 * kMaxFrames));
        // A gain of 2 turns the pulled 0.1 and 0.2 into 0.2 and 0.4, read from the same memory the
        // input was pulled into.
        for (UInt32 f = 0; f < 32; ++f) ASSERT_FLOAT_EQ(out.channel(c)[f], 0.2f * float(c + 1));
    }
}

TEST(BufferedAudioUnit, AHostsOwnBuffersReceiveTheOutputWhileThePulledInputStays) {
    auto unit = allocated<GainEffectUnit<false>>();
    ASSERT_NE(unit->inputBuffer(), nullptr);
    ASSERT_NE(unit->ouputBuffer(), nullptr);
    unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0.5f);
    HostOutput out(2, 16, /*withMemory=*/true);
    ASSERT_EQ(renderUnit(*unit, 16, out.list(), constantInput()), noErr);
    for (UInt32 c = 0; c < 2; ++c)
        for (UInt32 f = 0; f < 16; ++f) {
            ASSERT_FLOAT_EQ(out.samples[c][f], 0.05f * float(c + 1));
            // Channels are packed by the frames rendered and not by the 256 allocated, so with 16
            // frames channel 1 starts at index 16. The unscaled 0.1 and 0.2 show that the kernel
            // wrote elsewhere.
            ASSERT_FLOAT_EQ(unit->inputBuffer()[c * 16 + f], 0.1f * float(c + 1));
        }
}

TEST(BufferedAudioUnit, TheBaseProcessingCopiesInputToOutput) {
    auto unit = allocated<BufferedAudioUnit>();
    HostOutput out(2, 16, /*withMemory=*/true);
    ASSERT_EQ(renderUnit(*unit, 16, out.list(), constantInput()), noErr);
    // Exact comparison is right here, since a copy does no arithmetic on the samples.
    EXPECT_EQ(out.samples[0], std::vector<float>(16, 0.1f));
    EXPECT_EQ(out.samples[1], std::vector<float>(16, 0.2f));
}

TEST(BufferedAudioUnit, TheSubclassDecidesWhetherTheOutputIsClearedFirst) {
    auto clearing = allocated<AddingGeneratorUnit<true>>();
    auto adding = allocated<AddingGeneratorUnit<false>>();
    // Both hosts start at 1.0. Cleared first, the kernel's 0.25 stands alone; otherwise it lands
    // on top and gives 1.25.
    HostOutput a(2, 8, true, 1.0f), b(2, 8, true, 1.0f);
    ASSERT_EQ(renderUnit(*clearing, 8, a.list()), noErr);
    ASSERT_EQ(renderUnit(*adding, 8, b.list()), noErr);
    EXPECT_EQ(a.samples[0], std::vector<float>(8, 0.25f));
    EXPECT_EQ(b.samples[1], std::vector<float>(8, 1.25f));
    EXPECT_FALSE(clearing->adding().sawInput);  // a generator's kernel gets no input list
}

// Calls the unit's own render block, past the host-side checks, so that its guards are what is tested.
OSStatus renderDirect(AUAudioUnit& unit, AUAudioFrameCount frames, AudioBufferList* out,
                      const AURenderPullInputBlock& pull) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts;
    // The null argument is the list of render events: this call brings none.
    return unit.internalRenderBlock()(&flags, &ts, frames, 0, out, nullptr, pull);
}

TEST(BufferedAudioUnit, RefusedRenderCallsLeaveTheHostsBuffersAsGiven) {
    // One refused call: what the host passes in and the status it must get back.
    struct Case {
        const char* name;
        UInt32 buffers;
        AUAudioFrameCount frames;
        UInt32 hostByteSize;  // 0: frames × 4
        bool withPull;
        // Used only when withPull is set; the block then returns it without writing any samples.
        OSStatus pullStatus;
        OSStatus expected;
    };
    const std::vector<Case> cases = {
        {"no pull block for an effect", 2, 32, 0, false, noErr, kAudioUnitErr_NoConnection},
        {"a failed pull returns its status", 2, 32, 0, true, -123, -123},
        {"more than 16 buffers", 17, 32, 0, true, noErr, kAudio_ParamError},
        {"more buffers than the unit has channels", 3, 32, 0, true, noErr, kAudio_ParamError},
        {"host buffers too small for the frames", 2, 32, 16, true, noErr, kAudio_ParamError},
        {"more frames than allocated for", 2, kMaxFrames + 1, 0, true, noErr, kAudioUnitErr_TooManyFramesToProcess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh unit for each row keeps one refusal from influencing the next.
        auto unit = allocated<GainEffectUnit<true>>();
        HostOutput out(c.buffers, c.frames, true);
        // Only the declared size shrinks, while the memory stays whole. The unit must therefore
        // judge by mDataByteSize: 16 bytes hold 4 frames, and 32 frames need 128.
        if (c.hostByteSize)
            for (UInt32 i = 0; i < c.buffers; ++i) out.list()->mBuffers[i].mDataByteSize = c.hostByteSize;
        AURenderPullInputBlock pull;
        if (c.withPull)
            pull = [status = c.pullStatus](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount,
                                           int64_t, AudioBufferList*) { return status; };
        EXPECT_EQ(renderDirect(*unit, c.frames, out.list(), pull), c.expected);
        // Finding the prefill in every sample shows that nothing was written before the refusal,
        // not even silence.
        for (auto& channel : out.samples) EXPECT_EQ(channel, std::vector<float>(c.frames, -7.0f));
    }
}

TEST(BufferedAudioUnit, AMonoOutputGetsTheFirstChannelAndNothingIsWrittenPastIt) {
    auto unit = allocated<TestGainGeneratorUnit>();
    unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0.75f);
    // One buffer of exactly the frames asked for, between two guards.
    std::vector<float> memory(3 * 64, -7.0f);
    AudioBufferListStorage list(1);
    // The pointer is the middle third of 192 samples, so indexes 64 to 127 must change while both
    // sides keep -7.
    list.list()->mBuffers[0] = {1, 64 * 4, memory.data() + 64};
    ASSERT_EQ(renderUnit(*unit, 64, list.list()), noErr);
    for (std::size_t i = 0; i < memory.size(); ++i)
        ASSERT_EQ(memory[i], i >= 64 && i < 128 ? 0.75f : -7.0f) << "sample " << i;
}

TEST(BufferedAudioUnit, UnitsOfMoreThanTwoChannelsRenderEveryChannel) {
    const auto saved = SXSettings::channelCount();
    // The unit takes its channel count from these shared settings while it is built. They are
    // restored straight afterwards, before an assertion can end the test early and leave four
    // channels to later tests.
    SXSettings::setChannelCount(4);
    auto unit = allocated<GainEffectUnit<true>>();
    SXSettings::setChannelCount(saved);
    EXPECT_EQ((*unit->outputBusses())[0]->format().channelCount(), 4u);
    unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 1.0f);
    // The same four-channel unit is rendered into four buffers and then two; with fewer buffers
    // the leading channels are delivered.
    for (UInt32 buffers : {4u, 2u}) {
        SCOPED_TRACE(buffers);
        HostOutput out(buffers, 32, /*withMemory=*/false);
        ASSERT_EQ(renderUnit(*unit, 32, out.list(), constantInput()), noErr);
        // At a gain of 1 the pulled values pass unchanged, 0.1 to 0.4, checked at the last of the
        // 32 frames.
        for (UInt32 c = 0; c < buffers; ++c) EXPECT_FLOAT_EQ(out.channel(c)[31], 0.1f * float(c + 1));
    }
}

TEST(BufferedAudioUnit, DifferentInputAndOutputFormatsRefuseAllocation) {
    // Built by hand instead of through allocated, because the allocation itself has to fail once
    // the input is set to one channel.
    auto unit = std::make_shared<GainEffectUnit<true>>(AUDescription::effect("test"), 0);
    (*unit->inputBusses())[0]->setFormat(*AVAudioFormat::standardFormat(44100, 1));
    testing::internal::CaptureStderr();
    try {
        unit->allocateRenderResources();
        ADD_FAILURE() << "allocation should fail";
    } catch (const OSStatusError& e) {
        EXPECT_EQ(e.status(), kAudioUnitErr_FormatNotSupported);
    }
    // Reading the text also ends the capture, so it has to happen after the refused call has
    // reported its reason.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("GainEffectUnit input format must match output format"),
              std::string::npos);
    // After the refusal the unit must look as if allocation had never been tried.
    EXPECT_FALSE(unit->renderResourcesAllocated());
    EXPECT_EQ(unit->inputBuffer(), nullptr);
}

TEST(BufferedAudioUnit, ASecondAllocationKeepsTheBuffersHeldAndDeallocationFreesThem) {
    auto unit = allocated<GainEffectUnit<false>>();
    const float* in = unit->inputBuffer();
    const float* out = unit->ouputBuffer();
    // Resources are already held, so this call must leave them in place; equal addresses show that
    // nothing was replaced.
    unit->allocateRenderResources();
    EXPECT_EQ(unit->inputBuffer(), in);
    EXPECT_EQ(unit->ouputBuffer(), out);
    // Allocations are not counted: a single deallocation undoes both calls.
    unit->deallocateRenderResources();
    EXPECT_EQ(unit->inputBuffer(), nullptr);
    EXPECT_EQ(unit->ouputBuffer(), nullptr);
    EXPECT_FALSE(unit->renderResourcesAllocated());
}

TEST(SXAudioUnitBase, BypassStopsAndStartsTheKernel) {
    auto unit = allocated<TestGainGeneratorUnit>();
    EXPECT_FALSE(unit->shouldBypassEffect());
    unit->setShouldBypassEffect(true);
    EXPECT_TRUE(unit->shouldBypassEffect());
    // Bypass and isPlaying are opposites: bypassing stops the kernel and lifting it starts the
    // kernel again, with no new allocation between.
    EXPECT_FALSE(unit->isPlaying());
    unit->setShouldBypassEffect(false);
    EXPECT_FALSE(unit->shouldBypassEffect());
    EXPECT_TRUE(unit->isPlaying());
    EXPECT_TRUE(unit->isSetUp());
}

TEST(SXAudioUnitBase, TheTreeReachesTheKernelWithoutTheImmediateFlag) {
    // No render resources are allocated here, so changes reach the kernel without a render and can
    // be read back straight away.
    auto unit = std::make_shared<AddingGeneratorUnit<false>>(AUDescription::generator("test"), 0);
    auto level = parameterWithIdentifier("level", "Level", 3, 0, 1, kAudioUnitParameterUnit_Generic,
                                         kSXParameterOptionsDefault);
    // Has to precede the setValue below, since changes to level travel to the kernel through the
    // unit's tree.
    unit->setParameterTree(treeWithChildren(std::vector<std::shared_ptr<AUParameter>>{level}));
    level->setValue(0.5f);
    unit->setParameterImmediatelyWithAddress(3, 0.75f);
    // The tree has no parameter at address 4; the change goes to the kernel all the same.
    unit->setParameterWithAddress(4, 0.25f);
    const auto& calls = unit->adding().calls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].address, 3u);
    EXPECT_EQ(calls[0].value, 0.5f);
    EXPECT_FALSE(calls[0].immediate);
    EXPECT_TRUE(calls[1].immediate);
    EXPECT_FALSE(calls[2].immediate);
    // Reads ask the kernel; texts show two decimals.
    EXPECT_EQ(level->value(), 3.25f);
    EXPECT_EQ(unit->parameterWithAddress(3), 3.25f);
    const AUValue half = 0.5f;
    EXPECT_EQ(level->stringFromValue(&half), "0.50");
    // Without an argument the current value is shown, read from the kernel: 3.25, even though the
    // parameter's range ends at 1.
    EXPECT_EQ(level->stringFromValue(), "3.25");
}

// Jumps asked for faster than the host renders overflow the kernel's request queue: the last one still lands.
TEST(SXAudioUnitBase, TheLastJumpLandsWhenJumpsOutnumberTheRequestQueue) {
    auto unit = allocated<TestGainGeneratorUnit>();
    // No render drains the queue during this loop. All these jumps ask for 1.5, so if the final
    // request were lost the output would show 1.5 and not 0.5.
    for (std::size_t i = 0; i < SXKernelHandOff::kCapacity + 8; ++i)
        unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 1.5f);
    unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0.5f);
    HostOutput out(2, kMaxFrames, true);
    ASSERT_EQ(renderUnit(*unit, kMaxFrames, out.list()), noErr);
    for (auto& channel : out.samples) EXPECT_EQ(channel, std::vector<float>(kMaxFrames, 0.5f));
}

TEST(SXAudioUnitBase, AllocationInitialisesTheKernelWithTheOutputFormat) {
    // Counts the life cycle calls and keeps the arguments of the latest init.
    struct InitDSP : AddingDSP {
        int inits = 0, resets = 0, deinits = 0;
        int32_t channels = 0;
        double rate = 0;
        void init(int32_t c, double r) override {
            SXDSPBase::init(c, r);
            ++inits, channels = c, rate = r;
        }
        void reset() override { ++resets; }
        void deinit() override { ++deinits; }
    };
    struct Unit : SXGeneratorAudioUnitBase {
        using SXGeneratorAudioUnitBase::SXGeneratorAudioUnitBase;
        SXDSPBase* initDSPWithSampleRate(double, AVAudioChannelCount) override { return new InitDSP(); }
        InitDSP& dsp() { return *static_cast<InitDSP*>(kernel()); }
    };
    auto unit = std::make_shared<Unit>(AUDescription::generator("test"), 0);
    (*unit->outputBusses())[0]->setFormat(*AVAudioFormat::standardFormat(48000, 1));
    unit->allocateRenderResources();
    // The repeat must neither initialise nor reset the kernel again; the doubled deallocation
    // below checks the same for deinit.
    unit->allocateRenderResources();
    EXPECT_EQ(unit->dsp().inits, 1);
    // Nothing in this test asks for a reset, so the one counted comes from the allocation.
    EXPECT_EQ(unit->dsp().resets, 1);
    EXPECT_EQ(unit->dsp().channels, 1);
    EXPECT_EQ(unit->dsp().rate, 48000);
    unit->deallocateRenderResources();
    unit->deallocateRenderResources();
    EXPECT_EQ(unit->dsp().deinits, 1);
}

// A kernel that counts its resets and the renders it saw each at.
class ResetCountingDSP : public AddingDSP {
public:
    // Atomic, because a reset may run on the render thread while a test reads the count on
    // another.
    std::atomic<int> resets{0};
    std::vector<int> resetsAtRender;  // render thread
    void reset() override { resets.fetch_add(1); }
    void process(uint32_t frames, uint32_t offset) override {
        // Noted before the samples are written, so an entry tells how many resets came ahead of
        // that call.
        resetsAtRender.push_back(resets.load());
        AddingDSP::process(frames, offset);
    }
};

class ResetCountingUnit : public SXGeneratorAudioUnitBase {
public:
    using SXGeneratorAudioUnitBase::SXGeneratorAudioUnitBase;
    SXDSPBase* initDSPWithSampleRate(double, AVAudioChannelCount) override { return new ResetCountingDSP(); }
    ResetCountingDSP& counting() const { return *static_cast<ResetCountingDSP*>(kernel()); }
};

// A unit's reset reaches its kernel in order with its other changes: while it renders, at the start of its next
// render, never in the middle of one; while its engine is stopped, at once. A kernel without render resources is
// left alone: its allocation resets it.
TEST(SXAudioUnitBase, AResetReachesTheKernelAtTheNextRenderOrAtOnceWhileTheEngineIsStopped) {
    auto unit = allocated<ResetCountingUnit>();
    auto& dsp = unit->counting();
    ASSERT_EQ(dsp.resets.load(), 1);  // the allocation's
    HostOutput first(2, kMaxFrames, true);
    ASSERT_EQ(renderUnit(*unit, kMaxFrames, first.list()), noErr);
    // The unit holds resources and its engine counts as running, so the request waits. The next
    // render takes it before processing, which is why the two renders record 1 and then 2.
    unit->reset();
    EXPECT_EQ(dsp.resets.load(), 1);
    HostOutput second(2, kMaxFrames, true);
    ASSERT_EQ(renderUnit(*unit, kMaxFrames, second.list()), noErr);
    EXPECT_EQ(dsp.resetsAtRender, (std::vector<int>{1, 2}));

    // No render will come to take a request now, so the reset runs inside the call and the count
    // goes from 2 to 3.
    unit->setEngineRunning(false);
    unit->reset();
    EXPECT_EQ(dsp.resets.load(), 3);
    // Set back to running, so that the last check rests on the missing resources and not on a
    // stopped engine.
    unit->setEngineRunning(true);

    unit->deallocateRenderResources();
    unit->reset();
    EXPECT_EQ(dsp.resets.load(), 3);
}

// A reset asked for on one thread while a host renders on another: made for ThreadSanitizer (make test-tsan), which
// reports a kernel reset that reaches it outside the hand-off. Every reset asked for is taken by a render.
TEST(SXAudioUnitBase, ResetsAskedForOnAnotherThreadWhileAHostRendersAreTakenByItsRenders) {
    auto unit = allocated<ResetCountingUnit>();
    std::atomic<bool> running{true};
    std::atomic<long> rendered{0};
    std::thread host([&] {
        while (running.load(std::memory_order_acquire)) {
            HostOutput out(2, kMaxFrames, true);
            if (renderUnit(*unit, kMaxFrames, out.list()) == noErr) rendered.fetch_add(1);
        }
    });
    constexpr int kResets = 200;
    for (int i = 0; i < kResets; ++i) {
        unit->reset();
        // Waits for another finished render so that requests cannot pile up. That render may have
        // begun before the reset was asked for, in which case a later one takes it.
        for (const long before = rendered.load(); rendered.load() == before;) std::this_thread::yield();
    }
    running.store(false, std::memory_order_release);
    host.join();
    // Takes a request that came too late for the host's last render.
    HostOutput out(2, kMaxFrames, true);
    ASSERT_EQ(renderUnit(*unit, kMaxFrames, out.list()), noErr);
    // One reset from the allocation and 200 asked for make 201.
    EXPECT_EQ(unit->counting().resets.load(), 1 + kResets);
}

// A host renders on its audio thread while another thread takes the render resources away and gives them back
// and a third turns the gain, with and without a glide. Each render sees the resources whole and plays, or sees
// none and gives silence; made for ThreadSanitizer (make test-tsan), which reports any resource or setting used
// by two threads without synchronisation. Afterwards the kernel still takes the last change asked for.
TEST(SXAudioUnitBase, RendersOnAHostThreadWhileResourcesComeAndGoAndTheGainTurns) {
    auto unit = allocated<TestGainGeneratorUnit>();
    std::atomic<bool> running{true};
    std::atomic<long> played{0}, refused{0}, wrongSamples{0};

    std::thread host([&] {
        for (; running.load(std::memory_order_acquire);) {
            HostOutput out(2, kMaxFrames, true);
            if (renderUnit(*unit, kMaxFrames, out.list()) == noErr) {
                played.fetch_add(1);
                // The output is constant at the gain, which stays between 0 and 2 even during a
                // glide, so a sample outside that range is wrong.
                for (auto& channel : out.samples)
                    for (float x : channel) wrongSamples.fetch_add(x < 0.0f || x > 2.0f);
            } else {
                refused.fetch_add(1);
                // A refused render must have replaced the -7 prefill with zeros.
                for (auto& channel : out.samples)
                    for (float x : channel) wrongSamples.fetch_add(x != 0.0f);
            }
        }
    });
    std::thread resources([&] {
        while (running.load(std::memory_order_acquire)) {
            // Between these two calls a render finds no resources and is refused. The wait that
            // follows also gives up once running is false, because the host may no longer be
            // rendering by then.
            unit->deallocateRenderResources();
            unit->allocateRenderResources();
            // Lets the host play between changes.
            for (const long before = played.load(); played.load() == before && running.load();) std::this_thread::yield();
        }
    });
    // A second at least, and until the host has both played and been refused (30 at most).
    const auto start = std::chrono::steady_clock::now();
    // The upper limit ends the loop even if one of the two outcomes never turns up.
    auto goOn = [&] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return elapsed < std::chrono::seconds(1) ||
               ((played.load() == 0 || refused.load() == 0) && elapsed < std::chrono::seconds(30));
    };
    for (int turn = 0; goOn(); ++turn) {
        // Nine steps from 0 to 2.0: turn 8 gives 2.0 and turn 9 starts again at 0.
        const float gain = float(turn % 9) * 0.25f;
        // Odd turns jump and even turns may glide. As nine is odd, each gain value comes up in
        // both ways within 18 turns.
        if (turn % 2) unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, gain);
        else unit->setParameterWithAddress(TestGainDSP::gainAddress, gain);
    }
    running.store(false, std::memory_order_release);
    host.join();
    // Each pass of this thread ends with an allocation, so after the join the unit holds resources
    // again and the render below can play.
    resources.join();
    EXPECT_EQ(wrongSamples.load(), 0);

    // This jump must override any glide still under way, so all 256 frames have to hold 0.5 from
    // the first one on.
    unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0.5f);
    HostOutput out(2, kMaxFrames, true);
    ASSERT_EQ(renderUnit(*unit, kMaxFrames, out.list()), noErr);
    for (auto& channel : out.samples) EXPECT_EQ(channel, std::vector<float>(kMaxFrames, 0.5f));
}

}  // namespace
