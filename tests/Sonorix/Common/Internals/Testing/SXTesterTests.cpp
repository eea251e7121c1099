#include "SXTester.h"

#include "AudioComponentDescriptions.h"
#include "KernelBuffers.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "soundpipe.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace SignalAnalysis;
using SXTesterTest = SonorixEngineFixture;

// The digest our own recorder gives for these samples, zeros up to `size`.
std::string digestOf(const std::vector<float>& samples, uint32_t size) {
    sp_test* t = nullptr;
    sp_test_create(&t, size);
    for (float s : samples) sp_test_add_sample(t, s);
    char hex[33] = {};
    sp_test_md5(t, hex);
    sp_test_destroy(&t);
    return hex;
}

// Five samples of a stereo stream are frame 0 left, right, frame 1 left, right, frame 2 left; the output is
// silence. Before the total is reached (no render running) the digest covers zeros for the rest.
TEST_F(SXTesterTest, RecordsChannelsInterleavedAndOutputsSilence) {
    SXTesterDSPKernel kernel;
    kernel.init(2, 44100);
    ASSERT_TRUE(kernel.setTotalSamples(5));
    KernelBuffers b(2, 4);
    for (UInt32 i = 0; i < 4; ++i) {
        b.in[0][i] = float(i + 1);
        b.in[1][i] = -float(i + 1);
    }
    kernel.setBuffers(b.inList(), b.outList());
    AudioTimeStamp timestamp{};
    kernel.processWithEvents(&timestamp, 1, nullptr);
    EXPECT_EQ(kernel.samples(), 2u);
    EXPECT_EQ(kernel.md5(), digestOf({1, -1}, 5));
    kernel.processWithEvents(&timestamp, 4, nullptr);
    EXPECT_EQ(kernel.samples(), 5u);
    EXPECT_EQ(kernel.md5(), digestOf({1, -1, 1, -1, 2}, 5));
    EXPECT_EQ(kernel.md5(), kernel.md5());
    for (const auto& channel : b.out) EXPECT_TRUE(isSilent(channel, 0.0));
}

// One chain gives one digest, run after run; another chain another. Recording stops at the total, so the
// node is started only until then. After the render resources go, the digest reads "".
TEST_F(SXTesterTest, OneChainOneDigestAnotherChainAnother) {
    auto digestOfChain = [this](float level, float frequency) {
        TearDown();
        SetUp();
        OfflineChainRig rig;
        auto tester = SXTester::make(rig.source(level, frequency), 3000);
        EXPECT_EQ(tester->internalAU()->componentName(), "Local SXTester");
        EXPECT_TRUE(tester->isStarted());
        rig.play(tester);
        EXPECT_TRUE(isSilent(rig.render(1000), 0.0));
        EXPECT_EQ(tester->MD5(), "");  // still recording
        rig.render(1000);
        EXPECT_FALSE(tester->isStarted());
        const std::string digest = tester->MD5();
        EXPECT_EQ(digest.size(), 32u);
        tester->internalAU()->deallocateRenderResources();
        EXPECT_EQ(tester->MD5(), "");
        return digest;
    };
    const std::string a = digestOfChain(0.5f, 440);
    EXPECT_EQ(digestOfChain(0.5f, 440), a);
    EXPECT_NE(digestOfChain(0.25f, 440), a);
    EXPECT_NE(digestOfChain(0.5f, 441), a);
}

// stop() pauses the recording and start() resumes it, appending; a new total at or below the count recorded
// records nothing more; a count the unit cannot take is refused with a log line.
TEST_F(SXTesterTest, PausesResumesAndRefusesCountsItCannotTake) {
    OfflineChainRig rig;
    auto tester = SXTester::make(rig.source(0.5f), 4000);
    rig.play(tester);
    rig.render(512);
    tester->stop();
    rig.render(512);
    EXPECT_EQ(tester->internalAU()->samples(), 1024);
    tester->start();
    rig.render(512);
    EXPECT_EQ(tester->internalAU()->samples(), 2048);
    EXPECT_TRUE(tester->internalAU()->setSamples(1000));
    rig.render(512);
    EXPECT_EQ(tester->internalAU()->samples(), 2048);
    EXPECT_EQ(tester->MD5(), digestOf({}, 1000));

    for (int64_t count : {int64_t(-1), int64_t(3000000000)}) {
        capture.clear();
        auto refused = SXTester::make(nullptr, count);
        EXPECT_TRUE(logged("Sample count refused")) << count;
        EXPECT_EQ(refused->MD5(), "");
    }
}

}  // namespace

// A new total makes a new recording: its digest reads "" until the render thread has taken it and filled it, never
// the digest of the recording before (which must not be kept either).
TEST_F(SXTesterTest, ANewRecordingsDigestIsNeverThePreviousOnes) {
    OfflineChainRig rig;
    auto tester = SXTester::make(rig.source(0.25f), 1000);
    rig.play(tester);
    rig.render(1024);
    const std::string first = tester->MD5();
    ASSERT_EQ(first, digestOf(std::vector<float>(1000, 0.25f), 1000));
    ASSERT_TRUE(tester->internalAU()->setSamples(3000));
    EXPECT_EQ(tester->MD5(), "");  // not taken yet
    rig.render(512);
    EXPECT_EQ(tester->MD5(), "");  // still recording
    rig.render(1024);
    EXPECT_EQ(tester->MD5(), digestOf(std::vector<float>(2000, 0.25f), 3000));
}

// New totals set and digests read on this thread while another renders: every digest read is of the latest
// recording, complete, never of the one before (each total differs, and so each recording's length). The render
// thread runs until this one has read its digests, so a slow scheduler cannot leave it nothing to read.
TEST_F(SXTesterTest, DigestsReadWhileAnotherThreadRendersAreOfTheLatestRecording) {
    OfflineChainRig rig;
    auto tester = SXTester::make(rig.source(0.25f), 16);
    rig.play(tester);
    std::atomic<bool> rendering{true};
    std::thread renderer([&] {
        while (rendering) rig.render(64);
    });
    std::string previous;
    int read = 0;
    // Failures end the rounds rather than the test, which must join the render thread first. The deadline only
    // keeps a broken hand-off from hanging the run; no round comes near it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < 100; ++round) {
        if (!tester->internalAU()->setSamples(tester->internalAU()->samples() + 256)) {
            ADD_FAILURE() << "a new total refused in round " << round;
            break;
        }
        std::string digest;
        while ((digest = tester->MD5()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (digest.size() != 32u || digest == previous) {
            ADD_FAILURE() << "not a digest of the latest recording in round " << round << ": " << digest;
            break;
        }
        previous = digest;
        ++read;
    }
    rendering = false;
    renderer.join();
    EXPECT_EQ(read, 100);
}
