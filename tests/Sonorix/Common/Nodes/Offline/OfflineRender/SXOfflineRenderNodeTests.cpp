/*
 * Tests the offline render unit and its node, alone and inside an engine. Offline rendering asks a
 * pull block for input chunk by chunk and hands each chunk to a render block, which collects it or
 * reports an error; the buffer and file renders are checked by their results. The standalone tests
 * supply both blocks themselves, while the engine tests need a real-time cycle first, because the
 * node takes its pull block from there. The engine tests share one SXManager, so some reset it
 * before they build a new chain. Known sines and sample-time ramps make a lost, repeated or stale
 * chunk visible in the output.
 */
#include "SXOfflineRenderNode.h"

#include "AVAudioFile.h"
#include "OfflineChainRig.h"
#include "OSStatusError.h"
#include "SignalAnalysis.h"
#include "SXToggleable.h"
#include "SonorixEngineFixture.h"
#include "TestSineSource.h"
#include "WaitFor.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

using SXOfflineRenderTest = SonorixEngineFixture;

// At this rate the 441 Hz test tone has a period of exactly 100 samples, so a one-second window
// holds whole cycles and its RMS is not skewed by a partial one.
constexpr double kOfflineRate = 44100;
constexpr float kFrequency = 441;
constexpr float kLevel = 0.5f;

// Copies one channel's valid frames, counted by frameLength and not by capacity. The samples are
// read as one contiguous run, so the buffer must hold non-interleaved floats, and c must be below
// its channel count.
std::vector<float> channel(const AVAudioPCMBuffer& buffer, AVAudioChannelCount c) {
    const float* data = buffer.floatChannelData()[c];
    return {data, data + buffer.frameLength()};
}

// The largest step between neighbouring samples: a sine of kLevel at kFrequency never steps further than
// this, so a repeated, dropped or stale chunk shows up as a larger jump.
double largestSampleStep(const std::vector<float>& samples) {
    // Stays 0 for an empty or one-sample vector, so the step check alone would accept missing
    // audio; expectSine pairs it with frequency and level checks.
    double step = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) step = std::max(step, double(std::fabs(samples[i] - samples[i - 1])));
    return step;
}
// The steepest slope of a sine is its level times its phase advance per sample: 2 * pi * 441 /
// 44100 * 0.5 is about 0.0314. The extra 1% leaves room for rounding and is far too small to hide
// a jump between chunks.
const double kSineStep = 2 * M_PI * kFrequency / kOfflineRate * kLevel * 1.01;

// The three checks cover each other: frequency and RMS (0.5 / sqrt(2), about 0.354) are averages
// that a single bad sample hardly moves, while the step check catches just such a break but would
// also accept silence.
void expectSine(const std::vector<float>& samples) {
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(samples, kOfflineRate), kFrequency, 2);
    EXPECT_NEAR(SignalAnalysis::rms(samples), kLevel / std::sqrt(2.0), 0.01);
    EXPECT_LT(largestSampleStep(samples), kSineStep);
}

void expectError(const std::optional<NSError>& error, const std::string& domain, int64_t code, const std::string& text) {
    // Guards the dereferences below. A failed ASSERT returns from this helper only, so the calling
    // test carries on.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), domain);
    EXPECT_EQ(error->code(), code);
    EXPECT_EQ(error->stringValue(NSLocalizedDescriptionKey), text);
}

// The process id keeps test processes running side by side from sharing files. Within one process
// the same name gives the same path, which lets a test call this again to open or remove what it
// wrote.
std::filesystem::path tempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("sx-offline-" + std::to_string(::getpid()) + "-" + name);
}

