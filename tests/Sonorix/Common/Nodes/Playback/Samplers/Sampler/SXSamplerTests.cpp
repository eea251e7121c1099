/*
 * Tests the sampler node from its properties down to the sound it renders. The tests on
 * SXSamplerTest make a node and read its kernel directly, to see which values were sent, in which
 * order, and what loading a file left in the core. SXSamplerTestAccess lets them run the steps of
 * a node's creation one by one, with a unit of their choosing. Those on SamplerEndToEnd load a saw
 * of known pitch, play it in an engine that renders offline, and measure pitch with fundamental()
 * and level with rmsBetween(). Their successive render() calls continue one timeline, so what an
 * earlier call left sounding is heard in the next.
 */
#include "AUEventTimeScope.h"
#include "AVAudioFile.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioSettings.h"
#include "AVAudioUnit.h"
#include "MusicDevice.h"
#include "SXAudioFile.h"
#include "SXBooster.h"
#include "SXSampler.h"

#include "AUEventTimeScope.h"
#include "SXSamplerDSP.h"
#include "SamplerNodeParameters.h"
#include "SonorixEngineFixture.h"

#include <kiss_fftr.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// Shared by the saw's file, the engine's format and the sums that turn seconds into frames and
// spectrum bins into Hz, so measured pitches hold only while all of them use this rate.
constexpr double kSamplerRate = 44100;
// The largest number of frames asked of the engine at once, given to it in SetUp() and kept to by
// render().
constexpr AVAudioFrameCount kBlock = 512;

SXSamplerParameters defaults() { return samplerTestParameters(); }

// A descriptor for one recording spread over the keyboard: the fields not set here stay zero, and
// the highest note is 127. The note number and frequency give the recording's root.
SXSampleDescriptor wholeKeyboard(int note, float frequency) {
    SXSampleDescriptor d{};
    d.noteNumber = note;
    d.noteFrequency = frequency;
    d.maximumNoteNumber = 127;
    d.minimumVelocity = -1;
    d.maximumVelocity = -1;
    return d;
}

// Root mean square of the samples from `from` up to but not including `to`. The end is cut to the
// vector's size, and an empty range gives 0 instead of a division by zero.
double rmsBetween(const std::vector<float>& v, std::size_t from, std::size_t to) {
    to = std::min(to, v.size());
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(v[i]) * v[i];
    return to > from ? std::sqrt(s / double(to - from)) : 0.0;
}

