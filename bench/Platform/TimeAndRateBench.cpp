// Cost of the units that pull their input on a clock of their own, per stereo frame out, and as a real-time factor
// (seconds of 44.1 kHz output made per second of work), at rates 0.5, 1 and 2: the time-pitch unit beside
// kissfft's own transforms (one forward and one inverse transform of the window per channel and hop, all the
// vocoder cannot do without), the varispeed unit beside soxr_process resampling the same block in libsoxr's
// variable-rate mode (the mode it runs in), and a mixer converting a source's rate beside soxr_process at a fixed
// ratio. "x reference" is the ratio to that reference at the same rate.

#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "AVAudioUnitTimePitch.h"
#include "AVAudioUnitVarispeed.h"
#include "NullAudioDevice.h"
#include "PhaseVocoder.h"
#include "StereoFrameBench.h"
#include "TestAudioUnits.h"

#include <kissfft/kiss_fftr.h>
#include <soxr.h>

#include <map>

namespace {

using namespace StereoFrameBench;

// Reference ns per frame of this run, by benchmark family and rate (×100).
std::map<std::pair<int, int64_t>, double> references;
enum Family { kFourier, kResampler, kVariableResampler };

double rateOf(const benchmark::State& state) { return double(state.range(0)) / 100; }

void setCounters(benchmark::State& state, double ns, Family family, bool isReference) {
    state.counters["ns/frame"] = ns;
    state.counters["x realtime"] = ns > 0 ? 1e9 / (ns * kRate) : 0;
    if (isReference) references[{family, state.range(0)}] = ns;
    const double reference = references[{family, state.range(0)}];
    state.counters["x reference"] = reference > 0 ? ns / reference : 0;
}

// The vocoder's indispensable work: per channel and hop of a window over 8, one forward and one inverse transform.
void TimePitch_Reference_KissFFT(benchmark::State& state) {
    const uint32_t size = PhaseVocoder::windowSizeFor(kRate), hop = size / 8;
    kiss_fftr_cfg forward = kiss_fftr_alloc(int(size), 0, nullptr, nullptr);
    kiss_fftr_cfg inverse = kiss_fftr_alloc(int(size), 1, nullptr, nullptr);
    std::vector<float> frame(size), back(size);
    std::vector<kiss_fft_cpx> spectrum(size / 2 + 1);
    uint32_t owed = 0;  // frames since the last hop
    Block block;
    const double ns = nanosecondsPerFrame(state, block, [&](Block& b) {
        for (owed += kBlock; owed >= hop; owed -= hop)
            for (int ch = 0; ch < 2; ++ch) {
                std::copy_n(b.input[ch].data(), std::min(size, kBlock), frame.data());
                kiss_fftr(forward, frame.data(), spectrum.data());
                kiss_fftri(inverse, spectrum.data(), back.data());
                b.output[ch][owed % kBlock] = back[0];
            }
    });
    kiss_fftr_free(forward);
    kiss_fftr_free(inverse);
    setCounters(state, ns, kFourier, true);
}

// soxr_process resampling the block at the rate: rate × 512 frames in for 512 out, at a fixed ratio or in the
// variable-rate mode.
void measureSoxrProcess(benchmark::State& state, bool variable) {
    const double rate = rateOf(state);
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, variable ? SOXR_VR : 0);
    soxr_t resampler = soxr_create(variable ? 4.0 : rate, 1.0, 2, &error, &io, &quality, nullptr);
    if (variable) soxr_set_io_ratio(resampler, rate, 0);
    std::vector<std::vector<float>> input(2, std::vector<float>(std::size_t(kBlock * rate) + kBlock));
    for (std::size_t i = 0; i < input[0].size(); ++i)
        input[1][i] = -(input[0][i] = 0.9f * float(std::sin(2 * M_PI * 55 * double(i) / kRate)));
    Block block;
    const double ns = nanosecondsPerFrame(state, block, [&](Block& b) {
        const float* in[2] = {input[0].data(), input[1].data()};
        float* out[2] = {b.output[0].data(), b.output[1].data()};
        size_t used = 0, made = 0;
        soxr_process(resampler, in, std::size_t(std::ceil(kBlock * rate)), &used, out, kBlock, &made);
    });
    soxr_delete(resampler);
    setCounters(state, ns, variable ? kVariableResampler : kResampler, true);
}