// A unit on its own, allocated, with a pull block that writes each frame's sample time into it.
struct StandaloneUnit {
    // The node is local and ends with the constructor; the shared pointer in unit is what keeps
    // the unit alive for the test.
    StandaloneUnit() {
        auto node = SXOfflineRenderNode::make();
        unit = node->internalAU();
        unit->allocateRenderResources();
    }
    // The block captures this, so the struct must stay in place and outlive every render that uses
    // the block.
    AURenderPullInputBlock countingPull() {
        return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* ts, AUAudioFrameCount frames, int64_t,
                      AudioBufferList* list) {
            pulls.push_back({ts->mSampleTime, frames});
            // Every channel gets the same ramp, whose value is the frame's position in the render:
            // a pull at sample time 1024 writes 1024, 1025 and so on. Floats hold whole numbers
            // exactly up to 2^24, far beyond the 44100 frames rendered here, so tests can compare
            // with equality.
            for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
                for (AUAudioFrameCount f = 0; f < frames; ++f)
                    static_cast<float*>(list->mBuffers[b].mData)[f] = float(ts->mSampleTime + f);
            return noErr;
        };
    }
    std::shared_ptr<SXOfflineRenderAudioUnit> unit;
    // One entry for each pull, in order: the sample time it started at and the frames it asked
    // for.
    std::vector<std::pair<double, AUAudioFrameCount>> pulls;
};

TEST_F(SXOfflineRenderTest, TheNodeHoldsAnEmptyEffectUnitThatIsNotToggleable) {
    auto node = SXOfflineRenderNode::make();
    ASSERT_TRUE(node->internalAU());
    EXPECT_EQ(node->avAudioUnit(), node->avAudioNode());
    EXPECT_EQ(node->avAudioNode()->engine(), nullptr);  // connecting attaches it
    EXPECT_TRUE(node->internalAU()->parameterTree()->allParameters().empty());
    EXPECT_EQ(node->internalAU()->audioUnitName(), "Local SXOfflineRenderNode");
    EXPECT_EQ(SXOfflineRenderNode::ComponentDescription().componentSubType, fourCC("mnrn"));
    EXPECT_FALSE((std::is_base_of_v<SXToggleable, SXOfflineRenderNode>));
    auto file = node->internalAU()->defaultFileFormat();
    EXPECT_EQ(file.commonFormat(), AVAudioCommonFormat::pcmFormatInt16);
    EXPECT_TRUE(file.isInterleaved());
    EXPECT_EQ(file.sampleRate(), 44100);
    EXPECT_EQ(file.channelCount(), 2u);
}

// Calls the completion handler directly with each failing outcome, since a normal make() would not
// produce them on demand.
TEST_F(SXOfflineRenderTest, InstantiationProblemsAreLoggedAndLeaveNoUnit) {
    struct Case {
        bool nodeGone;
        std::exception_ptr error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {true, nullptr, "Error: self is nil"},
        {false, std::make_exception_ptr(OSStatusError(-3000, "no such unit")), "Error creating AVAudioUnit: no such unit"},
        {false, nullptr, "Error: AVAudioUnit is nil"},
    };
    for (const auto& c : cases) {
        capture.clear();
        auto node = std::make_shared<SXOfflineRenderNode>();
        std::weak_ptr<SXOfflineRenderNode> weak = node;
        // Drops the only strong reference, so the weak pointer handed over below has already
        // expired.
        if (c.nodeGone) node.reset();
        SXOfflineRenderNode::instantiated(weak, nullptr, nullptr, c.error);
        EXPECT_TRUE(logged(c.text)) << c.text;
        // Where the node survives, it must remain usable without a unit: the getters answer false
        // and a render throws instead of dereferencing null.
        if (node) {
            EXPECT_FALSE(node->internalAU());
            EXPECT_FALSE(node->internalRenderEnabled());
            EXPECT_THROW(node->renderToBuffer(1), NSError);
        }
    }
}