// Strongest spectral peak above 40 Hz, Hann window, Gaussian interpolation.
double fundamental(const std::vector<float>& v, std::size_t from, int n = 16384) {
    // Reads n samples from `from` without a bounds check, so the caller must have rendered that
    // many. The Hann window fades both ends to zero, which keeps a tone that does not fit the
    // window in whole periods from smearing over the spectrum.
    std::vector<float> in(n);
    for (int i = 0; i < n; ++i) in[i] = v[from + i] * float(0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
    std::vector<kiss_fft_cpx> out(n / 2 + 1);
    kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    kiss_fftr(cfg, in.data(), out.data());
    kiss_fftr_free(cfg);
    std::vector<double> m(out.size());
    // The small offset keeps the logarithms below finite for a bin that is exactly zero.
    for (std::size_t k = 0; k < out.size(); ++k) m[k] = std::hypot(double(out[k].r), double(out[k].i)) + 1e-12;
    // Starts at bin 14 for 16384 samples (40 * 16384 / 44100 = 14.9), above any constant offset.
    // Starting above 0 and stopping one short of the end also means the peak has a neighbour on
    // either side.
    std::size_t best = std::size_t(40.0 * n / kSamplerRate);
    for (std::size_t k = best; k + 1 < m.size(); ++k)
        if (m[k] > m[best]) best = k;
    // A parabola through the logarithms of the peak and its neighbours puts the top between bins.
    // With a = 1, b = 3, c = 2 the shift is 0.5 * (1 - 2) / (1 - 6 + 2) = 0.17 bins towards the
    // larger neighbour; equal neighbours give no shift.
    const double a = std::log(m[best - 1]), b = std::log(m[best]), c = std::log(m[best + 1]);
    return (double(best) + 0.5 * (a - c) / (a - 2 * b + c)) * kSamplerRate / n;
}

class SXSamplerTest : public SonorixEngineFixture {
protected:
    // Needs a node whose internalAU() is not null, as it is followed unchecked. The reference
    // belongs to the unit and lasts no longer than it.
    SonorixCore::SXSamplerDSP& kernel(const std::shared_ptr<SXSampler>& s) {
        return *static_cast<SonorixCore::SXSamplerDSP*>(s->internalAU()->dsp());
    }
    OSLogCapture capture;
};

// A sampler in the manager's engine, rendering offline into the output node, with a saw at a known root note
// written to a WAV file and loaded through the node.
class SamplerEndToEnd : public SXSamplerTest {
protected:
    // Builds the chain in the order it depends on: the file is written and closed, the sampler
    // made and loaded, the key map built from what was loaded, and manual rendering switched on
    // before the engine starts.
    void SetUp() override {
        SXSamplerTest::SetUp();
        // The process number keeps test processes running side by side from writing over each
        // other's file.
        path = std::filesystem::temp_directory_path() / ("sxsampler-saw-" + std::to_string(::getpid()) + ".wav");
        {
            nlohmann::json settings{{AVFormatIDKey, kAudioFormatLinearPCM}, {AVSampleRateKey, kSamplerRate},
                                    {AVNumberOfChannelsKey, 1}, {AVLinearPCMBitDepthKey, 32},
                                    {AVLinearPCMIsFloatKey, true}};
            // The inner block ends this object's life, and so finishes the file, before it is
            // opened again for reading.
            AVAudioFile file(path, settings);
            const AVAudioFrameCount frames = AVAudioFrameCount(kSamplerRate * 2);
            auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), frames);
            buffer->setFrameLength(frames);
            // Rises from -0.5 to 0.5 once every 44100 / 220 = 200.45 frames; taking the remainder
            // of the exact phase keeps the pitch true although the period is no whole number of
            // frames.
            for (AVAudioFrameCount i = 0; i < frames; ++i)
                buffer->floatChannelData()[0][i] = float(0.5 * (2.0 * std::fmod(220.0 * i / kSamplerRate, 1.0) - 1.0));
            file.write(*buffer);
        }
        auto p = defaults();
        // The tests' time windows are built on these two values: a level is steady after 0.05 s,
        // and a released note is gone after 0.1 s.
        p.attackDuration = 0.05;
        p.releaseDuration = 0.1;
        sampler = SXSampler::make(p);
        ASSERT_NE(sampler->internalAU(), nullptr);
        auto wav = SXAudioFile::makeForReading(path);
        ASSERT_NE(wav, nullptr);
        SXSampleDescriptor d = wholeKeyboard(57, 220.0f);
        // Without a loop the higher notes would run out: note 93 lies 36 semitones above the root
        // and plays 8 times as fast, so the 2 s recording would last 0.25 s of the 1 s rendered
        // for it.
        d.isLooping = true;
        d.loopStartPoint = 0.25f;
        d.loopEndPoint = 0.75f;
        sampler->loadSXAudioFile(d, *wav);
        sampler->buildSimpleKeyMap();

        engine = SXManager::engine();
        format = *AVAudioFormat::standardFormat(kSamplerRate, 2);
        engine->connect(sampler->avAudioUnit(), engine->outputNode(), 0, 0, format);
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, kBlock);
        engine->start();
    }
    // Stops the engine before the base fixture takes down what it set up.
    void TearDown() override {
        engine->stop();
        std::filesystem::remove(path);
        SXSamplerTest::TearDown();
    }
    // Renders on from where the last call stopped and returns the left channel. The last block is
    // cut to fit: 0.6 s is 26460 frames, 51 blocks of 512 and one of 348.
    std::vector<float> render(double seconds) {
        const std::size_t frames = std::size_t(seconds * kSamplerRate);
        auto buffer = AVAudioPCMBuffer::make(format, kBlock);
        std::vector<float> left;
        while (left.size() < frames) {
            auto n = AVAudioFrameCount(std::min<std::size_t>(kBlock, frames - left.size()));
            EXPECT_EQ(engine->renderOffline(n, *buffer), AVAudioEngineManualRenderingStatus::success);
            // The buffer is used again for the next block, so its samples are copied out first.
            left.insert(left.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + n);
        }
        return left;
    }
    // Sends three bytes to the unit for immediate effect, so the event is heard from the start of
    // the next render().
    void midi(uint8_t status, uint8_t note, uint8_t velocity) {
        const uint8_t bytes[3] = {status, note, velocity};
        sampler->internalAU()->scheduleMIDIEventBlock()(AUEventSampleTimeImmediate, 0, 3, bytes);
    }

    std::filesystem::path path;
    std::shared_ptr<SXSampler> sampler;
    std::shared_ptr<AVAudioEngine> engine;
    AVAudioFormat format = *AVAudioFormat::standardFormat(kSamplerRate, 2);
};

}  // namespace

