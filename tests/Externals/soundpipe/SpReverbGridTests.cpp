/*
 * Runs delays and reverbs at extreme settings on thirty seconds of noise and fails a case at the
 * first frame that ReverbAnalysis::isClean refuses. Each builder returns an Extreme whose make
 * closure creates and sets up the modules, puts their ownership into the caller's keep vector and
 * returns a function that processes one stereo frame in place. That function holds plain pointers,
 * so keep must live as long as it is called. The test makes a new context and new modules for each
 * pairing of rate and extreme.
 */
#include "ReverbAnalysis.h"
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One delay or reverb set to an extreme, as a stereo process of one frame: made, run, destroyed by its closures.
struct Extreme {
    std::string name;
    // Nothing is built until this is called, so the list of cases needs no sound context. The
    // result is the frame function; the vector receives the owners of the modules it uses.
    std::function<std::function<void(float*, float*)>(sp_data*, std::vector<std::shared_ptr<void>>&)> make;
};

// Hides the module's type so that one vector can own modules of different kinds. The deleter
// restores the type, because the destroy functions take the address of a typed pointer; it gets
// the address of a local copy.
template <typename Module>
std::shared_ptr<void> own(Module* m, int (*destroy)(Module**)) {
    return std::shared_ptr<void>(m, [destroy](void* p) {
        auto* module = static_cast<Module*>(p);
        destroy(&module);
    });
}

// set runs after init, so its values replace the defaults and whatever it leaves alone keeps them.
// The closure holds its own copy of set and can be called again for another context.
Extreme zita(const std::string& name, std::function<void(sp_zitarev*)> set) {
    return {name, [set](sp_data* sp, auto& keep) {
                sp_zitarev* m = nullptr;
                sp_zitarev_create(&m);
                sp_zitarev_init(sp, m);
                set(m);
                keep.push_back(own(m, sp_zitarev_destroy));
                // The same two pointers serve as input and output, so every case also exercises
                // in-place processing.
                return [sp, m](float* l, float* r) { sp_zitarev_compute(sp, m, l, r, l, r); };
            }};
}

// feedback and lpfreq are plain members of this module, not pointers as in sp_zitarev, so two
// values are enough and no setter is needed.
Extreme costello(const std::string& name, float feedback, float lpfreq) {
    return {name, [=](sp_data* sp, auto& keep) {
                sp_revsc* m = nullptr;
                sp_revsc_create(&m);
                sp_revsc_init(sp, m);
                m->feedback = feedback;
                m->lpfreq = lpfreq;
                keep.push_back(own(m, sp_revsc_destroy));
                return [sp, m](float* l, float* r) { sp_revsc_compute(sp, m, l, r, l, r); };
            }};
}

// Works as zita does, for the phaser: set overrides the defaults once init has run.
Extreme phaser(const std::string& name, std::function<void(sp_phaser*)> set) {
    return {name, [set](sp_data* sp, auto& keep) {
                sp_phaser* m = nullptr;
                sp_phaser_create(&m);
                sp_phaser_init(sp, m);
                set(m);
                keep.push_back(own(m, sp_phaser_destroy));
                return [sp, m](float* l, float* r) { sp_phaser_compute(sp, m, l, r, l, r); };
            }};
}

// A mono module on each channel: made by `make`, which sets it to its extreme.
template <typename Module>
Extreme perChannel(const std::string& name, std::function<Module*(sp_data*)> make, int (*compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*),
                   int (*destroy)(Module**)) {
    return {name, [=](sp_data* sp, auto& keep) {
                // Two separate modules, because one shared by both channels would mix left and
                // right samples in a single delay line. make is therefore called twice and must
                // return a new, initialised module each time.
                Module* a = make(sp);
                Module* b = make(sp);
                keep.push_back(own(a, destroy));
                keep.push_back(own(b, destroy));
                return [=](float* l, float* r) {
                    compute(sp, a, l, l);
                    compute(sp, b, r, r);
                };
            }};
}

// Serves modules whose init takes the loop time, here sp_comb and sp_allpass. The loop time is
// handed over once at init, while revtime is a field and is set afterwards, so that init cannot
// overwrite it.
template <typename Module>
std::function<Module*(sp_data*)> schroeder(int (*create)(Module**), int (*init)(sp_data*, Module*, SPFLOAT),
                                           float looptime, float revtime) {
    return [=](sp_data* sp) {
        Module* m = nullptr;
        create(&m);
        init(sp, m, looptime);
        m->revtime = revtime;
        return m;
    };
}

