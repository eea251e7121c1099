// The built-in words. Each runs in all four passes: create checks and pops its arguments, makes its state and
// pushes placeholders; init pops, initialises and pushes; compute pops its numbers (strings are not pushed
// there) and pushes its outputs; destroy frees its state. Only the compute pass runs on the render thread, so
// only the create, init and destroy branches allocate.
#include "SporthWords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

namespace {

int fail(SporthCall& c, const char* reason) {
    c.program.setError(reason);
    return SPORTH_NOTOK;
}

bool creating(const SporthCall& c) { return c.pd->mode == PLUMBER_CREATE; }
bool initialising(const SporthCall& c) { return c.pd->mode == PLUMBER_INIT; }
bool computing(const SporthCall& c) { return c.pd->mode == PLUMBER_COMPUTE; }
bool destroying(const SporthCall& c) { return c.pd->mode == PLUMBER_DESTROY; }

// ---------------------------------------------------------------- arithmetic and stack words

template <SPFLOAT (*Op)(SPFLOAT)>
int unary(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "f") != SPORTH_OK) return SPORTH_NOTOK;
    return sporth_stack_push_float(c.stack, Op(sporth_stack_pop_float(c.stack)));
}

template <SPFLOAT (*Op)(SPFLOAT, SPFLOAT)>
int binary(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "ff") != SPORTH_OK) return SPORTH_NOTOK;
    const SPFLOAT b = sporth_stack_pop_float(c.stack);
    const SPFLOAT a = sporth_stack_pop_float(c.stack);
    return sporth_stack_push_float(c.stack, Op(a, b));
}

SPFLOAT absolute(SPFLOAT x) { return std::fabs(x); }
SPFLOAT floored(SPFLOAT x) { return std::floor(x); }
SPFLOAT fraction(SPFLOAT x) { return x - std::floor(x); }
SPFLOAT naturalLog(SPFLOAT x) { return std::log(x); }
SPFLOAT commonLog(SPFLOAT x) { return std::log10(x); }
SPFLOAT rounded(SPFLOAT x) { return std::round(x); }  // half away from zero
SPFLOAT noteToHertz(SPFLOAT note) { return SPFLOAT(440.0 * std::exp2((double(note) - 69.0) / 12.0)); }
SPFLOAT plus(SPFLOAT a, SPFLOAT b) { return a + b; }
SPFLOAT minus(SPFLOAT a, SPFLOAT b) { return a - b; }
SPFLOAT times(SPFLOAT a, SPFLOAT b) { return a * b; }
SPFLOAT over(SPFLOAT a, SPFLOAT b) { return a / b; }

int drop(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "f") != SPORTH_OK) return SPORTH_NOTOK;
    sporth_stack_pop_float(c.stack);
    return c.stack->error > 0 ? SPORTH_NOTOK : SPORTH_OK;
}

int dup(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "f") != SPORTH_OK) return SPORTH_NOTOK;
    const SPFLOAT a = sporth_stack_pop_float(c.stack);
    sporth_stack_push_float(c.stack, a);
    return sporth_stack_push_float(c.stack, a);
}

int swap(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "ff") != SPORTH_OK) return SPORTH_NOTOK;
    const SPFLOAT b = sporth_stack_pop_float(c.stack);
    const SPFLOAT a = sporth_stack_pop_float(c.stack);
    sporth_stack_push_float(c.stack, b);
    return sporth_stack_push_float(c.stack, a);
}

// ---------------------------------------------------------------- registers

// The register an index names, or -1. A literal index out of range fails the compile.
int registerIndex(SPFLOAT index) {
    if (!(index >= 0.0f && index < float(SPORTH_REGISTER_COUNT))) return -1;
    return int(index);
}

// Reading past the last register is allowed and reads 0; a negative index (or one that is not a number) names
// no register at all and fails the compile.
int p(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "f") != SPORTH_OK) return SPORTH_NOTOK;
    const SPFLOAT requested = sporth_stack_pop_float(c.stack);
    const int index = registerIndex(requested);
    if (index < 0 && creating(c) && !(requested >= float(SPORTH_REGISTER_COUNT)))
        return fail(c, "register index below 0");
    return sporth_stack_push_float(c.stack, index >= 0 ? c.pd->p[index] : 0.0f);
}