TEST_F(SXSamplerTest, InitialValuesReachTheKernelWhateverTheUnitStartedWith) {
    auto p = defaults();
    p.keyATuning = 440;
    p.userCutoff = 0;
    p.masterVolume = 0.7;
    p.filterResonance = 6;
    p.glideRate = 0.25;
    p.isLegato = true;
    p.oscWidth = 12;
    p.keyTracking = -0.5;
    p.isGlideOn = false;
    p.pitchADSRSemitones = 3;
    auto s = SXSampler::make(p);
    ASSERT_NE(s->internalAU(), nullptr);
    auto& dsp = kernel(s);
    // Several of these differ from what a fresh unit holds, such as 0 at address 35 where the unit
    // starts with 22050, so they can only have come from the node. Addresses 13 and 3 check
    // defaults left untouched above.
    const std::pair<AUParameterAddress, float> expected[] = {
        {36, 440}, {35, 0}, {0, 0.7f}, {8, 6}, {9, 0.25f}, {29, 1}, {31, 12}, {37, -0.5f}, {34, 0}, {26, 3},
        {13, 1}, {3, 5},
    };
    for (auto [address, value] : expected) EXPECT_NEAR(dsp.getParameter(address), value, 1e-4) << address;
    // The ramp duration is the settings' but not sent: the kernel keeps its own.
    EXPECT_EQ(s->rampDuration(), SXSettings::rampDuration());
    EXPECT_EQ(dsp.getParameter(39), 0.0f);
    EXPECT_EQ(s->internalAU()->audioUnitName().value_or(""), "Local SXSampler");
}

// Lets tests reach the parts of SXSampler that make() normally runs. It stands outside the unnamed
// namespaces so that the class can name it as a friend.
struct SXSamplerTestAccess {
    static auto initialValues(const SXSampler& sampler) { return sampler.initialValues(); }
    // A node built as make() builds it, with the instantiation's callback given this unit.
    static std::shared_ptr<SXSampler> withUnit(const SXSamplerParameters& parameters,
                                               const std::shared_ptr<AVAudioUnit>& unit) {
        std::shared_ptr<SXSampler> sampler(new SXSampler());
        // The values are taken on before the unit arrives, so the node has them even when the unit
        // turns out to be of the wrong kind.
        sampler->adopt(parameters);
        SXSampler::instantiated(sampler, unit);
        sampler->setUpUnit();
        return sampler;
    }
    static void instantiateAfterTheNodeIsGone(const std::shared_ptr<AVAudioUnit>& unit) {
        // The temporary shared_ptr is the sole owner and dies at the end of this statement, so the
        // callback is handed a weak_ptr that has already expired.
        std::weak_ptr<SXSampler> gone = std::shared_ptr<SXSampler>(new SXSampler());
        SXSampler::instantiated(gone, unit);
    }
};