TEST_F(SXOfflineRenderTest, RenderingErrorsCarryTheirDomainCodeAndText) {
    StandaloneUnit s;
    auto& unit = *s.unit;
    const std::string domain = SXOfflineRenderAudioUnit::ErrorDomain;
    // Accepts every chunk, so any failure in the table comes from the arguments or from the pull.
    const auto keep = [](AudioBufferList*, AVAudioFrameCount, SXOfflineRenderAudioUnit::ErrorOut) { return true; };
    // The status -50 must come out unchanged as the error's code, in the OSStatus domain instead
    // of the unit's own.
    const auto failingPull = [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, int64_t,
                                AudioBufferList*) { return OSStatus(-50); };
    struct Case {
        std::string what;
        std::function<bool(std::optional<NSError>*)> call;
        std::string domain;
        int64_t code;
        std::string text;
    };
    // The explicit bool(...) is needed around renderToBuffer, because a shared pointer does not
    // convert implicitly to the bool that the std::function returns. NaN and infinity have cases
    // of their own because a plain test for seconds <= 0 would let both through. The last case has
    // a valid length and fails only because no real-time cycle has given the unit a pull block.
    const std::vector<Case> cases = {
        {"zero seconds", [&](auto e) { return bool(unit.renderToBuffer(0, e)); }, domain, 1, "Can't render <= 0 seconds"},
        {"negative", [&](auto e) { return unit.renderToFile(URL::fileURLWithPath(tempFile("n.wav")), -1, std::nullopt, e); },
         domain, 1, "Can't render <= 0 seconds"},
        {"not a number", [&](auto e) { return bool(unit.renderToBuffer(std::nan(""), e)); }, domain, 1,
         "Can't render <= 0 seconds"},
        {"infinite", [&](auto e) { return bool(unit.renderToBuffer(std::numeric_limits<double>::infinity(), e)); },
         domain, 1, "Can't render <= 0 seconds"},
        {"zero frames", [&](auto e) { return unit.render(0, s.countingPull(), keep, e); }, domain, 1,
         "Can't render <= 0 seconds"},
        {"no pull block", [&](auto e) { return unit.render(64, nullptr, keep, e); }, domain, 1,
         "SXOfflineRenderAudioUnit.render !pullInputBlock || !renderBlock"},
        {"no render block", [&](auto e) { return unit.render(64, s.countingPull(), nullptr, e); }, domain, 1,
         "SXOfflineRenderAudioUnit.render !pullInputBlock || !renderBlock"},
        {"failed pull", [&](auto e) { return unit.render(64, failingPull, keep, e); }, NSOSStatusErrorDomain, -50,
         "Cached pullInputBlock failed"},
        {"never rendered in real time", [&](auto e) { return bool(unit.renderToBuffer(1, e)); }, domain, 1,
         "Node needs to be connected and engine needs to be running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<NSError> error;
        EXPECT_FALSE(c.call(&error));
        expectError(error, c.domain, c.code, c.text);
        EXPECT_FALSE(c.call(nullptr));  // no out-parameter: still a plain failure
    }
    EXPECT_TRUE(s.pulls.empty());  // every refusal comes before the first pull

    // The lock is free again after every failure: a render now succeeds.
    EXPECT_TRUE(unit.render(64, s.countingPull(), keep, nullptr));
}

// 5000 frames would take five chunks (four of 1024 and one of 904). The writer refuses the second,
// so a count of exactly 2 shows that rendering stopped there and did not run on to the end.
TEST_F(SXOfflineRenderTest, AWriterThatFailsEndsTheRenderWithItsError) {
    StandaloneUnit s;
    int chunks = 0;
    std::optional<NSError> error;
    const bool ok = s.unit->render(
        5000, s.countingPull(),
        [&](AudioBufferList*, AVAudioFrameCount, SXOfflineRenderAudioUnit::ErrorOut e) {
            if (++chunks < 2) return true;
            // Fills in the error, when there is a place for it, and yields the false that ends the
            // render.
            return SXOfflineRenderAudioUnit::outError(e, "writer", 7, "disk full");
        },
        &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(chunks, 2);
    expectError(error, "writer", 7, "disk full");
}

// 44100 frames are 43 full chunks (44032 frames) and a last one of 68, which makes 44 pulls.
TEST_F(SXOfflineRenderTest, OneSecondIsPulledInChunksOf1024FramesFromSampleTimeZero) {
    StandaloneUnit s;
    std::vector<float> rendered;
    const bool ok = s.unit->render(44100, s.countingPull(),
                                   [&](AudioBufferList* list, AVAudioFrameCount frames, SXOfflineRenderAudioUnit::ErrorOut) {
                                       // Reads the second channel, so the test also fails if only
                                       // the first is passed on.
                                       auto* data = static_cast<float*>(list->mBuffers[1].mData);
                                       rendered.insert(rendered.end(), data, data + frames);
                                       return true;
                                   },
                                   nullptr);
    ASSERT_TRUE(ok);
    ASSERT_EQ(s.pulls.size(), 44u);
    for (std::size_t i = 0; i < 43; ++i) {
        EXPECT_EQ(s.pulls[i].first, double(i * 1024));
        EXPECT_EQ(s.pulls[i].second, 1024u);
    }
    EXPECT_EQ(s.pulls.back(), (std::pair<double, AUAudioFrameCount>{43 * 1024.0, 68u}));
    ASSERT_EQ(rendered.size(), 44100u);
    // Each sample equals its own index, which proves that the chunks arrive in order with no gap
    // or overlap. ASSERT stops at the first mismatch instead of reporting thousands.
    for (std::size_t f = 0; f < rendered.size(); ++f) ASSERT_EQ(rendered[f], float(f));

    // A smaller render quantum caps the chunks.
    StandaloneUnit small;
    // The constructor has already allocated with the default quantum, so the unit is allocated
    // again after the change. 600 frames then split into 256, 256 and 88.
    small.unit->setMaximumFramesToRender(256);
    small.unit->allocateRenderResources();
    ASSERT_TRUE(small.unit->render(600, small.countingPull(),
                                   [](AudioBufferList*, AVAudioFrameCount, SXOfflineRenderAudioUnit::ErrorOut) { return true; },
                                   nullptr));
    ASSERT_EQ(small.pulls.size(), 3u);
    EXPECT_EQ(small.pulls[2].second, 88u);
}

TEST_F(SXOfflineRenderTest, AllocationRefusesDifferentInputAndOutputChannelCounts) {
    auto unit = SXOfflineRenderNode::make()->internalAU();
    // Only the output bus becomes mono; the input bus keeps its default format, whose channel
    // count differs.
    unit->outputBus()->setFormat(*AVAudioFormat::standardFormat(kOfflineRate, 1));
    try {
        unit->allocateRenderResources();
        FAIL() << "allocated";
    } catch (const NSError& e) {
        EXPECT_EQ(e.domain(), NSOSStatusErrorDomain);
        EXPECT_EQ(e.code(), -10875);
        EXPECT_EQ(e.stringValue(NSLocalizedDescriptionKey),
                  "SXOfflineRenderAudioUnit self.outputBus.format.channelCount != _inputBus.bus.format.channelCount");
    }
    // A refused allocation must not leave the unit marked as allocated.
    EXPECT_FALSE(unit->renderResourcesAllocated());
}

// The engine on manual rendering: one real-time block caches the pull block, then the node renders a known
// sine whole, with every chunk continuing the last.
TEST_F(SXOfflineRenderTest, RendersAKnownSignalIntoABufferOnManualRendering) {
    OfflineChainRig rig;
    auto node = SXOfflineRenderNode::make(rig.source(kLevel, kFrequency));
    rig.play(node);
    EXPECT_FALSE(SignalAnalysis::isSilent(rig.render(512)));

    auto buffer = node->renderToBuffer(1.0);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 44100u);
    EXPECT_EQ(buffer->frameCapacity(), 44100u);
    for (AVAudioChannelCount c = 0; c < 2; ++c) expectSine(channel(*buffer, c));
    // Half a frame of time rounds up to one frame, so a tiny positive length is neither refused
    // nor returned as an empty buffer.
    EXPECT_EQ(node->renderToBuffer(0.5 / kOfflineRate)->frameLength(), 1u);  // rounded to the nearest frame

    // The real-time path passes audio again afterwards, and stops passing it when disabled.
    EXPECT_FALSE(SignalAnalysis::isSilent(rig.render(512)));
    node->setInternalRenderEnabled(false);
    EXPECT_FALSE(node->internalRenderEnabled());
    // A threshold of 0 demands exact zeros: a disabled node must output true silence, not merely
    // something quiet.
    EXPECT_TRUE(SignalAnalysis::isSilent(rig.render(512), 0));
    node->setInternalRenderEnabled(true);
    EXPECT_FALSE(SignalAnalysis::isSilent(rig.render(512)));
}

// A graph change after the first real-time render: the offline render pulls through the new graph.
TEST_F(SXOfflineRenderTest, RendersThroughTheGraphAsItIsAfterAChange) {
    OfflineChainRig rig;
    auto node = SXOfflineRenderNode::make(rig.source(kLevel, kFrequency));
    rig.play(node);
    rig.render(512);

    auto engine = SXManager::engine();
    engine->disconnectNodeInput(node->avAudioNode());
    SXManager::connect(rig.source(kLevel, 2 * kFrequency)->avAudioNode(), node->avAudioNode(), 0, 0,
                       SXSettings::audioFormat());
    // Gives the node a cycle in the changed graph before it renders offline.
    rig.render(512);
    auto buffer = node->renderToBuffer(0.25);
    ASSERT_TRUE(buffer);
    // The new source plays 882 Hz. A render through the old graph would show 441 Hz, far outside
    // the tolerance of 2.
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(channel(*buffer, 0), kOfflineRate), 2 * kFrequency, 2);
}