int pset(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "ff") != SPORTH_OK) return SPORTH_NOTOK;
    const int index = registerIndex(sporth_stack_pop_float(c.stack));
    const SPFLOAT value = sporth_stack_pop_float(c.stack);
    if (index < 0) return creating(c) ? fail(c, "register index outside 0 ... 15") : SPORTH_OK;
    c.pd->p[index] = value;
    return SPORTH_OK;
}

// ---------------------------------------------------------------- tables

// An entry of the table for any index: floored and wrapped into the table, non-finite indices at entry 0.
SPFLOAT* entry(sp_ftbl* table, SPFLOAT index) {
    if (!table || table->size == 0) return nullptr;
    double position = std::isfinite(index) ? std::floor(double(index)) : 0.0;
    position = std::fmod(position, double(table->size));
    if (position < 0) position += double(table->size);
    return &table->tbl[std::min(std::size_t(position), table->size - 1)];
}

int genVals(SporthCall& c) {
    if (destroying(c) || computing(c)) return SPORTH_OK;
    if (sporth_check_args(c.stack, "ss") != SPORTH_OK) return SPORTH_NOTOK;
    const char* values = sporth_stack_pop_string(c.stack);
    const char* name = sporth_stack_pop_string(c.stack);
    if (creating(c) && !c.program.makeTable(name, values)) return fail(c, "the table could not be made");
    return SPORTH_OK;
}

// Pops the table name in the passes that push strings; the table itself is found once, at create.
int takeTable(SporthCall& c) {
    if (computing(c)) return SPORTH_OK;
    const char* name = sporth_stack_pop_string(c.stack);
    if (creating(c)) {
        c.instruction.state = name ? c.program.table(name) : nullptr;
        if (!c.instruction.state) return fail(c, "no table of that name");
    }
    return SPORTH_OK;
}

int tget(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "fs") != SPORTH_OK) return SPORTH_NOTOK;
    if (takeTable(c) != SPORTH_OK) return SPORTH_NOTOK;
    const SPFLOAT* value = entry(static_cast<sp_ftbl*>(c.instruction.state), sporth_stack_pop_float(c.stack));
    return sporth_stack_push_float(c.stack, value ? *value : 0.0f);
}

int tset(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "ffs") != SPORTH_OK) return SPORTH_NOTOK;
    if (takeTable(c) != SPORTH_OK) return SPORTH_NOTOK;
    const SPFLOAT index = sporth_stack_pop_float(c.stack);
    const SPFLOAT value = sporth_stack_pop_float(c.stack);
    if (creating(c)) return SPORTH_OK;  // placeholders are not stored
    if (SPFLOAT* slot = entry(static_cast<sp_ftbl*>(c.instruction.state), index)) *slot = value;
    return SPORTH_OK;
}

// ---------------------------------------------------------------- custom words

int fe(SporthCall& c) {
    SporthInstruction& in = c.instruction;
    if (creating(c)) {
        if (sporth_check_args(c.stack, "s") != SPORTH_OK) return SPORTH_NOTOK;
        const char* name = sporth_stack_pop_string(c.stack);
        const SporthFunction* function = name ? c.program.function(name) : nullptr;
        if (!function) return fail(c, "no custom word of that name");
        in.function = function->function;
        in.userData = function->userData;
    } else if (initialising(c)) {
        if (!sporth_stack_pop_string(c.stack)) return SPORTH_NOTOK;
        // From its init on, the function owns what it keeps in the slot and must see the destroy pass.
        in.state = &in.userData;
    } else if (destroying(c) && !in.state) {
        return SPORTH_OK;  // never initialised: the slot still holds the registered user data, not the word's own
    }
    if (!in.function) return SPORTH_OK;
    return in.function(c.pd, c.stack, &in.userData);
}

// ---------------------------------------------------------------- modules

// A word around a Soundpipe module of numbers only: Args inputs (pushed first to last) set the module's input
// and fields, Outs outputs are pushed first to last. Create and init push zeros as placeholders. Init sees the
// init pass's arguments, for the modules sized once (a loop time, a longest delay).
template <typename Module, int Args, int Outs, int (*Create)(Module**),
          int (*Init)(sp_data*, Module*, const SPFLOAT*), int (*Destroy)(Module**),
          void (*Run)(sp_data*, Module*, const SPFLOAT*, SPFLOAT*)>