namespace {

// An 8-bit PCM WAV file whose header counts the frames given, its data left as a hole in a sparse file: a long
// file takes no room and is never read.
void writeSparseWAV8(const std::filesystem::path& path, uint16_t channels, uint32_t frames) {
    // Counted in unsigned 32 bits, as the WAV header stores it: the largest case here, 2 channels
    // of 2^30 + 16 frames, gives 2147483680 bytes, which fits.
    const uint32_t dataBytes = frames * channels;
    std::vector<char> header;
    auto text = [&](const char* t) { header.insert(header.end(), t, t + 4); };
    // Appends the lowest byte first, as WAV requires: 8000 is 0x1F40 and goes out as 40 1F 00 00.
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) header.push_back(char(v >> (8 * i)));
    };
    // The RIFF size leaves out its own 8 bytes of tag and length, hence 36 for a header of 44.
    text("RIFF"), le(36 + dataBytes, 4), text("WAVE");
    text("fmt "), le(16, 4), le(1, 2), le(channels, 2), le(8000, 4), le(8000u * channels, 4), le(channels, 2), le(8, 2);
    text("data"), le(dataBytes, 4);
    {
        // The stream must be closed, with its bytes written, before the file is resized by its
        // path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(header.data(), std::streamsize(header.size()));
    }
    // Extends the file to the length its header promises; the added part reads as zeros.
    std::filesystem::resize_file(path, header.size() + dataBytes);
}

}  // namespace

// Every property goes to its own address, Booleans as 1 or 0, in the unit's expected order; the ramp
// duration is not among them.
TEST_F(SXSamplerTest, InitialValuesAreSentInTheirOwnOrderWithoutTheRampDuration) {
    // Most numbers are set to their own kernel address, so a value sent to the wrong place shows
    // at once. The Booleans are mixed between true and false for the same reason.
    auto p = defaults();
    p.masterVolume = 0.5, p.pitchBend = 1, p.vibratoDepth = 2, p.vibratoFrequency = 3, p.voiceVibratoDepth = 4;
    p.voiceVibratoFrequency = 5, p.filterCutoff = 6, p.filterStrength = 7, p.filterResonance = 8, p.glideRate = 9;
    p.attackDuration = 10, p.holdDuration = 11, p.decayDuration = 12, p.sustainLevel = 13;
    p.releaseHoldDuration = 14, p.releaseDuration = 15, p.filterEnable = true, p.restartVoiceLFO = false;
    p.filterAttackDuration = 16, p.filterDecayDuration = 17, p.filterSustainLevel = 18;
    p.filterReleaseDuration = 19, p.pitchAttackDuration = 22, p.pitchDecayDuration = 23, p.pitchSustainLevel = 24;
    p.pitchReleaseDuration = 25, p.pitchADSRSemitones = 26, p.loopThruRelease = true, p.isMonophonic = false;
    p.isLegato = true, p.isOSC = false, p.oscWidth = 31, p.isVintageFilterADSR = true, p.isJunoFilter = false;
    p.isGlideOn = true, p.userCutoff = 35, p.keyATuning = 36, p.keyTracking = 37;
    p.filterEnvelopeVelocityScaling = 38;
    auto s = SXSampler::make(p);
    // The order is part of what is checked: 9 goes after 26, and 37 and 38 go between 29 and 30.
    const std::pair<AUParameterAddress, float> expected[] = {
        {0, 0.5f}, {1, 1},  {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},   {8, 8},   {10, 10},
        {11, 11},  {12, 12}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}, {18, 18}, {19, 19}, {20, 1},
        {21, 0},   {22, 22}, {23, 23}, {24, 24}, {25, 25}, {26, 26}, {9, 9},   {27, 1},   {28, 0},   {29, 1},
        {37, 37},  {38, 38}, {30, 0},  {31, 31}, {32, 1},  {33, 0},  {34, 1},  {35, 35}, {36, 36},
    };
    auto sent = SXSamplerTestAccess::initialValues(*s);
    ASSERT_EQ(sent.size(), std::size(expected));
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], expected[i]) << "send " << i;
}