void Resampler_Reference_SoxrProcess(benchmark::State& state) { measureSoxrProcess(state, false); }
void Resampler_Reference_SoxrProcessVariableRate(benchmark::State& state) { measureSoxrProcess(state, true); }

// A unit's render calls of 512 frames, its pulls answered from a long stereo tone of any length asked for.
void measurePullingUnit(benchmark::State& state, AUAudioUnit& unit, Family family) {
    unit.setMaximumFramesToRender(kBlock);
    unit.allocateRenderResources();
    auto render = unit.renderBlock();
    std::vector<float> tone(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i) tone[i] = 0.9f * float(std::sin(2 * M_PI * 55 * i / kRate));
    AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames,
                                      int64_t, AudioBufferList* in) -> OSStatus {
        for (UInt32 c = 0; c < in->mNumberBuffers; ++c) std::copy_n(tone.data(), frames, static_cast<float*>(in->mBuffers[c].mData));
        return noErr;
    };
    AudioTimeStamp timestamp{};
    Block block;
    const double ns = nanosecondsPerFrame(state, block, [&](Block& b) {
        AudioUnitRenderActionFlags flags = 0;
        render(&flags, &timestamp, kBlock, 0, b.outList(), pull);
        timestamp.mSampleTime += kBlock;
    });
    unit.deallocateRenderResources();
    setCounters(state, ns, family, false);
}

void TimePitch_Unit(benchmark::State& state) {
    auto node = AVAudioUnitTimePitch::make();
    node->setRate(float(rateOf(state)));
    measurePullingUnit(state, *node->auAudioUnit(), kFourier);
}

void Varispeed_Unit(benchmark::State& state) {
    auto node = AVAudioUnitVarispeed::make();
    node->setRate(float(rateOf(state)));
    measurePullingUnit(state, *node->auAudioUnit(), kVariableResampler);
}

// A sine source at rate × 44.1 kHz into a mixer of a 44.1 kHz engine rendered offline in 512-frame calls.
void Mixer_ConvertingInput(benchmark::State& state) {
    TestAudioUnits::registerAll();
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    const auto format = TestAudioUnits::stereo(kRate);
    engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, kBlock);
    std::shared_ptr<AVAudioUnit> source;
    AVAudioUnit::instantiate(TestAudioUnits::sineDescription(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { source = u; });
    auto mixer = AVAudioMixerNode::make();
    engine->attach(source);
    engine->attach(mixer);
    engine->connect(source, mixer, TestAudioUnits::stereo(kRate * rateOf(state)));
    engine->connect(mixer, engine->outputNode(), 0, 0, format);
    engine->start();
    auto renderBlock = engine->manualRenderingBlock();
    AudioBufferListStorage list(2);
    Block block;
    const double ns = nanosecondsPerFrame(state, block, [&](Block& b) {
        for (UInt32 c = 0; c < 2; ++c) list.list()->mBuffers[c] = {1, kBlock * sizeof(float), b.output[c].data()};
        OSStatus error = noErr;
        renderBlock(kBlock, list.list(), &error);
    });
    engine->stop();
    setCounters(state, ns, kResampler, false);
}

void rates(benchmark::internal::Benchmark* b) { b->Arg(50)->Arg(100)->Arg(200)->ArgName("rate%"); }

}  // namespace

BENCHMARK(TimePitch_Reference_KissFFT)->Apply(rates);
BENCHMARK(TimePitch_Unit)->Apply(rates);
BENCHMARK(Resampler_Reference_SoxrProcess)->Apply(rates);
BENCHMARK(Resampler_Reference_SoxrProcessVariableRate)->Apply(rates);
BENCHMARK(Varispeed_Unit)->Apply(rates);
BENCHMARK(Mixer_ConvertingInput)->Apply(rates);