int moduleWord(SporthCall& c) {
    auto*& module = reinterpret_cast<Module*&>(c.instruction.state);
    if (destroying(c)) {
        if (module) Destroy(&module);
        return SPORTH_OK;
    }
    if (creating(c)) {
        static const std::string format(Args, 'f');
        if (sporth_check_args(c.stack, format.c_str()) != SPORTH_OK) return SPORTH_NOTOK;
    }
    std::array<SPFLOAT, Args> args{};
    for (int i = Args - 1; i >= 0; --i) args[i] = sporth_stack_pop_float(c.stack);
    std::array<SPFLOAT, Outs> outs{};
    if (creating(c)) {
        if (Create(&module) != SP_OK) return fail(c, "out of memory");
    } else if (initialising(c)) {
        if (!module || Init(c.pd->sp, module, args.data()) != SP_OK) return fail(c, "the module could not be initialised");
    } else if (module) {
        Run(c.pd->sp, module, args.data(), outs.data());
    }
    int status = SPORTH_OK;
    for (SPFLOAT out : outs) status = sporth_stack_push_float(c.stack, out);
    return status;
}

template <typename Module, int (*Init)(sp_data*, Module*)>
int initAlone(sp_data* sp, Module* m, const SPFLOAT*) {
    return Init(sp, m);
}

// One input in, one output out, the remaining arguments written to fields by Set.
template <typename Module, int (*Compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*), void (*Set)(Module*, const SPFLOAT*)>
void filterRun(sp_data* sp, Module* m, const SPFLOAT* args, SPFLOAT* outs) {
    Set(m, args + 1);
    SPFLOAT in = args[0];
    Compute(sp, m, &in, &outs[0]);
}

// Two inputs in, two outputs out, the remaining arguments written to fields by Set.
template <typename Module, int (*Compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*, SPFLOAT*, SPFLOAT*),
          void (*Set)(Module*, const SPFLOAT*)>
void stereoRun(sp_data* sp, Module* m, const SPFLOAT* args, SPFLOAT* outs) {
    Set(m, args + 2);
    SPFLOAT left = args[0], right = args[1];
    Compute(sp, m, &left, &right, &outs[0], &outs[1]);
}

#define SX_FIELDS(type, ...) +[](type* m, const SPFLOAT* a) { (void)m; (void)a; __VA_ARGS__; }

// A module sized at init by the argument at Index (a loop time, a longest delay).
template <typename Module, int (*Init)(sp_data*, Module*, SPFLOAT), int Index>
int initSizedBy(sp_data* sp, Module* m, const SPFLOAT* args) {
    return Init(sp, m, args[Index]);
}

// Program text is outside input: the longest delay it may ask for is bounded, so no program sizes a ring of
// gigabytes. Ten seconds is as long as any delay node allows.
constexpr SPFLOAT kLongestProgramDelay = 10.0f;

int vdelayInit(sp_data* sp, sp_vdelay* m, const SPFLOAT* args) {
    const SPFLOAT maxdel = args[3];
    if (!(maxdel >= 0.0f && maxdel <= kLongestProgramDelay)) return SP_NOT_OK;
    return sp_vdelay_init(sp, m, maxdel);
}

#define SX_FILTER_WORD_INIT(name, type, args, init, ...)                                                         \
    moduleWord<type, args, 1, sp_##name##_create, init, sp_##name##_destroy,                                     \
               filterRun<type, sp_##name##_compute, SX_FIELDS(type, __VA_ARGS__)>>