TEST_F(SXSamplerTest, SettersSendOnlyChangedValuesByTheirRoad) {
    auto s = SXSampler::make(defaults());
    ASSERT_NE(s->internalAU(), nullptr);
    auto& dsp = kernel(s);
    s->setIsLegato(true);
    EXPECT_EQ(dsp.getParameter(29), 1.0f);
    // Changes the kernel without the node knowing. The node still holds true while the kernel
    // holds 0, so a repeated send would show as a 1.
    dsp.setParameter(29, 0, true);
    s->setIsLegato(true);  // unchanged: nothing sent
    EXPECT_EQ(dsp.getParameter(29), 0.0f);

    s->setFilterStrength(30);
    EXPECT_EQ(s->filterStrengthParameter->value(), 30.0f);  // the unit does not render: the kernel takes it at once
    std::vector<float> l(16), r(16);
    FixedAudioBufferList<2> list;
    list.list()->mBuffers[0].mData = l.data();
    list.list()->mBuffers[1].mData = r.data();
    dsp.setOutputBuffer(list.list());
    // Renders 16 frames so that a ramp still under way would show: the value has to be the full 30
    // already and stay there.
    dsp.process(16, 0);
    EXPECT_EQ(dsp.getParameter(7), 30.0f);

    dsp.init(2, kSamplerRate);  // the rate render resources would hand it
    s->setRampDuration(0.02);
    // Set to zero without the node knowing, so that 0.02 can only come back through the second,
    // equal write.
    dsp.setParameter(39, 0, true);
    s->setRampDuration(0.02);  // every write is sent
    EXPECT_NEAR(dsp.getParameter(39), 0.02f, 1e-4);
}

TEST_F(SXSamplerTest, LoadingAFileJoinsItsChannelsAndRefusesBadCounts) {
    auto s = SXSampler::make(defaults());
    ASSERT_NE(s->internalAU(), nullptr);
    const auto path = std::filesystem::temp_directory_path() / ("sxsampler-st-" + std::to_string(::getpid()) + ".wav");
    {
        nlohmann::json settings{{AVFormatIDKey, kAudioFormatLinearPCM}, {AVSampleRateKey, kSamplerRate},
                                {AVNumberOfChannelsKey, 2}, {AVLinearPCMBitDepthKey, 32}, {AVLinearPCMIsFloatKey, true}};
        AVAudioFile file(path, settings);
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 1000);
        buffer->setFrameLength(1000);
        for (int i = 0; i < 1000; ++i) {
            // A different constant in each channel tells afterwards which one a joined sample came
            // from.
            buffer->floatChannelData()[0][i] = 0.25f;
            buffer->floatChannelData()[1][i] = -0.25f;
        }
        file.write(*buffer);
    }
    auto wav = SXAudioFile::makeForReading(path);
    ASSERT_NE(wav, nullptr);
    s->loadSXAudioFile(wholeKeyboard(60, 261.63f), *wav);
    s->buildSimpleKeyMap();
    auto* buffer = kernel(s).core().lookupSample(60, 100);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->sampleCount, 1000);
    EXPECT_EQ(buffer->channelCount, 2);
    // The channels lie one after the other: index 999 is the last frame of the first and 1000 the
    // first frame of the second. Interleaved, the odd index 999 would hold -0.25 and 1000 would
    // hold 0.25.
    EXPECT_EQ(buffer->samples[999], 0.25f);
    EXPECT_EQ(buffer->samples[1000], -0.25f);
    s->unloadAllSamples();
    EXPECT_EQ(kernel(s).core().loadedSampleCount(), 0);
    std::filesystem::remove(path);

    // Files whose data or counts do not fit the core's record are logged and load nothing. The long ones are
    // sparse 8-bit WAV files whose header counts more frames than 32 bits hold; their samples are never read,
    // the test gives them a few of its own.
    struct Case {
        // One file that must be refused. A null prepare opens it with integer samples and supplies
        // no float data; otherwise prepare sets the channel data before the load.
        const char* what;
        uint16_t channels;
        uint32_t frames;
        std::function<void(SXAudioFile&)> prepare;
        const char* message;
    };
    const auto floats = [](std::size_t channels, std::size_t frames) {
        return [channels, frames](SXAudioFile& f) { f.setFloatChannelData(SXAudioFile::ChannelData(channels, std::vector<float>(frames, 0.25f))); };
    };
    // The limit is 2147483647, the largest signed 32-bit count. 2^31 + 16 frames pass it alone;
    // 2^30 + 16 frames fit, but two channels of them make 2147483680 samples. The last two cases
    // have modest counts, with data that does not match them.
    const Case cases[] = {
        {"integer samples, no float data", 1, 1000, nullptr, "Sample file gave no float channel data; nothing loaded"},
        {"frames beyond 32 bits", 1, (1u << 31) + 16, floats(1, 16), "Sample file has unusable frame or channel counts; nothing loaded"},
        {"samples beyond 32 bits", 2, (1u << 30) + 16, floats(2, 16), "Sample file has unusable frame or channel counts; nothing loaded"},
        {"a channel missing", 2, 1000, floats(1, 1000), "Sample file has unusable frame or channel counts; nothing loaded"},
        {"a channel short", 2, 1000,
         [](SXAudioFile& f) { f.setFloatChannelData(SXAudioFile::ChannelData{std::vector<float>(1000), std::vector<float>(999)}); },
         "Sample file has fewer frames than it reports; nothing loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases expect the same message, so one logged by an earlier case must not count
        // for this one.
        capture.clear();
        const auto file = std::filesystem::temp_directory_path() / ("sxsampler-bad-" + std::to_string(::getpid()) + ".wav");
        writeSparseWAV8(file, c.channels, c.frames);
        auto bad = c.prepare ? SXAudioFile::makeForReading(file)
                             : std::make_shared<SXAudioFile>(file, AVAudioCommonFormat::pcmFormatInt16, false);
        ASSERT_NE(bad, nullptr);
        // Makes sure the count comes from the header, not from the few samples that prepare
        // supplies next.
        ASSERT_EQ(bad->samplesCount(), int64_t(c.frames));
        if (c.prepare) c.prepare(*bad);
        EXPECT_EQ(SXSampler::joinedChannels(*bad), nullptr);
        s->loadSXAudioFile(wholeKeyboard(60, 261.63f), *bad);
        // The key map is built even though nothing was loaded, so that the lookup below fails for
        // want of a sample and not for want of a map.
        s->buildSimpleKeyMap();
        EXPECT_EQ(kernel(s).core().loadedSampleCount(), 0);
        EXPECT_EQ(kernel(s).core().lookupSample(60, 100), nullptr);
        EXPECT_TRUE(logged(c.message));
        std::filesystem::remove(file);
    }
}

