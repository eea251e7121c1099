// Cost of the delay, modulation, reverb and convolution modules per stereo frame, each beside the plain
// structure it should be compared with: a ring-buffer delay with linear interpolation for the delays and sweeps
// (the chorus and flanger engine among them), a Schroeder loop (four combs, two all-passes) for the reverbs and
// the platform's two reverb units, and for the convolution kissfft alone (one forward and one inverse real
// transform per partition) and a direct 64-tap convolution.

#include "BuiltInReverb.h"
#include "BuiltInReverb2.h"
#include "SXModulatedDelay.h"
#include "SoundpipeContext.h"
#include "StereoFrameBench.h"
#include "soundpipe.h"

#include <kissfft/kiss_fftr.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace StereoFrameBench;

// Two modules of a one-channel type, one per channel, owned for a benchmark.
template <typename Module>
struct PerChannel {
    // Creates both modules but does not initialise them: each benchmark calls the module's own
    // init before measuring.
    PerChannel(int (*create)(Module**), int (*destroy)(Module**)) : destroy(destroy) {
        for (auto& m : modules) create(&m);
    }
    // Frees the modules when the benchmark returns. Pass this struct by reference, as
    // runPerChannel does, because a copy would destroy the same two modules again.
    ~PerChannel() {
        for (auto& m : modules) destroy(&m);
    }
    std::array<Module*, 2> modules{};
    int (*destroy)(Module**);
};

// The modules work on one sample at a time, so the call overhead per sample is part of the
// measured cost, twice per stereo frame.
template <typename Module>
void runPerChannel(benchmark::State& state, SoundpipeContext& c, PerChannel<Module>& p,
                   int (*compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*)) {
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                // compute takes a pointer to non-const, so it gets a copy and the block's input
                // stays as it was for the next round.
                float x = b.input[ch][i];
                compute(c.sp, p.modules[std::size_t(ch)], &x, &b.output[ch][i]);
            }
        }
    });
}

// For modules that take both channels in one call; there is one call per frame, where
// runPerChannel makes two.
template <typename Module>
void runPair(benchmark::State& state, SoundpipeContext& c, Module* m,
             int (*compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*, SPFLOAT*, SPFLOAT*)) {
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            float l = b.input[0][i], r = b.input[1][i];
            compute(c.sp, m, &l, &r, &b.output[0][i], &b.output[1][i]);
        }
    });
}

// The delays' reference: a ring per channel read at a swept fractional delay with linear interpolation.
void Chain_DelayReference_RingLinear(benchmark::State& state) {
    // The length is a power of two so that `& 4095` can wrap the indices; another length would
    // need a different wrap. The rings and the phase live outside the lambda, so the sound runs on
    // from block to block.
    std::array<std::vector<float>, 2> ring{std::vector<float>(4096), std::vector<float>(4096)};
    std::size_t write = 0;
    double phase = 0;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            // Sweeps between 500 and 700 samples once a second, so both points read are always
            // older than the sample being written.
            const double delay = 600 + 100 * std::sin(phase);
            phase += 2 * M_PI / kRate;
            // Adding the ring's length keeps the position positive, so the conversion to whole
            // rounds down. With write 0 and delay 600 it is 3496, read between samples 3496 and
            // 3497.
            const double position = double(write) + 4096 - delay;
            const auto whole = std::size_t(position);
            const float f = float(position - double(whole));
            for (int ch = 0; ch < 2; ++ch) {
                auto& r = ring[std::size_t(ch)];
                r[write] = b.input[ch][i];
                const float a = r[whole & 4095], c = r[(whole + 1) & 4095];
                b.output[ch][i] = a + f * (c - a);
            }
            write = (write + 1) & 4095;
        }
    });
}
BENCHMARK(Chain_DelayReference_RingLinear);

void Chain_Soundpipe_Vdelay(benchmark::State& state) {
    SoundpipeContext c;
    PerChannel<sp_vdelay> p(sp_vdelay_create, sp_vdelay_destroy);
    for (auto* m : p.modules) {
        // The 10 is the longest delay in seconds, which sets the buffer's size; the delay used is
        // 0.0137 s, at 44100 Hz about 604 samples and so close to the middle of the reference's
        // sweep.
        sp_vdelay_init(c.sp, m, 10);
        m->del = 0.0137f;
        m->feedback = 0.3f;
    }
    runPerChannel(state, c, p, sp_vdelay_compute);
}
BENCHMARK(Chain_Soundpipe_Vdelay);

void Chain_Soundpipe_Phaser(benchmark::State& state) {
    SoundpipeContext c;
    sp_phaser* m = nullptr;
    sp_phaser_create(&m);
    sp_phaser_init(c.sp, m);
    *m->VibratoMode = 0;
    runPair(state, c, m, sp_phaser_compute);
    sp_phaser_destroy(&m);
}
BENCHMARK(Chain_Soundpipe_Phaser);

