// The words around the delay, reverb, dynamics and pitch modules: each word, fed from registers 14 and 15,
// gives frame for frame what its module gives when run directly with the same fields.
#include "SporthTestInterpreter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

namespace {

// A module made and initialised on the context, destroyed with the pointer.
template <typename Module, typename Init>
std::shared_ptr<Module> made(sp_data* sp, int (*create)(Module**), Init init, int (*destroy)(Module**)) {
    // The create function allocates through the address of this pointer, and init then sets the
    // module up for the sample rate in sp.
    Module* module = nullptr;
    create(&module);
    init(sp, module);
    // The deleter receives the pointer by value, while the destroy functions want the address of
    // one, so it passes the address of its own parameter.
    return std::shared_ptr<Module>(module, [destroy](Module* m) { destroy(&m); });
}
// Pastes the name into the three function names, so jcrev gives sp_jcrev_create, sp_jcrev_init and
// sp_jcrev_destroy. It fits only modules whose init takes nothing beyond the context and the
// module, and it needs a variable called sp in scope.
#define SX_MADE(name) made(sp, sp_##name##_create, sp_##name##_init, sp_##name##_destroy)

// A one-in, one-out module's output for x.
template <typename Module>
float mono(sp_data* sp, Module* m, int (*compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*), float x) {
    float y = 0;
    compute(sp, m, &x, &y);
    return y;
}

// The callable works on a module that keeps its state between calls, so it has to be called
// exactly once a frame, in step with the program.
struct ModuleWordCase {
    std::string program;  // inputs from registers 14 (left) and 15 (right)
    // The module run directly on (left, right): its outputs, the first output first.
    std::function<std::vector<float>(sp_data*, float, float)> direct;
};

}  // namespace