// A node whose instantiation gave no sampler unit says so, keeps its values and ignores every operation but the
// reading of a file; a callback that comes after the node is gone only logs.
TEST_F(SXSamplerTest, ANodeWithoutItsUnitLogsStoresAndIgnoresItsOperations) {
    // A working unit of another class: the node receives an AVAudioUnit, but the sampler unit it
    // looks for inside is not there.
    auto other = SXBooster::make();
    ASSERT_TRUE(other->avAudioUnit());
    auto s = SXSamplerTestAccess::withUnit(defaults(), other->avAudioUnit());
    EXPECT_TRUE(logged("Parameter Tree Failed"));
    EXPECT_EQ(s->internalAU(), nullptr);
    EXPECT_EQ(s->avAudioUnit(), other->avAudioUnit());
    EXPECT_EQ(s->masterVolumeParameter, nullptr);

    // The setters have no parameter to write to, yet the node's own values must change and read
    // back.
    s->setMasterVolume(0.3);
    s->setIsLegato(true);
    s->setRampDuration(0.5);
    EXPECT_EQ(s->masterVolume(), 0.3);
    EXPECT_TRUE(s->isLegato());
    EXPECT_EQ(s->rampDuration(), 0.5);
    // These calls have no result to compare; the test is that each returns without a unit behind
    // it.
    s->play(60, 100, 0, 0.0);
    s->stop(60);
    s->silence(60);
    s->sustainPedal(true);
    s->buildKeyMap();
    s->unloadAllSamples();

    const auto path = std::filesystem::temp_directory_path() / ("sxsampler-nounit-" + std::to_string(::getpid()) + ".wav");
    writeSparseWAV8(path, 1, 100);
    auto wav = SXAudioFile::makeForReading(path);
    s->loadSXAudioFile(wholeKeyboard(60, 261.63f), *wav);
    EXPECT_TRUE(wav->floatChannelData().has_value()) << "the file is read and joined all the same";
    std::filesystem::remove(path);

    // The messages of the first node are dropped, so the next check can only be met by the expired
    // one.
    capture.clear();
    SXSamplerTestAccess::instantiateAfterTheNodeIsGone(other->avAudioUnit());
    EXPECT_TRUE(logged("Error: self is nil"));
}