// The reverbs' reference: four parallel combs into two series all-passes per channel, whole-sample loops.
void Chain_ReverbReference_Schroeder(benchmark::State& state) {
    // The first four lengths are the combs', the last two the all-passes'; the loops below split
    // them at index 4.
    constexpr std::array<std::size_t, 6> lengths{1557, 1617, 1491, 1422, 225, 556};
    std::array<std::array<std::vector<float>, 6>, 2> lines;
    // Each line has its own position, since lines of different lengths wrap at different times.
    std::array<std::array<std::size_t, 6>, 2> positions{};
    for (auto& channel : lines)
        for (std::size_t k = 0; k < 6; ++k) channel[k].assign(lengths[k], 0.0f);
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (std::size_t ch = 0; ch < 2; ++ch) {
                auto& l = lines[ch];
                auto& pos = positions[ch];
                const float x = b.input[ch][i];
                float sum = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    // The oldest sample is read before its slot is overwritten, which makes the
                    // delay exactly the line's length.
                    const float d = l[k][pos[k]];
                    l[k][pos[k]] = x + 0.84f * d;
                    // A compare replaces the modulo, as these lengths are not powers of two: comb
                    // 0 goes from 1556 back to 0.
                    pos[k] = pos[k] + 1 == lengths[k] ? 0 : pos[k] + 1;
                    sum += d;
                }
                // In series: each all-pass takes the sum left by the stage before and replaces it
                // with its own output, whereas the combs all read x and add up.
                for (std::size_t k = 4; k < 6; ++k) {
                    const float d = l[k][pos[k]];
                    const float z = sum + 0.5f * d;
                    l[k][pos[k]] = z;
                    pos[k] = pos[k] + 1 == lengths[k] ? 0 : pos[k] + 1;
                    // With the +0.5 above, this -0.5 makes the stage an all-pass; unequal factors
                    // would colour the sound.
                    sum = d - 0.5f * z;
                }
                b.output[ch][i] = sum;
            }
        }
    });
}
BENCHMARK(Chain_ReverbReference_Schroeder);

void Chain_Soundpipe_Zitarev(benchmark::State& state) {
    SoundpipeContext c;
    sp_zitarev* m = nullptr;
    sp_zitarev_create(&m);
    sp_zitarev_init(c.sp, m);
    // Runs with the parameters that init sets, as none is changed here; the Revsc and Jcrev
    // benchmarks do the same.
    runPair(state, c, m, sp_zitarev_compute);
    sp_zitarev_destroy(&m);
}
BENCHMARK(Chain_Soundpipe_Zitarev);

void Chain_Soundpipe_Revsc(benchmark::State& state) {
    SoundpipeContext c;
    sp_revsc* m = nullptr;
    sp_revsc_create(&m);
    sp_revsc_init(c.sp, m);
    runPair(state, c, m, sp_revsc_compute);
    sp_revsc_destroy(&m);
}
BENCHMARK(Chain_Soundpipe_Revsc);

void Chain_Soundpipe_Jcrev(benchmark::State& state) {
    SoundpipeContext c;
    PerChannel<sp_jcrev> p(sp_jcrev_create, sp_jcrev_destroy);
    for (auto* m : p.modules) sp_jcrev_init(c.sp, m);
    runPerChannel(state, c, p, sp_jcrev_compute);
}
BENCHMARK(Chain_Soundpipe_Jcrev);

void Chain_Soundpipe_Allpass(benchmark::State& state) {
    SoundpipeContext c;
    PerChannel<sp_allpass> p(sp_allpass_create, sp_allpass_destroy);
    // The loop time is 0.1 s and is fixed at init, since it sets the size of the buffer.
    for (auto* m : p.modules) sp_allpass_init(c.sp, m, 0.1f);
    runPerChannel(state, c, p, sp_allpass_compute);
}
BENCHMARK(Chain_Soundpipe_Allpass);

// The chorus and flanger engine at the nodes' defaults (1 Hz, depth 0.25).
void runModulatedDelay(benchmark::State& state, SXModulatedDelayType type, float mix) {
    // Made and set up before measuring, so that only Render is timed.
    SXModulatedDelay delay(type);
    delay.init(2, kRate);
    delay.setModFrequencyHz(1);
    delay.setModDepth(0.25f);
    delay.setDryWetMix(mix);
    measure(state, [&](Block& b) {
        // Render takes an array of channel pointers, which is made anew for each block from that
        // block's buffers.
        const std::array<const float*, 2> in{b.input[0].data(), b.input[1].data()};
        const std::array<float*, 2> out{b.output[0].data(), b.output[1].data()};
        delay.Render(2, kBlock, in.data(), out.data());
    });
}
void Chain_Sonorix_Chorus(benchmark::State& state) { runModulatedDelay(state, SXModulatedDelayTypeChorus, 0.25f); }
BENCHMARK(Chain_Sonorix_Chorus);
void Chain_Sonorix_Flanger(benchmark::State& state) { runModulatedDelay(state, SXModulatedDelayTypeFlanger, 0.5f); }
BENCHMARK(Chain_Sonorix_Flanger);