// The node keeps the pull block of the graph it was last rendered in. When that graph goes (a stopped engine
// rebuilt for a new connection, or the manager's engine ended), an offline render fails with an error instead
// of pulling through freed memory.
TEST_F(SXOfflineRenderTest, AnOfflineRenderAfterItsGraphWentFailsWithAnError) {
    // Each entry makes the graph go in its own way, after a render that worked.
    const std::vector<std::pair<std::string, std::function<void(OfflineChainRig&, SXOfflineRenderNode&)>>> ways = {
        {"the stopped engine rebuilt",
         [](OfflineChainRig& rig, SXOfflineRenderNode& node) {
             SXManager::stop();
             SXManager::engine()->disconnectNodeInput(node.avAudioNode());
             SXManager::connect(rig.source(kLevel)->avAudioNode(), node.avAudioNode(), 0, 0,
                                SXSettings::audioFormat());
         }},
        {"the manager shut down", [](OfflineChainRig&, SXOfflineRenderNode&) { SXManager::shutdown(); }},
    };
    for (const auto& [what, graphGoes] : ways) {
        SCOPED_TRACE(what);
        // The previous way leaves the manager stopped or shut down, so each pass starts afresh.
        SXManager::resetForTesting();
        OfflineChainRig rig;
        auto node = SXOfflineRenderNode::make(rig.source(kLevel, kFrequency));
        rig.play(node);
        rig.render(512);
        // Shows that the node could render just before, so the failures below are due to the lost
        // graph and not to the setup.
        ASSERT_TRUE(node->renderToBuffer(0.1));

        graphGoes(rig, *node);
        for (const bool toFile : {false, true}) {
            std::optional<NSError> error;
            const bool rendered =
                toFile ? node->internalAU()->renderToFile(URL::fileURLWithPath(tempFile("gone.wav")), 0.1,
                                                          std::nullopt, &error)
                       : bool(node->internalAU()->renderToBuffer(0.1, &error));
            EXPECT_FALSE(rendered);
            expectError(error, SXOfflineRenderAudioUnit::ErrorDomain, 1,
                        "Node needs to be connected and engine needs to be running");
        }
    }
    // Clears up whatever the refused file renders may have left; removing a path that does not
    // exist is not an error.
    std::filesystem::remove(tempFile("gone.wav"));
}