// Notes below, at and above the root go in by turns as MIDI and through the node, and both roads
// must give the same tuning.
TEST_F(SamplerEndToEnd, NotesSoundAtTheirPitchThroughMIDIAndThroughTheNode) {
    struct Case {
        uint8_t note;
        bool throughMIDI;
    };
    for (const Case c : {Case{57, true}, Case{45, true}, Case{64, false}, Case{69, true}, Case{72, false}}) {
        SCOPED_TRACE(int(c.note));
        if (c.throughMIDI)
            midi(0x90, c.note, 100);
        else
            sampler->play(c.note, 100, 5, 0.0);
        // Long enough for the measurement, which skips 0.1 s for the attack and then needs 16384
        // frames, ending at about 0.47 s.
        auto sound = render(0.6);
        if (c.throughMIDI)
            midi(0x80, c.note, 0);
        else
            sampler->stop(c.note);
        // Three times the release time, so that the last note is gone before the next one is
        // measured.
        render(0.3);
        const double expected = 440.0 * std::pow(2.0, (c.note - 69) / 12.0);
        const double measured = fundamental(sound, std::size_t(0.1 * kSamplerRate));
        // The error is in cents, hundredths of a semitone, so the bound is equally strict for
        // every note. At 220 Hz, 3 cents are 0.38 Hz, far finer than the 2.7 Hz between bins,
        // which is why fundamental() interpolates.
        EXPECT_NEAR(1200.0 * std::log2(measured / expected), 0.0, 3.0);
    }
}

TEST_F(SamplerEndToEnd, AttackAndReleaseTakeTheirTimesAndLeaveSilence) {
    // Takes a third way in, the C call on the underlying audio unit, beside the event block and
    // the node's own methods.
    MusicDeviceMIDIEvent(sampler->internalAU()->audioUnit(), 0x90, 57, 127, 0);
    auto held = render(0.4);
    const double steady = rmsBetween(held, std::size_t(0.2 * kSamplerRate), std::size_t(0.4 * kSamplerRate));
    ASSERT_GT(steady, 0.05);
    // The windows follow from the 0.05 s attack: the first 0.01 s lies well inside it, and the
    // next window starts at 0.06 s, just past its end.
    EXPECT_LT(rmsBetween(held, 0, std::size_t(0.01 * kSamplerRate)), 0.5 * steady);          // still rising
    EXPECT_GT(rmsBetween(held, std::size_t(0.06 * kSamplerRate), std::size_t(0.1 * kSamplerRate)), 0.85 * steady);  // arrived

    MusicDeviceMIDIEvent(sampler->internalAU()->audioUnit(), 0x80, 57, 0, 0);
    auto released = render(0.5);
    // The release takes 0.1 s: its first 0.02 s must still be heard, its second half must be
    // quieter, and from 0.15 s on nothing may remain.
    EXPECT_GT(rmsBetween(released, 0, std::size_t(0.02 * kSamplerRate)), 0.3 * steady);      // fading, not cut
    EXPECT_LT(rmsBetween(released, std::size_t(0.05 * kSamplerRate), std::size_t(0.1 * kSamplerRate)), 0.9 * steady);
    EXPECT_LT(rmsBetween(released, std::size_t(0.15 * kSamplerRate), released.size()), 1e-5);  // silent after release

    sampler->play(57, 127, 0, 0.0);
    render(0.2);
    // Unlike a note-off, this must not go through the release: the sound has to be gone within
    // 0.01 s.
    sampler->silence(57);
    auto cut = render(0.1);
    EXPECT_LT(rmsBetween(cut, std::size_t(0.01 * kSamplerRate), cut.size()), 1e-5);
}