// Most cases push several parameters to one end together, since combinations strain a feedback
// loop more than single values do. Fields that a case does not name keep the values from init.
std::vector<Extreme> extremes() {
    return {
        zita("zita T60s 0", [](sp_zitarev* m) { *m->rt60_low = 0, *m->rt60_mid = 0; }),
        zita("zita T60s 10, damping top", [](sp_zitarev* m) { *m->rt60_low = 10, *m->rt60_mid = 10, *m->hf_damping = 22050; }),
        zita("zita bounds low", [](sp_zitarev* m) {
            *m->in_delay = 0, *m->lf_x = 10, *m->hf_damping = 10, *m->eq1_freq = 10, *m->eq1_level = -100,
            *m->eq2_freq = 10, *m->eq2_level = -100, *m->mix = 0;
        }),
        zita("zita bounds high", [](sp_zitarev* m) {
            *m->in_delay = 200, *m->lf_x = 1000, *m->eq1_freq = 1000, *m->eq1_level = 10, *m->eq2_freq = 22050,
            *m->eq2_level = 10;
        }),
        costello("costello feedback 1, open", 1, 20000),
        costello("costello feedback 0, closed", 0, 12),
        phaser("phaser all high", [](sp_phaser* m) {
            *m->MaxNotch1Freq = 10000, *m->MinNotch1Freq = 5000, *m->Notch_width = 5000, *m->NotchFreq = 4,
            *m->feedback_gain = 1, *m->lfobpm = 360, *m->level = 10;
        }),
        phaser("phaser all low", [](sp_phaser* m) {
            *m->MaxNotch1Freq = 20, *m->MinNotch1Freq = 20, *m->Notch_width = 10, *m->NotchFreq = 1.1f,
            *m->feedback_gain = -1, *m->lfobpm = 24, *m->level = -60, *m->depth = 0;
        }),
        perChannel<sp_comb>("comb shortest loop, long decay", schroeder(sp_comb_create, sp_comb_init, 0.0f, 10), sp_comb_compute, sp_comb_destroy),
        perChannel<sp_comb>("comb revtime -1", schroeder(sp_comb_create, sp_comb_init, 0.05f, -1), sp_comb_compute, sp_comb_destroy),
        perChannel<sp_allpass>("allpass shortest loop, long decay", schroeder(sp_allpass_create, sp_allpass_init, 0.0f, 10), sp_allpass_compute, sp_allpass_destroy),
        perChannel<sp_allpass>("allpass revtime 0", schroeder(sp_allpass_create, sp_allpass_init, 1.0f, 0), sp_allpass_compute, sp_allpass_destroy),
        perChannel<sp_jcrev>("jcrev", [](sp_data* sp) {
            // This module is run with just what init gives it.
            sp_jcrev* m = nullptr;
            sp_jcrev_create(&m);
            sp_jcrev_init(sp, m);
            return m;
        }, sp_jcrev_compute, sp_jcrev_destroy),
        perChannel<sp_vdelay>("vdelay longest, feedback 1", [](sp_data* sp) {
            sp_vdelay* m = nullptr;
            sp_vdelay_create(&m);
            // The 10 given to init is the longest delay in seconds, and del then asks for all of
            // it. In thirty seconds the signal goes round this loop about three times, with
            // nothing lost at a feedback of 1.
            sp_vdelay_init(sp, m, 10);
            m->del = 10, m->feedback = 1;
            return m;
        }, sp_vdelay_compute, sp_vdelay_destroy),
        perChannel<sp_vdelay>("vdelay 0, feedback 1", [](sp_data* sp) {
            sp_vdelay* m = nullptr;
            sp_vdelay_create(&m);
            sp_vdelay_init(sp, m, 10);
            // The opposite end of the range: the loop is as short as the module allows, so a
            // feedback of 1 adds up fastest here.
            m->del = 0, m->feedback = 1;
            return m;
        }, sp_vdelay_compute, sp_vdelay_destroy),
    };
}

}  // namespace

// Thirty seconds of noise through every module at its extremes, at two rates: nothing may become infinite, NaN or
// subnormal.
TEST(SpDelayAndReverbGrid, ExtremesStayFiniteAndNormalOverThirtySecondsOfNoise) {
    for (const int rate : {44100, 96000}) {
        for (const Extreme& extreme : extremes()) {
            SoundpipeTestContext context{rate, 2};
            // Declared after the context and before process, so that destruction runs in the
            // reverse order: the frame function goes first, then the modules, then the context.
            std::vector<std::shared_ptr<void>> keep;
            auto process = extreme.make(context.sp, keep);
            // The fixed seed gives each case the same noise, so a failure can be repeated.
            std::mt19937 random(11);
            std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
            bool clean = true;
            // That is 2,880,000 frames at 96 kHz. The loop stops at the first frame refused, so
            // that a failing case does not run to its end.
            for (std::size_t i = 0; i < std::size_t(30) * rate && clean; ++i) {
                float frame[2] = {noise(random), noise(random)};
                process(&frame[0], &frame[1]);
                clean = ReverbAnalysis::isClean(frame);
            }
            EXPECT_TRUE(clean) << extreme.name << " at " << rate;
        }
    }
}