OSStatus countRenders(void* count, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                      AudioBufferList*) {
    // A render notification is called both before and after a render, so counting only the
    // post-render call counts each render once. The counter is atomic because the offline thread
    // raises it while the test thread reads it.
    if (*flags & kAudioUnitRenderAction_PostRender) static_cast<std::atomic<int>*>(count)->fetch_add(1);
    return noErr;
}

// A stopped engine takes the node's render resources away as its input is connected again at another rate, and
// only then rebuilds its graph. An offline render running meanwhile on another thread finishes on the resources it
// began with, whole; nothing reads freed memory (AddressSanitizer runs this test too).
TEST_F(SXOfflineRenderTest, AnOfflineRenderOnAnotherThreadOutlastsAReconnectionAtAnotherRate) {
    OfflineChainRig rig;
    auto source = rig.source(kLevel, kFrequency);
    auto node = SXOfflineRenderNode::make(source);
    const auto other = rig.source(kLevel)->avAudioNode();
    SXManager::engine()->attach(other);  // attached now: attaching rebuilds the graph, which waits for the render
    rig.play(node);
    rig.render(512);
    SXManager::stop();

    std::atomic<int> sourceRenders{0};
    const auto sourceUnit = source->avAudioUnit()->auAudioUnit();
    ASSERT_EQ(sourceUnit->addRenderNotify(countRenders, &sourceRenders), noErr);
    constexpr double kSeconds = 20;
    // Roughly how many blocks the whole render takes, 20 s * 44100 = 882000 frames over the block
    // size. It serves only to judge below how far the render has come.
    const int rendersInAll = int(kSeconds * kOfflineRate) / int(OfflineChainRig::kBlock);
    std::optional<NSError> error;
    std::shared_ptr<AVAudioPCMBuffer> rendered;
    {
        // The jthread joins at the closing brace of this scope, so rendered and error are read
        // only after the offline thread has finished writing them.
        std::jthread offline([&] { rendered = node->internalAU()->renderToBuffer(kSeconds, &error); });
        // The reconnection must land in the middle of the render. More than 8 source renders prove
        // that it has begun, and fewer than half of the total that much of it is still ahead.
        EXPECT_TRUE(waitFor([&] { return sourceRenders.load() > 8; })) << "the offline render never began";
        EXPECT_LT(sourceRenders.load(), rendersInAll / 2) << "the render was over before the reconnection";
        SXManager::connect(other, node->avAudioNode(), 0, 0, *AVAudioFormat::standardFormat(48000, 2));
    }
    // Comes after the join and before sourceRenders goes out of scope, since the callback holds a
    // pointer to that counter.
    sourceUnit->removeRenderNotify(countRenders, &sourceRenders);
    EXPECT_EQ(node->avAudioNode()->inputFormat(0).sampleRate(), 48000);

    ASSERT_TRUE(rendered) << (error ? error->description() : "no error");
    EXPECT_FALSE(error);
    // The length still follows 44100 Hz, the rate the render began with, although the input now
    // runs at 48000.
    ASSERT_EQ(rendered->frameLength(), AVAudioFrameCount(kSeconds * kOfflineRate));
    const auto samples = channel(*rendered, 0);
    // Three one-second windows, starting at frames 0, 441000 and 837900, cover the start, the
    // middle and the very end, so damage from the reconnection would also show in the later audio.
    for (const std::size_t from : {std::size_t(0), samples.size() / 2, samples.size() - 44100}) {
        SCOPED_TRACE(from);
        expectSine({samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(from) + 44100});
    }
}