// The platform's two reverb units at their defaults, stereo.
template <typename Unit>
void runPlatformReverb(benchmark::State& state) {
    Unit unit;
    // Prepared for the very block size that process is called with below.
    unit.prepare(kRate, kBlock, 2);
    measure(state, [&](Block& b) {
        const std::array<const float*, 2> in{b.input[0].data(), b.input[1].data()};
        const std::array<float*, 2> out{b.output[0].data(), b.output[1].data()};
        unit.process(in.data(), out.data(), kBlock);
    });
}
void Chain_Platform_Reverb(benchmark::State& state) { runPlatformReverb<BuiltInReverb>(state); }
BENCHMARK(Chain_Platform_Reverb);
void Chain_Platform_Reverb2(benchmark::State& state) { runPlatformReverb<BuiltInReverb2>(state); }
BENCHMARK(Chain_Platform_Reverb2);

void Chain_Soundpipe_Comb(benchmark::State& state) {
    SoundpipeContext c;
    PerChannel<sp_comb> p(sp_comb_create, sp_comb_destroy);
    // The same 0.1 s loop as the all-pass benchmark, so the two can be compared.
    for (auto* m : p.modules) sp_comb_init(c.sp, m, 0.1f);
    runPerChannel(state, c, p, sp_comb_compute);
}
BENCHMARK(Chain_Soundpipe_Comb);

// conv with a response of `seconds` at partition `partition` (both from the arguments).
void Chain_Soundpipe_Conv(benchmark::State& state) {
    SoundpipeContext c;
    const auto seconds = double(state.range(0));
    const auto partition = float(state.range(1));
    std::vector<float> response(std::size_t(seconds * kRate));
    // A decaying sine serves as the response, down to about 5 % after one second (exp(-3)), so the
    // table holds a real signal and not zeros.
    for (std::size_t i = 0; i < response.size(); ++i)
        response[i] = float(std::exp(-double(i) / kRate * 3) * std::sin(double(i) * 0.37));
    sp_ftbl* table = nullptr;
    // Binding makes the table use the vector's memory without copying it, so `response` has to
    // outlive the table.
    sp_ftbl_bind(c.sp, &table, response.data(), response.size());
    PerChannel<sp_conv> p(sp_conv_create, sp_conv_destroy);
    for (auto* m : p.modules) sp_conv_init(c.sp, m, table, partition);
    runPerChannel(state, c, p, sp_conv_compute);
    sp_ftbl_destroy(&table);
}
// Each pair is the seconds, then the partition; the partitions 256 and 2048 are also those of the
// kissfft reference, so the rows can be set side by side.
BENCHMARK(Chain_Soundpipe_Conv)->Args({1, 256})->Args({1, 2048})->Args({4, 256})->Args({4, 2048});

// kissfft alone: one forward and one inverse real transform of twice the partition per partition, per channel.
void Chain_ConvReference_Kissfft(benchmark::State& state) {
    const auto partition = std::size_t(state.range(0));
    // The second argument chooses the direction: 0 is forward, 1 inverse. A real transform needs
    // an even length, which twice the partition always is.
    kiss_fftr_cfg forward = kiss_fftr_alloc(int(2 * partition), 0, nullptr, nullptr);
    kiss_fftr_cfg inverse = kiss_fftr_alloc(int(2 * partition), 1, nullptr, nullptr);
    std::vector<float> time(2 * partition);
    // A real transform of 2n points has n + 1 bins: 257 for a partition of 256.
    std::vector<kiss_fft_cpx> spectrum(partition + 1);
    std::size_t filled = 0;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            b.output[0][i] = time[filled];
            b.output[1][i] = time[filled];
            time[filled] = b.input[0][i];
            // The transforms run only when a partition is full, so their cost falls on one frame
            // in every `partition` and is spread over all frames in the result.
            if (++filled == partition) {
                for (int ch = 0; ch < 2; ++ch) {
                    kiss_fftr(forward, time.data(), spectrum.data());
                    kiss_fftri(inverse, spectrum.data(), time.data());
                }
                filled = 0;
            }
        }
    });
    kiss_fftr_free(forward);
    kiss_fftr_free(inverse);
}
BENCHMARK(Chain_ConvReference_Kissfft)->Arg(256)->Arg(2048);

void Chain_ConvReference_Direct64(benchmark::State& state) {
    std::array<float, 64> taps{};
    for (std::size_t k = 0; k < taps.size(); ++k) taps[k] = float(std::exp(-double(k) / 16));
    // Each history is twice the taps' length, and every sample is stored at pos and at pos + 64.
    // The 64 newest samples then always lie in one unbroken run, and the inner loop needs no wrap.
    std::array<std::array<float, 128>, 2> history{};
    std::size_t pos = 0;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (std::size_t ch = 0; ch < 2; ++ch) {
                history[ch][pos] = history[ch][pos + 64] = b.input[ch][i];
                float sum = 0;
                // Runs from the newest sample at pos + 64 back to pos + 1, the oldest. With pos 0
                // it reads 64 down to 1; with pos 63, 127 down to 64.
                for (std::size_t k = 0; k < 64; ++k) sum += taps[k] * history[ch][pos + 64 - k];
                b.output[ch][i] = sum;
            }
            pos = (pos + 1) & 63;
        }
    });
}
BENCHMARK(Chain_ConvReference_Direct64);

}  // namespace
