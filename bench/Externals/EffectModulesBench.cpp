// Cost of the dynamics, distortion and pitch modules per stereo frame, one object per channel as the effect
// kernels use them, each beside the plain loop it does more than: a one-pole peak follower with gain for the
// compressors and the auto-wah, a std::tanh loop for the waveshapers, a quantise-and-hold loop for the bit
// crusher and a two-tap delay for the pitch shifter. See StereoFrameBench.h for the measure.

#include "Compressor.h"
#include "RageProcessor.h"
#include "SoundpipeContext.h"
#include "StereoFrameBench.h"
#include "soundpipe.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace StereoFrameBench;

// One module object per channel, run over the block with `prepare` writing its fields every frame.
template <typename Module, typename Prepare>
void runModule(benchmark::State& state, int (*create)(Module**), int (*init)(sp_data*, Module*),
               int (*compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*), int (*destroy)(Module**), Prepare prepare) {
    SoundpipeContext c;
    std::array<Module*, 2> modules{};
    // The reference matters: create writes each new pointer back into the array, where init, the
    // block loop and destroy pick it up.
    for (auto& m : modules) {
        create(&m);
        init(c.sp, m);
    }
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                // Runs before compute and inside the measured loop, so writing the fields counts
                // towards the cost of each channel and frame.
                prepare(modules[ch]);
                // Copied because compute takes a non-const pointer; the module never gets the
                // address of the input block.
                float x = b.input[ch][i];
                compute(c.sp, modules[ch], &x, &b.output[ch][i]);
            }
        }
    });
    for (auto& m : modules) destroy(&m);
}

// Needs a `benchmark::State` named `state` in the calling function. Braces do not shield commas
// from the preprocessor, so a lambda passed here cannot hold a comma outside parentheses.
#define RUN_MODULE(name, prepare) \
    runModule<sp_##name>(state, sp_##name##_create, sp_##name##_init, sp_##name##_compute, sp_##name##_destroy, prepare)

void Effects_Reference_PeakFollowerWithGain(benchmark::State& state) {
    // Each pole is exp(-1 / frames): after kRate * 0.01 frames of a steady louder input, the
    // envelope's remaining gap has shrunk to 1/e. Release takes ten times as long.
    const float attack = std::exp(-1.0f / float(kRate * 0.01)), release = std::exp(-1.0f / float(kRate * 0.1));
    std::array<float, 2> envelope{};
    measure(state, [&](Block& b) {
        for (int ch = 0; ch < 2; ++ch) {
            float e = envelope[ch];
            for (uint32_t i = 0; i < kBlock; ++i) {
                const float x = b.input[ch][i], r = std::fabs(x);
                const float pole = r > e ? attack : release;
                e = pole * e + (1 - pole) * r;
                // The envelope starts at zero and blends only magnitudes, so the divisor is at
                // least 1; an envelope of 1 halves the sample.
                b.output[ch][i] = x / (1 + e);
            }
            envelope[ch] = e;
        }
    });
}
BENCHMARK(Effects_Reference_PeakFollowerWithGain);

void Effects_Soundpipe_Compressor(benchmark::State& state) {
    RUN_MODULE(compressor, [](sp_compressor* m) {
        *m->ratio = 4;
        *m->thresh = -20;
        *m->atk = 0.01f;
        *m->rel = 0.1f;
    });
}
BENCHMARK(Effects_Soundpipe_Compressor);

// The tube compressor's per-sample work: the rage stage, new coefficients every frame and the compressor.
void Effects_TubeCompressor(benchmark::State& state) {
    std::array<Compressor, 2> compressors{Compressor(-20, 4, 20, 100, 44100), Compressor(-20, 4, 20, 100, 44100)};
    std::array<RageProcessor, 2> rage{RageProcessor(44100), RageProcessor(44100)};
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            // Set once per frame for both channels, with the same four values the constructors
            // received, so the settings stay put while the calls are still paid for.
            for (auto& c : compressors) c.setParameters(-20, 4, 20, 100);
            for (int ch = 0; ch < 2; ++ch)
                b.output[ch][i] = compressors[ch].Process(rage[ch].doRage(b.input[ch][i], 2, 2), false, 1);
        }
    });
}
BENCHMARK(Effects_TubeCompressor);