// Changes made on the node in a time scope land at its frame of the unit's timeline, among the notes scheduled
// there: the pedal holds a note whose note-off comes later, the bend moves it an octave from its frame, the panic
// ends it.
TEST_F(SamplerEndToEnd, ChangesInATimeScopeLandAtItsFrameAmongTheNotes) {
    // SetUp() renders nothing, so the count of frames rendered here is also the number of the
    // frame that comes next.
    const auto start = AUEventSampleTime(render(0.1).size());  // the timeline's next frame
    // Counted from start, the events fall at 1000, 1100, 14230, 17230 and 27230, in the order on,
    // pedal, bend, off, panic. The gaps leave room for the 8192-frame pitch windows, 3000 to 11192
    // before the bend and 16230 to 24422 after it.
    const std::size_t on = 1000, pedal = on + 100, bend = on + 13230, off = bend + 3000, panic = bend + 13000;
    const auto at = [&](std::size_t frame) { return start + AUEventSampleTime(frame); };
    const uint8_t noteOn[3] = {0x90, 57, 100}, noteOff[3] = {0x80, 57, 0};
    // Everything is scheduled before any of it is rendered, so the effects can only be told apart
    // by the frames they were given.
    sampler->internalAU()->scheduleMIDIEvent(at(on), 0, 3, noteOn);
    {
        // The scope's time holds for changes made while it lives, so each change has a block of
        // its own that closes before the next time is set.
        const AUEventTimeScope scope(at(pedal));
        sampler->sustainPedal(true);
    }
    {
        const AUEventTimeScope scope(at(bend));
        sampler->setPitchBend(12);
    }
    sampler->internalAU()->scheduleMIDIEvent(at(off), 0, 3, noteOff);
    {
        const AUEventTimeScope scope(at(panic));
        sampler->endAllNotes(false);
    }
    // The node shows the new value at once, although the kernel comes to it only at the bend's
    // frame.
    EXPECT_EQ(sampler->pitchBend(), 12);

    const auto sound = render(0.9);
    EXPECT_LT(rmsBetween(sound, 0, on), 1e-6) << "nothing before the note";
    EXPECT_NEAR(fundamental(sound, on + 2000, 8192), 220.0, 2.0) << "unbent before its frame";
    EXPECT_NEAR(fundamental(sound, bend + 2000, 8192), 440.0, 4.0) << "an octave up after it";
    // The note-off has passed by now, so without the pedal the release, 4410 frames long, would
    // already be fading the note.
    EXPECT_GT(rmsBetween(sound, off + 2000, panic), 0.05) << "held by the pedal past its note-off";
    EXPECT_LT(rmsBetween(sound, panic + std::size_t(0.15 * kSamplerRate), sound.size()), 1e-5) << "ended";
}

// Holds 64 notes together, 30 to 93, and compares the level of each short stretch with the level
// of the whole.
TEST_F(SamplerEndToEnd, SixtyFourNotesRenderWithoutDropoutsOrBursts) {
    sampler->setMasterVolume(0.1);
    for (uint8_t note = 30; note < 94; ++note) midi(0x90, note, 100);
    auto sound = render(1.0);
    // A voice with a note number of 0 or more is counted as playing. A count of 64 shows that no
    // note was refused or pushed out by a later one.
    int busy = 0;
    for (int v = 0; v < SXCoreSampler::kMaxPolyphony; ++v) busy += kernel(sampler).core().voice(v).noteNumber >= 0;
    EXPECT_EQ(busy, 64);
    for (float x : sound) ASSERT_TRUE(std::isfinite(x));
    // Leaves out the first 0.1 s, since the attack would pull the average down and make its own
    // blocks look like dropouts.
    const double whole = rmsBetween(sound, std::size_t(0.1 * kSamplerRate), sound.size());
    ASSERT_GT(whole, 0.01);
    // Takes whole blocks only, as a short one at the end would be measured over fewer frames: from
    // frame 4410 to 44100 that makes 77 blocks. The bounds are loose because so many notes beating
    // against each other make the level swing by themselves.
    for (std::size_t from = std::size_t(0.1 * kSamplerRate); from + kBlock <= sound.size(); from += kBlock) {
        const double block = rmsBetween(sound, from, from + kBlock);
        ASSERT_GT(block, 0.5 * whole) << "dropout at frame " << from;
        ASSERT_LT(block, 2.0 * whole) << "burst at frame " << from;
    }
}