TEST_F(SXOfflineRenderTest, RendersIntoAFileByItsExtension) {
    OfflineChainRig rig;
    auto node = SXOfflineRenderNode::make(rig.source(kLevel, kFrequency));
    rig.play(node);
    rig.render(512);

    // The upper-case extension checks that the file type is chosen without regard to case.
    const auto wav = tempFile("take.WAV");
    node->renderToURL(URL::fileURLWithPath(wav), 0.5);
    {
        AVAudioFile file(wav);
        EXPECT_EQ(file.length(), 22050);
        EXPECT_EQ(file.fileFormat().channelCount(), 2u);
        // With no settings given, the file keeps 32-bit float samples.
        EXPECT_EQ(file.fileFormat().commonFormat(), AVAudioCommonFormat::pcmFormatFloat32);
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 22050);
        file.read(*buffer);
        for (AVAudioChannelCount c = 0; c < 2; ++c) expectSine(channel(*buffer, c));
    }
    // Settings given: 16-bit integers.
    const auto aiff = tempFile("take.aiff");
    // A quarter of a second is 11025 frames. The settings passed here must win over the float
    // format used without them.
    node->renderToURL(URL::fileURLWithPath(aiff), 0.25, node->internalAU()->defaultFileFormat().settings());
    EXPECT_EQ(AVAudioFile(aiff).length(), 11025);
    EXPECT_EQ(AVAudioFile(aiff).fileFormat().commonFormat(), AVAudioCommonFormat::pcmFormatInt16);

    // M4A and MP4 names get AAC that decodes back to the rendered sine, at its rate and near its length.
    for (const std::string name : {"take.M4A", "take.mp4"}) {
        SCOPED_TRACE(name);
        node->renderToURL(URL::fileURLWithPath(tempFile(name)), 0.5);
        AVAudioFile file(tempFile(name));
        EXPECT_EQ(file.fileDataFormat().mFormatID, kAudioFormatMPEG4AAC);
        EXPECT_EQ(file.fileFormat().sampleRate(), kOfflineRate);
        // AAC is coded in packets of 1024 frames, so the decoded length may differ from 22050; two
        // packets of difference are allowed.
        EXPECT_NEAR(double(file.length()), 22050, 2048);
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), AVAudioFrameCount(file.length()));
        file.read(*buffer);
        for (AVAudioChannelCount c = 0; c < 2; ++c) {
            const auto samples = channel(*buffer, c);
            // Skips the start and the tail, where the encoder's padding and fade-in can distort
            // the tone. The window ends at 16384, inside even the shortest length accepted above,
            // 22050 - 2048 = 20002.
            const std::vector<float> middle(samples.begin() + 4096, samples.begin() + 16384);
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(middle, kOfflineRate), kFrequency, 2);
            // Lossy coding alters single samples, so the level tolerance is wider than in
            // expectSine and the step between samples is not checked.
            EXPECT_NEAR(SignalAnalysis::rms(middle), kLevel / std::sqrt(2.0), 0.03);
        }
        std::filesystem::remove(tempFile(name));
    }
    std::filesystem::remove(wav);
    std::filesystem::remove(aiff);
}