#define SX_FILTER_WORD(name, type, args, ...)                                                                    \
    SX_FILTER_WORD_INIT(name, type, args, (initAlone<type, sp_##name##_init>), __VA_ARGS__)
#define SX_STEREO_WORD_INIT(name, type, args, init, ...)                                                         \
    moduleWord<type, args, 2, sp_##name##_create, init, sp_##name##_destroy,                                     \
               stereoRun<type, sp_##name##_compute, SX_FIELDS(type, __VA_ARGS__)>>
#define SX_STEREO_WORD(name, type, args, ...)                                                                    \
    SX_STEREO_WORD_INIT(name, type, args, (initAlone<type, sp_##name##_init>), __VA_ARGS__)

// The reverb as the language's word sets it up: full level, wet only, a short pre-delay, where the module's
// own defaults sit 20 dB lower and 50 ms later.
int zitarevInit(sp_data* sp, sp_zitarev* m, const SPFLOAT*) {
    if (sp_zitarev_init(sp, m) != SP_OK) return SP_NOT_OK;
    *m->level = 0.0f;
    *m->mix = 1.0f;
    *m->in_delay = 10.0f;
    return SP_OK;
}

void dmetroRun(sp_data* sp, sp_dmetro* m, const SPFLOAT* args, SPFLOAT* outs) {
    m->time = args[0];
    sp_dmetro_compute(sp, m, nullptr, &outs[0]);
}

// sine: an oscillator on a sine table of its own.
struct Sine {
    sp_ftbl* table = nullptr;
    sp_osc* osc = nullptr;
};

int sineCreate(Sine** sine) {
    *sine = new Sine;
    if (sp_ftbl_create(nullptr, &(*sine)->table, 8192) != SP_OK || sp_osc_create(&(*sine)->osc) != SP_OK) {
        sp_ftbl_destroy(&(*sine)->table);
        delete *sine;
        *sine = nullptr;
        return SP_NOT_OK;
    }
    sp_gen_sine(nullptr, (*sine)->table);
    return SP_OK;
}

int sineInit(sp_data* sp, Sine* sine, const SPFLOAT*) { return sp_osc_init(sp, sine->osc, sine->table, 0); }

int sineDestroy(Sine** sine) {
    sp_osc_destroy(&(*sine)->osc);
    sp_ftbl_destroy(&(*sine)->table);
    delete *sine;
    *sine = nullptr;
    return SP_OK;
}

void sineRun(sp_data* sp, Sine* sine, const SPFLOAT* args, SPFLOAT* outs) {
    sine->osc->freq = args[0];
    sine->osc->amp = args[1];
    sp_osc_compute(sp, sine->osc, nullptr, &outs[0]);
}

const SporthWord kWords[] = {
    {"+", binary<plus>},
    {"add", binary<plus>},
    {"-", binary<minus>},
    {"sub", binary<minus>},
    {"*", binary<times>},
    {"mul", binary<times>},
    {"/", binary<over>},
    {"div", binary<over>},
    {"abs", unary<absolute>},
    {"floor", unary<floored>},
    {"frac", unary<fraction>},
    {"log", unary<naturalLog>},
    {"log10", unary<commonLog>},
    {"round", unary<rounded>},
    {"mtof", unary<noteToHertz>},
    {"drop", drop},
    {"dup", dup},
    {"swap", swap},
    {"p", p},
    {"pset", pset},
    {"gen_vals", genVals},
    {"tget", tget},
    {"tset", tset},
    {"fe", fe},
    {"dmetro", moduleWord<sp_dmetro, 1, 1, sp_dmetro_create, initAlone<sp_dmetro, sp_dmetro_init>, sp_dmetro_destroy,
                          dmetroRun>},
    {"sine", moduleWord<Sine, 2, 1, sineCreate, sineInit, sineDestroy, sineRun>},
    // Module words: the inputs first, then the module's fields in the language's order.
    {"rms", SX_FILTER_WORD(rms, sp_rms, 1, )},
    {"dcblk", SX_FILTER_WORD(dcblock, sp_dcblock, 1, )},
    {"panst", SX_STEREO_WORD(panst, sp_panst, 3, m->pan = a[0])},
    {"moogladder", SX_FILTER_WORD(moogladder, sp_moogladder, 3, m->freq = a[0]; m->res = a[1])},
    {"wpkorg35", SX_FILTER_WORD(wpkorg35, sp_wpkorg35, 4, m->cutoff = a[0]; m->res = a[1]; m->saturation = a[2])},
    {"tbvcf", SX_FILTER_WORD(tbvcf, sp_tbvcf, 5, m->fco = a[0]; m->res = a[1]; m->dist = a[2]; m->asym = a[3])},
    {"lpf18", SX_FILTER_WORD(lpf18, sp_lpf18, 4, m->cutoff = a[0]; m->res = a[1]; m->dist = a[2])},
    {"reson", SX_FILTER_WORD(reson, sp_reson, 3, m->freq = a[0]; m->bw = a[1])},
    {"tone", SX_FILTER_WORD(tone, sp_tone, 2, m->hp = a[0])},
    {"atone", SX_FILTER_WORD(atone, sp_atone, 2, m->hp = a[0])},
    {"pareq", SX_FILTER_WORD(pareq, sp_pareq, 5, m->fc = a[0]; m->v = a[1]; m->q = a[2]; m->mode = a[3])},
    {"eqfil", SX_FILTER_WORD(eqfil, sp_eqfil, 4, m->freq = a[0]; m->bw = a[1]; m->gain = a[2])},
    {"butlp", SX_FILTER_WORD(butlp, sp_butlp, 2, m->freq = a[0])},
    {"buthp", SX_FILTER_WORD(buthp, sp_buthp, 2, m->freq = a[0])},
    {"butbp", SX_FILTER_WORD(butbp, sp_butbp, 3, m->freq = a[0]; m->bw = a[1])},
    {"butbr", SX_FILTER_WORD(butbr, sp_butbr, 3, m->freq = a[0]; m->bw = a[1])},
    {"fofilt", SX_FILTER_WORD(fofilt, sp_fofilt, 4, m->freq = a[0]; m->atk = a[1]; m->dec = a[2])},
    {"mode", SX_FILTER_WORD(mode, sp_mode, 3, m->freq = a[0]; m->q = a[1])},
    {"streson", SX_FILTER_WORD(streson, sp_streson, 3, m->freq = a[0]; m->fdbgain = a[1])},
    // Delays and reverbs. The loop time and the longest delay size the module at init; later values are kept
    // as fields but do not resize it.
    {"vdelay", SX_FILTER_WORD_INIT(vdelay, sp_vdelay, 4, vdelayInit,
                                   m->feedback = a[0]; m->del = a[1])},
    {"allpass", SX_FILTER_WORD_INIT(allpass, sp_allpass, 3, (initSizedBy<sp_allpass, sp_allpass_init, 2>),
                                    m->revtime = a[0])},
    {"comb", SX_FILTER_WORD_INIT(comb, sp_comb, 3, (initSizedBy<sp_comb, sp_comb_init, 2>), m->revtime = a[0])},
    {"jcrev", SX_FILTER_WORD(jcrev, sp_jcrev, 1, )},
    {"revsc", SX_STEREO_WORD(revsc, sp_revsc, 4, m->feedback = a[0]; m->lpfreq = a[1])},
    {"zrev", SX_STEREO_WORD_INIT(zitarev, sp_zitarev, 5, zitarevInit,
                                 *m->rt60_low = a[0]; *m->rt60_mid = a[1]; *m->hf_damping = a[2])},
    {"phaser", SX_STEREO_WORD(phaser, sp_phaser, 12,
                              *m->MaxNotch1Freq = a[0]; *m->MinNotch1Freq = a[1]; *m->Notch_width = a[2];
                              *m->NotchFreq = a[3]; *m->VibratoMode = a[4]; *m->depth = a[5];
                              *m->feedback_gain = a[6]; *m->invert = a[7]; *m->level = a[8]; *m->lfobpm = a[9])},
    // Dynamics, envelope, distortion and pitch.
    {"compressor", SX_FILTER_WORD(compressor, sp_compressor, 5,
                                  *m->ratio = a[0]; *m->thresh = a[1]; *m->atk = a[2]; *m->rel = a[3])},
    {"adsr", SX_FILTER_WORD(adsr, sp_adsr, 5, m->atk = a[0]; m->dec = a[1]; m->sus = a[2]; m->rel = a[3])},
    {"autowah", SX_FILTER_WORD(autowah, sp_autowah, 4, *m->level = a[0]; *m->wah = a[1]; *m->mix = a[2])},
    {"dist", SX_FILTER_WORD(dist, sp_dist, 5,
                            m->pregain = a[0]; m->postgain = a[1]; m->shape1 = a[2]; m->shape2 = a[3])},
    {"clip", SX_FILTER_WORD(clip, sp_clip, 2, m->lim = a[0])},
    {"bitcrush", SX_FILTER_WORD(bitcrush, sp_bitcrush, 3, m->bitdepth = a[0]; m->srate = a[1])},
    {"pshift", SX_FILTER_WORD(pshift, sp_pshift, 4, *m->shift = a[0]; *m->window = a[1]; *m->xfade = a[2])},
};

}  // namespace

const SporthWord* SporthWords::find(std::string_view name) {
    static const std::unordered_map<std::string_view, const SporthWord*> byName = [] {
        std::unordered_map<std::string_view, const SporthWord*> map;
        for (const SporthWord& word : kWords) map.emplace(word.name, &word);
        return map;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}
