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

int p(SporthCall& c) {
    if (destroying(c)) return SPORTH_OK;
    if (creating(c) && sporth_check_args(c.stack, "f") != SPORTH_OK) return SPORTH_NOTOK;
    const int index = registerIndex(sporth_stack_pop_float(c.stack));
    if (index < 0 && creating(c)) return fail(c, "register index outside 0 ... 15");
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
// and fields, Outs outputs are pushed first to last. Create and init push zeros as placeholders.
template <typename Module, int Args, int Outs, int (*Create)(Module**), int (*Init)(sp_data*, Module*),
          int (*Destroy)(Module**), void (*Run)(sp_data*, Module*, const SPFLOAT*, SPFLOAT*)>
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
        if (!module || Init(c.pd->sp, module) != SP_OK) return fail(c, "the module could not be initialised");
    } else if (module) {
        Run(c.pd->sp, module, args.data(), outs.data());
    }
    int status = SPORTH_OK;
    for (SPFLOAT out : outs) status = sporth_stack_push_float(c.stack, out);
    return status;
}

// One input in, one output out, the remaining arguments written to fields by Set.
template <typename Module, int (*Compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*), void (*Set)(Module*, const SPFLOAT*)>
void filterRun(sp_data* sp, Module* m, const SPFLOAT* args, SPFLOAT* outs) {
    Set(m, args + 1);
    SPFLOAT in = args[0];
    Compute(sp, m, &in, &outs[0]);
}

#define SX_FILTER_WORD(name, type, args, ...)                                                                   \
    moduleWord<type, args, 1, sp_##name##_create, sp_##name##_init, sp_##name##_destroy,                       \
               filterRun<type, sp_##name##_compute, +[](type* m, const SPFLOAT* a) { (void)m; (void)a; __VA_ARGS__; }>>

void dmetroRun(sp_data* sp, sp_dmetro* m, const SPFLOAT* args, SPFLOAT* outs) {
    m->time = args[0];
    sp_dmetro_compute(sp, m, nullptr, &outs[0]);
}

void panstRun(sp_data* sp, sp_panst* m, const SPFLOAT* args, SPFLOAT* outs) {
    SPFLOAT left = args[0], right = args[1];
    m->pan = args[2];
    sp_panst_compute(sp, m, &left, &right, &outs[0], &outs[1]);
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

int sineInit(sp_data* sp, Sine* sine) { return sp_osc_init(sp, sine->osc, sine->table, 0); }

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
    {"dmetro", moduleWord<sp_dmetro, 1, 1, sp_dmetro_create, sp_dmetro_init, sp_dmetro_destroy, dmetroRun>},
    {"sine", moduleWord<Sine, 2, 1, sineCreate, sineInit, sineDestroy, sineRun>},
    // Module words: the input first, then the module's fields in the language's order.
    {"rms", SX_FILTER_WORD(rms, sp_rms, 1, )},
    {"dcblk", SX_FILTER_WORD(dcblock, sp_dcblock, 1, )},
    {"panst", moduleWord<sp_panst, 3, 2, sp_panst_create, sp_panst_init, sp_panst_destroy, panstRun>},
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