TEST(SporthModuleWords, DelayReverbDynamicsAndPitchWordsRunAsTheirModulesRunDirectly) {
    // Declared before the modules, so the context is destroyed after them. Its default sample rate
    // matches that of the interpreters in the loop.
    SporthTestInterpreter context;
    sp_data* const sp = context.sp;

    // The longest delay is an argument of init and not a field, so a lambda binds it to fit the
    // two-argument form that made calls. It must equal the last number in the word's program,
    // 0.05.
    auto vdelay = made(sp, sp_vdelay_create, [](sp_data* s, sp_vdelay* m) { return sp_vdelay_init(s, m, 0.05f); },
                       sp_vdelay_destroy);
    // The loop time is likewise fixed at init: 0.01 here and 0.02 for the comb, matching the last
    // numbers of their programs.
    auto allpass = made(sp, sp_allpass_create, [](sp_data* s, sp_allpass* m) { return sp_allpass_init(s, m, 0.01f); },
                        sp_allpass_destroy);
    auto comb = made(sp, sp_comb_create, [](sp_data* s, sp_comb* m) { return sp_comb_init(s, m, 0.02f); },
                     sp_comb_destroy);
    auto jcrev = SX_MADE(jcrev);
    auto revsc = SX_MADE(revsc);
    // The word sets the reverb up at full level, wet only and 10 ms of pre-delay.
    auto zitarev = made(sp, sp_zitarev_create, [](sp_data* s, sp_zitarev* m) {
        // Init runs first, so that the values written through the fields afterwards are the ones
        // that hold.
        const int status = sp_zitarev_init(s, m);
        *m->level = 0, *m->mix = 1, *m->in_delay = 10;
        return status;
    }, sp_zitarev_destroy);
    auto phaser = SX_MADE(phaser);
    auto compressor = SX_MADE(compressor);
    auto adsr = SX_MADE(adsr);
    auto autowah = SX_MADE(autowah);
    auto dist = SX_MADE(dist);
    auto clip = SX_MADE(clip);
    auto bitcrush = SX_MADE(bitcrush);
    auto pshift = SX_MADE(pshift);
#undef SX_MADE

    using Outputs = std::vector<float>;
    // Each program lists its settings in the order the word takes them, and the lambda gives the
    // same values to the module's fields on every call. Words with one input ignore the second
    // sample.
    const std::vector<ModuleWordCase> cases = {
        {"(14 p) 0.4 0.013 0.05 vdelay", [&](sp_data* s, float x, float) {
             vdelay->feedback = 0.4f, vdelay->del = 0.013f;
             return Outputs{mono(s, vdelay.get(), sp_vdelay_compute, x)};
         }},
        {"(14 p) 0.5 0.01 allpass", [&](sp_data* s, float x, float) {
             allpass->revtime = 0.5f;
             return Outputs{mono(s, allpass.get(), sp_allpass_compute, x)};
         }},
        {"(14 p) 1.5 0.02 comb", [&](sp_data* s, float x, float) {
             comb->revtime = 1.5f;
             return Outputs{mono(s, comb.get(), sp_comb_compute, x)};
         }},
        {"(14 p) jcrev", [&](sp_data* s, float x, float) { return Outputs{mono(s, jcrev.get(), sp_jcrev_compute, x)}; }},
        {"(14 p) (15 p) 0.9 8000 revsc", [&](sp_data* s, float l, float r) {
             revsc->feedback = 0.9f, revsc->lpfreq = 8000;
             // The vector gets its size before the call, because the module writes both outputs
             // through pointers into it.
             Outputs out(2);
             sp_revsc_compute(s, revsc.get(), &l, &r, &out[0], &out[1]);
             return out;
         }},
        {"(14 p) (15 p) 2.5 1.5 5000 zrev", [&](sp_data* s, float l, float r) {
             *zitarev->rt60_low = 2.5f, *zitarev->rt60_mid = 1.5f, *zitarev->hf_damping = 5000;
             Outputs out(2);
             sp_zitarev_compute(s, zitarev.get(), &l, &r, &out[0], &out[1]);
             return out;
         }},
        {"(14 p) (15 p) 900 150 800 1.7 0 0.8 0.3 1 -3 60 phaser", [&](sp_data* s, float l, float r) {
             *phaser->MaxNotch1Freq = 900, *phaser->MinNotch1Freq = 150, *phaser->Notch_width = 800;
             *phaser->NotchFreq = 1.7f, *phaser->VibratoMode = 0, *phaser->depth = 0.8f;
             *phaser->feedback_gain = 0.3f, *phaser->invert = 1, *phaser->level = -3, *phaser->lfobpm = 60;
             Outputs out(2);
             sp_phaser_compute(s, phaser.get(), &l, &r, &out[0], &out[1]);
             return out;
         }},
        {"(14 p) 4 -12 0.01 0.2 compressor", [&](sp_data* s, float x, float) {
             *compressor->ratio = 4, *compressor->thresh = -12, *compressor->atk = 0.01f, *compressor->rel = 0.2f;
             return Outputs{mono(s, compressor.get(), sp_compressor_compute, x)};
         }},
        // The gate is the noise itself: every rise starts an attack, every fall a release.
        {"(14 p) 0.001 0.002 0.6 0.003 adsr", [&](sp_data* s, float x, float) {
             adsr->atk = 0.001f, adsr->dec = 0.002f, adsr->sus = 0.6f, adsr->rel = 0.003f;
             return Outputs{mono(s, adsr.get(), sp_adsr_compute, x)};
         }},
        {"(14 p) 0.5 0.7 80 autowah", [&](sp_data* s, float x, float) {
             *autowah->level = 0.5f, *autowah->wah = 0.7f, *autowah->mix = 80;
             return Outputs{mono(s, autowah.get(), sp_autowah_compute, x)};
         }},
        {"(14 p) 3 0.4 0.2 -0.1 dist", [&](sp_data* s, float x, float) {
             dist->pregain = 3, dist->postgain = 0.4f, dist->shape1 = 0.2f, dist->shape2 = -0.1f;
             return Outputs{mono(s, dist.get(), sp_dist_compute, x)};
         }},
        {"(14 p) 0.6 clip", [&](sp_data* s, float x, float) {
             clip->lim = 0.6f;
             return Outputs{mono(s, clip.get(), sp_clip_compute, x)};
         }},
        {"(14 p) 4 3000 bitcrush", [&](sp_data* s, float x, float) {
             bitcrush->bitdepth = 4, bitcrush->srate = 3000;
             return Outputs{mono(s, bitcrush.get(), sp_bitcrush_compute, x)};
         }},
        {"(14 p) 5 300 40 pshift", [&](sp_data* s, float x, float) {
             *pshift->shift = 5, *pshift->window = 300, *pshift->xfade = 40;
             return Outputs{mono(s, pshift.get(), sp_pshift_compute, x)};
         }},
    };

    // Each word starts in a new interpreter, freshly initialised like the module it is compared
    // with, which no earlier case has run.
    for (const ModuleWordCase& c : cases) {
        SporthTestInterpreter sporth;
        ASSERT_TRUE(sporth.compile(c.program)) << c.program << ": " << sporth.error();
        std::mt19937 noise(11);
        std::uniform_real_distribution<float> sample(-1, 1);
        // At 44.1 kHz, 3000 frames last about 68 ms. That is longer than the 13 ms delay (573
        // frames) and the 20 ms comb loop (882 frames), so delayed sound is compared too and not
        // just the silence before it.
        for (int i = 0; i < 3000; ++i) {
            // Both samples are drawn every frame, even for words with one input, so each word gets
            // the same sequence of left samples.
            const float left = sample(noise), right = sample(noise);
            sporth.pd.p[14] = left;
            sporth.pd.p[15] = right;
            // The module runs first because the number of its outputs decides how many values are
            // popped from the word's stack.
            const Outputs expected = c.direct(sp, left, right);
            const Outputs popped = sporth.frame(int(expected.size()));  // top first: the last output first
            for (std::size_t k = 0; k < expected.size(); ++k)
                ASSERT_EQ(popped[expected.size() - 1 - k], expected[k]) << c.program << " output " << k << " frame " << i;
        }
        // The error latches, so one check after the loop covers all frames: a pop from an empty
        // stack at any point would still show here.
        EXPECT_EQ(sporth.pd.stack->error, 0u) << c.program;
    }
}

// Program text is outside input: a longest delay beyond ten seconds (or not a number) would size a ring of any
// size the text asks for, so it fails the compile instead.
TEST(SporthModuleWords, ALongestDelayOutsideZeroToTenSecondsFailsTheCompileNamingTheWord) {
    // The longest delay is the last value before the word. The cases lie below the range, just
    // above it and far above it, and the last one divides 0 by 0 to get a value that is not a
    // number.
    for (const char* program : {"0 0 0.1 -1 vdelay", "0 0 0.1 10.5 vdelay", "0 0 0.1 100000 vdelay", "0 0 0.1 0 0 / vdelay"}) {
        SporthTestInterpreter sporth;
        EXPECT_FALSE(sporth.compile(program)) << program;
        EXPECT_NE(sporth.error().find("'vdelay'"), std::string::npos) << program << " gave: " << sporth.error();
    }
    // The upper bound itself is allowed: ten seconds, or 441000 samples at this rate, still
    // compiles.
    SporthTestInterpreter sporth;
    EXPECT_TRUE(sporth.compile("0 0 0.1 10 vdelay")) << sporth.error();
}