void Effects_Soundpipe_Autowah(benchmark::State& state) {
    RUN_MODULE(autowah, [](sp_autowah* m) {
        *m->wah = 1;
        *m->mix = 100;
        *m->level = 0.5f;
    });
}
BENCHMARK(Effects_Soundpipe_Autowah);

void Effects_Reference_Tanh(benchmark::State& state) {
    measure(state, [&](Block& b) {
        for (int ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < kBlock; ++i) b.output[ch][i] = 0.3f * std::tanh(13.1f * b.input[ch][i]);
    });
}
BENCHMARK(Effects_Reference_Tanh);

void Effects_Soundpipe_Dist(benchmark::State& state) {
    RUN_MODULE(dist, [](sp_dist* m) {
        m->pregain = 2;
        m->postgain = 0.5f;
        m->shape1 = 1;
        m->shape2 = -0.5f;
    });
}
BENCHMARK(Effects_Soundpipe_Dist);

void Effects_Soundpipe_Clip(benchmark::State& state) {
    RUN_MODULE(clip, [](sp_clip* m) { m->lim = 0.7f; });
}
BENCHMARK(Effects_Soundpipe_Clip);

void Effects_Reference_QuantiseAndHold(benchmark::State& state) {
    std::array<float, 2> held{};
    std::array<double, 2> phase{};
    measure(state, [&](Block& b) {
        for (int ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < kBlock; ++i) {
                // Relies on kRate being floating-point: an integer division would truncate to zero
                // for rates above 10000, and the held value would never change.
                phase[ch] += 10000 / kRate;
                if (phase[ch] >= 1) {
                    // Subtracting one keeps the remainder, so the average rate holds. With a step
                    // of 0.3, the phase reaches 1.2 on the fourth frame, continues from 0.2 and
                    // wraps again three frames later.
                    phase[ch] -= 1;
                    // Floor rounds towards minus infinity: 0.3 becomes 76/256, but -0.3 becomes
                    // -77/256.
                    held[ch] = std::floor(256 * b.input[ch][i]) / 256;
                }
                b.output[ch][i] = held[ch];
            }
    });
}
BENCHMARK(Effects_Reference_QuantiseAndHold);

void Effects_Soundpipe_Bitcrush(benchmark::State& state) {
    RUN_MODULE(bitcrush, [](sp_bitcrush* m) {
        m->bitdepth = 8;
        m->srate = 10000;
    });
}
BENCHMARK(Effects_Soundpipe_Bitcrush);

void Effects_Reference_TwoTapDelay(benchmark::State& state) {
    // The length must stay a power of two, one more than the 65535 mask used on every index.
    std::array<std::vector<float>, 2> ring{std::vector<float>(65536), std::vector<float>(65536)};
    uint32_t write = 0;
    double d = 0;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            write = (write + 1) & 65535;
            // Sweeps 1023, 1022, ... 1 and starts over. The delay shrinks by one while the write
            // index grows by one, so within a sweep the taps read at double speed.
            d = d > 1 ? d - 1 : 1023;
            const auto tap = uint32_t(d);
            const float c = float(d / 1024);
            for (int ch = 0; ch < 2; ++ch) {
                ring[ch][write] = b.input[ch][i];
                // The weights sum to one and hide the jump: at d = 1 the far tap, 1025 back, has
                // 1023/1024 of the weight, and on the next frame the near tap, 1023 back, takes
                // that share. Unsigned wrap and the mask keep indices valid: write 5 with tap 10
                // reads slot 65531.
                b.output[ch][i] = c * ring[ch][(write - tap) & 65535] + (1 - c) * ring[ch][(write - tap - 1024) & 65535];
            }
        }
    });
}
BENCHMARK(Effects_Reference_TwoTapDelay);

void Effects_Soundpipe_Pshift(benchmark::State& state) {
    RUN_MODULE(pshift, [](sp_pshift* m) {
        *m->shift = 7;
        *m->window = 1024;
        *m->xfade = 512;
    });
}
BENCHMARK(Effects_Soundpipe_Pshift);

}  // namespace