// The engine on the null device: the device's cycles meet the offline render's lock.
TEST_F(SXOfflineRenderTest, TheDeviceThreadHearsSilenceWhileTheOfflineRenderHoldsTheLock) {
    auto node = SXOfflineRenderNode::make(makeTestSineSource(kLevel, kFrequency));
    SXManager::setOutput(node);
    SXManager::start();
    // This first cycle gives the node the pull block that getPullInputBlock returns below.
    device()->pump();
    EXPECT_FALSE(SignalAnalysis::isSilent(device()->lastOutput()[0]));

    bool silentDuringRender = false;
    std::optional<NSError> error;
    auto pull = node->internalAU()->getPullInputBlock(&error);
    ASSERT_TRUE(pull);
    const auto nullDevice = device();  // the render block keeps away from the manager (see render's comment)
    ASSERT_TRUE(node->internalAU()->render(
        2048, pull,
        [&](AudioBufferList*, AVAudioFrameCount, SXOfflineRenderAudioUnit::ErrorOut) {
            // The device cycle runs on another thread, as a real device's would, because the
            // current one is inside the render and holds its lock. Joining before returning keeps
            // the whole cycle within the time the lock is held.
            std::thread([&] { nullDevice->pump(); }).join();
            // Runs again for each chunk, so the flag ends up with the result of the last one.
            silentDuringRender = SignalAnalysis::isSilent(nullDevice->lastOutput()[0], 0);
            return true;
        },
        &error));
    EXPECT_TRUE(silentDuringRender);
    // The render has returned and released the lock, so the next cycle must carry audio again.
    device()->pump();
    EXPECT_FALSE(SignalAnalysis::isSilent(device()->lastOutput()[0]));
}

TEST_F(SXOfflineRenderTest, RendersWhileTheNullDeviceRunsInRealTime) {
    // Replaces the default factory before the manager is reset, so that the engine started below
    // gets a device that runs by itself and needs no pump().
    AudioDevice::setDefaultFactory([] { return std::make_shared<NullAudioDevice>(); });  // its own thread
    SXManager::resetForTesting();
    auto node = SXOfflineRenderNode::make(makeTestSineSource(kLevel, kFrequency));
    SXManager::setOutput(node);
    SXManager::start();

    auto buffer = node->renderToBuffer(0.5);  // waits for the device's first cycle
    // Stops the device before the first ASSERT, so a failure cannot leave the test early with the
    // device still running.
    SXManager::stop();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 22050u);
    expectSine(channel(*buffer, 0));
}

}  // namespace
