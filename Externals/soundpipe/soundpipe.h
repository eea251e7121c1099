/*
 * Our own implementation of the Soundpipe module API that the framework's kernels call.
 *
 * Every module has the same shape:
 *   sp_X_create(&obj)                 allocates the object with its documented defaults
 *   sp_X_init(sp, obj [, args])       clears the state, derives coefficients, allocates buffers
 *   sp_X_compute(sp, obj, in.., out..) processes one sample frame; never allocates
 *   sp_X_destroy(&obj)                frees everything and clears the caller's pointer
 * Parameter fields are plain floats that compute reads on every call; derived coefficients are cached and
 * recomputed only when the field they come from changes. Return codes are SP_OK on success and SP_NOT_OK on
 * failure (allocation, bad argument). To add a module: declare its struct and five functions in a section below
 * and give it its own source file sp_<module>.c.
 */
#ifndef SOUNDPIPE_H
#define SOUNDPIPE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SP_OK 1
#define SP_NOT_OK 0

/* One table cycle in the oscillators' fixed-point phase. */
#define SP_FT_MAXLEN 0x1000000L
#define SP_FT_PHMASK 0x0FFFFFFL

typedef float SPFLOAT;

/* ---------------------------------------------------------------- data context */

typedef struct sp_data {
    SPFLOAT *out;           /* nchan output samples */
    int sr;                 /* sample rate, default 44100 */
    int nchan;              /* channel count, default 1 */
    unsigned long len;      /* render length in samples, default 5 * sr */
    unsigned long pos;      /* render position, default 0 */
    char filename[200];     /* default "test.wav" */
    uint32_t rand;          /* seed of sp_rand, default 0 */
} sp_data;

int sp_create(sp_data **spp);
int sp_destroy(sp_data **spp);
/* Linear congruential generator: seed <- (1103515245 * seed + 12345) mod 2^31; returns the new seed. */
uint32_t sp_rand(sp_data *sp);

/* ---------------------------------------------------------------- function table */

typedef struct sp_ftbl {
    size_t size;            /* entries readable by the oscillators */
    uint32_t lobits;        /* floor(log2(2^24 / size)) */
    uint32_t lomask;        /* 2^lobits - 1 */
    SPFLOAT lodiv;          /* 1 / 2^lobits */
    SPFLOAT sicvt;          /* 2^24 / sr at creation (readers use the context's current rate instead) */
    SPFLOAT *tbl;           /* size entries (+ one zeroed guard entry when created here) */
    char del;               /* whether destroy frees tbl */
} sp_ftbl;

/* A zeroed table of size entries plus a guard entry; destroy frees it. */
int sp_ftbl_create(sp_data *sp, sp_ftbl **ft, size_t size);
/* Wraps caller-owned storage without a guard entry; destroy leaves the storage alone. */
int sp_ftbl_bind(sp_data *sp, sp_ftbl **ft, SPFLOAT *tbl, size_t size);
int sp_ftbl_destroy(sp_ftbl **ft);
/* Fills the table from space-separated numbers, growing it as needed (at least one entry; "" gives one 0). */
int sp_gen_vals(sp_data *sp, sp_ftbl *ft, const char *string);
/* One period of a sine, amplitude 1, phase 0, over the table's size. */
int sp_gen_sine(sp_data *sp, sp_ftbl *ft);

/* ---------------------------------------------------------------- osc: table oscillator, linear interpolation */

typedef struct sp_osc {
    SPFLOAT freq;           /* Hz, default 440; may change every sample, negative runs backwards */
    SPFLOAT amp;            /* default 0.2 */
    SPFLOAT iphs;           /* start phase in cycles given to init */
    int32_t lphs;           /* phase, 2^24 = one cycle */
    sp_ftbl *tbl;           /* the table read; not owned */
    int inc;                /* phase increment, derived from freq and the context's rate */
    SPFLOAT cachedFreq;     /* freq and rate the increment was derived from */
    int cachedSr;
} sp_osc;

int sp_osc_create(sp_osc **osc);
int sp_osc_destroy(sp_osc **osc);
/* Binds the table (which may be absent: the oscillator then outputs 0) and starts at |iphs| of a cycle. */
int sp_osc_init(sp_data *sp, sp_osc *osc, sp_ftbl *ft, SPFLOAT iphs);
/* The input is ignored and may be NULL. */
int sp_osc_compute(sp_data *sp, sp_osc *osc, SPFLOAT *in, SPFLOAT *out);
/* `count` computes in a row with freq and amp as they are, their outputs into out[0 .. count). */
int sp_osc_compute_block(sp_data *sp, sp_osc *osc, SPFLOAT *out, uint32_t count);
/* Moves the phase on as `count` computes would, without reading the table. */
int sp_osc_skip(sp_data *sp, sp_osc *osc, uint32_t count);

/* ---------------------------------------------------------------- tabread: indexed table reader */

/* Reads a table at a fractional position, interpolating linearly between the entry below the position and the
 * next one. The position is (index + offset) entries in mode 0, (index + offset) x size entries (index as a
 * fraction of the table) in any other mode. Without wrap the entry below is held inside the table (a position
 * before the start reads from entry 0, one past the end from the last entry) while the fraction keeps the
 * position's own; with wrap it is taken modulo the size. Past the last entry the reader sees the table's guard
 * entry, or 0 for a bound table, which has none: nothing outside the table is ever read. A position that is
 * not a number reads entry 0; a reader without a table, or on an empty one, reads 0. */
typedef struct sp_tabread {
    SPFLOAT index;          /* position; not set by init: the caller writes it before every compute */
    SPFLOAT mode;           /* 0: index counts entries; otherwise index is a fraction of the table */
    SPFLOAT offset;         /* added to index; init sets 0 */
    SPFLOAT wrap;           /* 0 (init): hold inside the table; otherwise wrap around it */
    sp_ftbl *ft;            /* the table read; not owned */
} sp_tabread;

int sp_tabread_create(sp_tabread **p);
int sp_tabread_destroy(sp_tabread **p);
/* Binds the table (which may be absent) and sets the mode; offset and wrap become 0, index is left as it is. */
int sp_tabread_init(sp_data *sp, sp_tabread *p, sp_ftbl *ft, int mode);
/* The input is ignored and may be NULL. */
int sp_tabread_compute(sp_data *sp, sp_tabread *p, SPFLOAT *in, SPFLOAT *out);

/* ---------------------------------------------------------------- rms: running RMS */

typedef struct sp_rms {
    SPFLOAT ihp;            /* half-power point in Hz, default 10; honoured when set before or after init */
    SPFLOAT c1, c2;         /* one-pole coefficients derived from ihp */
    SPFLOAT prvq;           /* running mean square */
    SPFLOAT cachedIhp;      /* ihp the coefficients were derived from */
} sp_rms;

int sp_rms_create(sp_rms **p);
int sp_rms_destroy(sp_rms **p);
int sp_rms_init(sp_data *sp, sp_rms *p);
int sp_rms_compute(sp_data *sp, sp_rms *p, SPFLOAT *in, SPFLOAT *out);
/* For callers that run a whole block: re-derives the coefficients if ihp changed (what every compute checks), so
 * that the block can then step with c1, c2 and the running mean square held in locals. */
int sp_rms_refresh(sp_data *sp, sp_rms *p);
/* One sample's mean square from the previous one, as it is before the check below. */
static inline SPFLOAT sp_rms_mean_square(SPFLOAT c1, SPFLOAT c2, SPFLOAT prvq, SPFLOAT x)
{
    return c1 * x * x + c2 * prvq;
}
/* One sample's step of the running mean square: compute's arithmetic, without the square root. A non-finite
 * result would latch the running mean for good, so it is dropped (the previous value stays). */
static inline SPFLOAT sp_rms_step(SPFLOAT c1, SPFLOAT c2, SPFLOAT prvq, SPFLOAT x)
{
    const SPFLOAT q = sp_rms_mean_square(c1, c2, prvq, x);
    return __builtin_isfinite(q) ? q : prvq;
}

/* ---------------------------------------------------------------- dcblock: DC blocker */

typedef struct sp_dcblock {
    SPFLOAT gain;           /* pole, default 0.99 */
    SPFLOAT outputs;        /* y[n-1] */
    SPFLOAT inputs;         /* x[n-1] */
} sp_dcblock;

int sp_dcblock_create(sp_dcblock **p);
int sp_dcblock_destroy(sp_dcblock **p);
int sp_dcblock_init(sp_data *sp, sp_dcblock *p);
int sp_dcblock_compute(sp_data *sp, sp_dcblock *p, SPFLOAT *in, SPFLOAT *out);
/* One sample with the previous input and output in the caller's locals (compute's arithmetic), for callers that
 * run a whole block and write the two back at its end. */
static inline SPFLOAT sp_dcblock_step(SPFLOAT gain, SPFLOAT *inputs, SPFLOAT *outputs, SPFLOAT x)
{
    const SPFLOAT y = x - *inputs + gain * *outputs;
    *inputs = x;
    *outputs = y;
    return y;
}

/* ---------------------------------------------------------------- panst: stereo panner (balance style) */

typedef struct sp_panst {
    SPFLOAT pan;            /* -1 left ... 1 right, default 0 */
    uint32_t type;          /* pan law, taken mod 4; default 0 (equal power) */
    SPFLOAT gl, gr;         /* channel gains derived from pan and type */
    SPFLOAT cachedPan;      /* pan and type the gains were derived from */
    uint32_t cachedType;
} sp_panst;

int sp_panst_create(sp_panst **p);
int sp_panst_destroy(sp_panst **p);
int sp_panst_init(sp_data *sp, sp_panst *p);
int sp_panst_compute(sp_data *sp, sp_panst *p, SPFLOAT *in1, SPFLOAT *in2, SPFLOAT *out1, SPFLOAT *out2);

/* ---------------------------------------------------------------- filters
 * Every filter below writes its documented defaults in create and again in init; init also clears the state.
 * Designed frequencies are held below half the context's rate, so each stays stable at any rate. */

/* moogladder: four-stage nonlinear ladder, run twice per sample. */
typedef struct sp_moogladder {
    SPFLOAT freq;           /* cutoff in Hz, default 1000 */
    SPFLOAT res;            /* resonance, default 0.4; below 0 acts as 0, about 1 self-oscillates */
    double stage[4];        /* stage outputs */
    double stageTanh[3];    /* tanh of the first three stages' outputs, reused by the next stage */
    double lastStage4;      /* stage 4 output of the previous half-sample */
    double output;          /* averaged output, fed back */
    double tune, res4;      /* derived from freq, res and the rate */
    SPFLOAT cachedFreq, cachedRes;
    int cachedSr;
} sp_moogladder;

int sp_moogladder_create(sp_moogladder **p);
int sp_moogladder_destroy(sp_moogladder **p);
int sp_moogladder_init(sp_data *sp, sp_moogladder *p);
int sp_moogladder_compute(sp_data *sp, sp_moogladder *p, SPFLOAT *in, SPFLOAT *out);

/* wpkorg35: zero-delay-feedback low-pass of the Korg-35 kind, with optional saturation in its loop. */
typedef struct sp_wpkorg35 {
    SPFLOAT cutoff;         /* Hz, default 1000 */
    SPFLOAT res;            /* loop gain K, default 1; 2 self-oscillates */
    SPFLOAT saturation;     /* default 0; above 0 drives a tanh inside the loop */
    double lpf1, lpf2, hpf; /* one-pole states */
    double G, beta2, betaH, alpha;
    SPFLOAT cachedCutoff, cachedRes;
    int cachedSr;
} sp_wpkorg35;

int sp_wpkorg35_create(sp_wpkorg35 **p);
int sp_wpkorg35_destroy(sp_wpkorg35 **p);
int sp_wpkorg35_init(sp_data *sp, sp_wpkorg35 *p);
int sp_wpkorg35_compute(sp_data *sp, sp_wpkorg35 *p, SPFLOAT *in, SPFLOAT *out);

/* tbvcf: diode-ladder style low-pass integrated with a fixed step (its tuning is that of 44.1 kHz). */
typedef struct sp_tbvcf {
    SPFLOAT fco;            /* cutoff in Hz, default 500 */
    SPFLOAT res;            /* default 0.8 */
    SPFLOAT dist;           /* distortion, default 2 */
    SPFLOAT asym;           /* resonance asymmetry, default 0.5 */
    double y, y1, y2;       /* integrator states */
} sp_tbvcf;

int sp_tbvcf_create(sp_tbvcf **p);
int sp_tbvcf_destroy(sp_tbvcf **p);
int sp_tbvcf_init(sp_data *sp, sp_tbvcf *p);
int sp_tbvcf_compute(sp_data *sp, sp_tbvcf *p, SPFLOAT *in, SPFLOAT *out);

/* lpf18: three-pole resonant low-pass with tanh in its feedback and at its output. */
typedef struct sp_lpf18 {
    SPFLOAT cutoff;         /* Hz, default 1000 */
    SPFLOAT res;            /* default 0.8 */
    SPFLOAT dist;           /* default 2 */
    double a1, a2, a3;      /* stage outputs */
    double lastIn;          /* previous input of the first stage */
} sp_lpf18;

int sp_lpf18_create(sp_lpf18 **p);
int sp_lpf18_destroy(sp_lpf18 **p);
int sp_lpf18_init(sp_data *sp, sp_lpf18 *p);
int sp_lpf18_compute(sp_data *sp, sp_lpf18 *p, SPFLOAT *in, SPFLOAT *out);

/* reson: unscaled two-pole resonator (its gain at the centre is far above 1). */
typedef struct sp_reson {
    SPFLOAT freq;           /* centre in Hz, default 4000 */
    SPFLOAT bw;             /* bandwidth in Hz, default 1000; its magnitude is used */
    double c2, c3;          /* y = x + c2 y[n-1] - c3 y[n-2] */
    double y1, y2;
    SPFLOAT cachedFreq, cachedBw;
    int cachedSr;
} sp_reson;

int sp_reson_create(sp_reson **p);
int sp_reson_destroy(sp_reson **p);
int sp_reson_init(sp_data *sp, sp_reson *p);
int sp_reson_compute(sp_data *sp, sp_reson *p, SPFLOAT *in, SPFLOAT *out);

/* tone: first-order low-pass with its half-power point at hp. */
typedef struct sp_tone {
    SPFLOAT hp;             /* Hz, default 1000 */
    double c1, c2, y1;
    SPFLOAT cachedHp;
    int cachedSr;
} sp_tone;

int sp_tone_create(sp_tone **p);
int sp_tone_destroy(sp_tone **p);
int sp_tone_init(sp_data *sp, sp_tone *p);
int sp_tone_compute(sp_data *sp, sp_tone *p, SPFLOAT *in, SPFLOAT *out);

/* atone: the complementary first-order high-pass. */
typedef struct sp_atone {
    SPFLOAT hp;             /* Hz, default 1000 */
    double c2, y1, x1;
    SPFLOAT cachedHp;
    int cachedSr;
} sp_atone;

int sp_atone_create(sp_atone **p);
int sp_atone_destroy(sp_atone **p);
int sp_atone_init(sp_data *sp, sp_atone *p);
int sp_atone_compute(sp_data *sp, sp_atone *p, SPFLOAT *in, SPFLOAT *out);

/* pareq: second-order peaking or shelving equaliser section. */
typedef struct sp_pareq {
    SPFLOAT fc;             /* centre or corner in Hz, default 1000 */
    SPFLOAT v;              /* linear gain at fc (peaking) or on the shelf's side, default 1 */
    SPFLOAT q;              /* default 0.707 */
    SPFLOAT mode;           /* 1 low shelf, 2 high shelf, anything else peaking; default 0 */
    double b0, b1, b2, a1, a2;
    double x1, x2, y1, y2;
    SPFLOAT cachedFc, cachedV, cachedQ, cachedMode;
    int cachedSr;
} sp_pareq;

int sp_pareq_create(sp_pareq **p);
int sp_pareq_destroy(sp_pareq **p);
int sp_pareq_init(sp_data *sp, sp_pareq *p);
int sp_pareq_compute(sp_data *sp, sp_pareq *p, SPFLOAT *in, SPFLOAT *out);

/* eqfil: band equaliser around a second-order allpass: gain at freq, unity away from it. */
typedef struct sp_eqfil {
    SPFLOAT freq;           /* centre in Hz, default 1000 */
    SPFLOAT bw;             /* bandwidth in Hz, default 125 */
    SPFLOAT gain;           /* linear gain at the centre, default 2 */
    double d, a;            /* allpass coefficients */
    double z1, z2;
    SPFLOAT cachedFreq, cachedBw;
    int cachedSr;
} sp_eqfil;

int sp_eqfil_create(sp_eqfil **p);
int sp_eqfil_destroy(sp_eqfil **p);
int sp_eqfil_init(sp_data *sp, sp_eqfil *p);
int sp_eqfil_compute(sp_data *sp, sp_eqfil *p, SPFLOAT *in, SPFLOAT *out);

/* butlp, buthp, butbp, butbr: second-order Butterworth sections by the bilinear transform. */
typedef struct sp_butter {
    SPFLOAT freq;           /* cutoff or centre in Hz, default 1000 */
    SPFLOAT bw;             /* bandwidth in Hz (band-pass default 10, band-reject 1000; unused otherwise) */
    double a[5];            /* t = x - a3 t1 - a4 t2; y = a0 t + a1 t1 + a2 t2 */
    double t1, t2;
    SPFLOAT cachedFreq, cachedBw;
    int cachedSr;
} sp_butter;

typedef sp_butter sp_butlp;
typedef sp_butter sp_buthp;
typedef sp_butter sp_butbp;
typedef sp_butter sp_butbr;

int sp_butlp_create(sp_butlp **p);
int sp_butlp_destroy(sp_butlp **p);
int sp_butlp_init(sp_data *sp, sp_butlp *p);
int sp_butlp_compute(sp_data *sp, sp_butlp *p, SPFLOAT *in, SPFLOAT *out);
int sp_buthp_create(sp_buthp **p);
int sp_buthp_destroy(sp_buthp **p);
int sp_buthp_init(sp_data *sp, sp_buthp *p);
int sp_buthp_compute(sp_data *sp, sp_buthp *p, SPFLOAT *in, SPFLOAT *out);
int sp_butbp_create(sp_butbp **p);
int sp_butbp_destroy(sp_butbp **p);
int sp_butbp_init(sp_data *sp, sp_butbp *p);
int sp_butbp_compute(sp_data *sp, sp_butbp *p, SPFLOAT *in, SPFLOAT *out);
int sp_butbr_create(sp_butbr **p);
int sp_butbr_destroy(sp_butbr **p);
int sp_butbr_init(sp_data *sp, sp_butbr *p);
int sp_butbr_compute(sp_data *sp, sp_butbr *p, SPFLOAT *in, SPFLOAT *out);

/* fofilt: formant filter, a decaying resonator minus an attacking one at the same frequency. */
typedef struct sp_fofilt {
    SPFLOAT freq;           /* Hz, default 1000 */
    SPFLOAT atk;            /* impulse response rise time in seconds, default 0.007 */
    SPFLOAT dec;            /* impulse response decay time in seconds, default 0.04 */
    double atk1, atk2;      /* attack resonator states */
    double dec1, dec2;      /* decay resonator states */
    double cosTheta2;       /* 2 cos(theta), theta = 2 pi freq / sr */
    double atkRadius, decRadius;
    SPFLOAT cachedFreq, cachedAtk, cachedDec;
    int cachedSr;
} sp_fofilt;

int sp_fofilt_create(sp_fofilt **p);
int sp_fofilt_destroy(sp_fofilt **p);
int sp_fofilt_init(sp_data *sp, sp_fofilt *p);
int sp_fofilt_compute(sp_data *sp, sp_fofilt *p, SPFLOAT *in, SPFLOAT *out);

/* mode: modal (mass-spring-damper) resonator; the input reaches it one sample late. */
typedef struct sp_mode {
    SPFLOAT freq;           /* Hz, default 500 */
    SPFLOAT q;              /* quality factor, default 50 */
    double a0, a1, a2, d;
    double x1, v1, v2;
    SPFLOAT cachedFreq, cachedQ;
    int cachedSr;
} sp_mode;

int sp_mode_create(sp_mode **p);
int sp_mode_destroy(sp_mode **p);
int sp_mode_init(sp_data *sp, sp_mode *p);
int sp_mode_compute(sp_data *sp, sp_mode *p, SPFLOAT *in, SPFLOAT *out);

/* streson: string resonator, a tuned delay loop with feedback; outputs only the resonated signal. */
typedef struct sp_streson {
    SPFLOAT freq;           /* fundamental in Hz, default 440; below 20 acts as 20 */
    SPFLOAT fdbgain;        /* loop feedback, default 0.8 */
    SPFLOAT *line;          /* delay line of size samples, allocated by init */
    size_t size;
    size_t pos;             /* next write index */
    double allpass;         /* fractional-delay allpass state */
    double lastW;           /* previous loop input, for the half-sample average */
    size_t delay;           /* whole samples of the loop, from freq */
    double coefficient;     /* allpass coefficient, from freq */
    SPFLOAT cachedFreq;
} sp_streson;

int sp_streson_create(sp_streson **p);
int sp_streson_destroy(sp_streson **p);
/* Allocates the delay line (a twentieth of a second); not for the render thread. */
int sp_streson_init(sp_data *sp, sp_streson *p);
int sp_streson_compute(sp_data *sp, sp_streson *p, SPFLOAT *in, SPFLOAT *out);

/* ---------------------------------------------------------------- dmetro: trigger every `time` seconds */

typedef struct sp_dmetro {
    SPFLOAT time;           /* period in seconds, default 1 */
    uint32_t counter;       /* frames until the next trigger; 0 fires on the next compute */
} sp_dmetro;

int sp_dmetro_create(sp_dmetro **p);
int sp_dmetro_destroy(sp_dmetro **p);
int sp_dmetro_init(sp_data *sp, sp_dmetro *p);
/* Outputs 1 on the first call after init and then every (int)(sr * time) + 1 calls, the product taken in
 * single precision, else 0. The input is ignored and may be NULL. */
int sp_dmetro_compute(sp_data *sp, sp_dmetro *p, SPFLOAT *in, SPFLOAT *out);

/* ---------------------------------------------------------------- dynamics, envelope, distortion and pitch
 * compressor, autowah and pshift expose their controls as pointers to their own storage: a caller writes
 * through them (*obj->ratio = v). The pointers are set by create and again by init. */

/* compressor: feed-forward compressor on a peak follower, its gain smoothed with the attack time. */
typedef struct sp_compressor {
    SPFLOAT *ratio;         /* default 1; below 1 expands above the threshold */
    SPFLOAT *thresh;        /* dB, default 0 */
    SPFLOAT *atk;           /* seconds, default 0.1; 0 or less follows at once */
    SPFLOAT *rel;           /* seconds, default 0.1 */
    SPFLOAT ratioValue, threshValue, atkValue, relValue;
    double envelope;        /* peak follower */
    double gainDb;          /* smoothed gain in dB */
    double attackPole, releasePole, smoothPole;
    SPFLOAT cachedAtk, cachedRel;
    int cachedSr;
} sp_compressor;

int sp_compressor_create(sp_compressor **p);
int sp_compressor_destroy(sp_compressor **p);
int sp_compressor_init(sp_data *sp, sp_compressor *p);
int sp_compressor_compute(sp_data *sp, sp_compressor *p, SPFLOAT *in, SPFLOAT *out);

/* adsr: gate-driven envelope of one-pole segments; times are time constants in seconds. */
typedef struct sp_adsr {
    SPFLOAT atk;            /* default 0.1; the attack's time constant is 0.6 atk */
    SPFLOAT dec;            /* default 0.1 */
    SPFLOAT sus;            /* level, default 0.5; above 1 the decay rises towards it */
    SPFLOAT rel;            /* default 0.3 */
    double y;               /* envelope */
    SPFLOAT prevGate;
    int mode;               /* clear, attack, decay or release */
} sp_adsr;

int sp_adsr_create(sp_adsr **p);
int sp_adsr_destroy(sp_adsr **p);
int sp_adsr_init(sp_data *sp, sp_adsr *p);
/* The gate is the input: a rise starts the attack, a fall the release. */
int sp_adsr_compute(sp_data *sp, sp_adsr *p, SPFLOAT *gate, SPFLOAT *out);

/* autowah: a resonant band-pass swept by the input's own level. */
typedef struct sp_autowah {
    SPFLOAT *level;         /* default 0.1 */
    SPFLOAT *wah;           /* 0 ... 1, default 0; 0 passes the input */
    SPFLOAT *mix;           /* percent, default 100 */
    SPFLOAT levelValue, wahValue, mixValue;
    double follower, smoothedFollower;   /* envelope stages */
    double c1, c2, gain;                 /* smoothed resonator coefficients */
    double v1, v2;                       /* resonator state */
    double fastPole, slowPole;
    int cachedSr;
} sp_autowah;

int sp_autowah_create(sp_autowah **p);
int sp_autowah_destroy(sp_autowah **p);
int sp_autowah_init(sp_data *sp, sp_autowah *p);
int sp_autowah_compute(sp_data *sp, sp_autowah *p, SPFLOAT *in, SPFLOAT *out);

/* dist: modified tanh waveshaper with separate shapes for the two half-waves; with both shapes 0 it is
 * 2 Q tanh(P x), P = 6.5536 pregain, Q = 0.30517578 postgain. Evaluated in double, its output always finite. */
typedef struct sp_dist {
    SPFLOAT pregain;        /* default 2 */
    SPFLOAT postgain;       /* default 0.5 */
    SPFLOAT shape1;         /* positive half-wave, default 0 */
    SPFLOAT shape2;         /* negative half-wave, default 0 */
    SPFLOAT mode;           /* unused */
} sp_dist;

int sp_dist_create(sp_dist **p);
int sp_dist_destroy(sp_dist **p);
int sp_dist_init(sp_data *sp, sp_dist *p);
int sp_dist_compute(sp_data *sp, sp_dist *p, SPFLOAT *in, SPFLOAT *out);

/* clip: sine soft clip, lim sin(pi x / (2 lim)) inside +-lim and +-lim outside; lim 0 or less gives 0. */
typedef struct sp_clip {
    SPFLOAT lim;            /* default 1 */
} sp_clip;

int sp_clip_create(sp_clip **p);
int sp_clip_destroy(sp_clip **p);
int sp_clip_init(sp_data *sp, sp_clip *p);
int sp_clip_compute(sp_data *sp, sp_clip *p, SPFLOAT *in, SPFLOAT *out);

/* bitcrush: quantises to steps of 1 / 2^floor(bitdepth) and holds each taken sample for sr / srate samples.
 * The first output is 0; srate 0 or less holds the last sample taken. */
typedef struct sp_bitcrush {
    SPFLOAT bitdepth;       /* default 8 */
    SPFLOAT srate;          /* Hz, default 10000 */
    double phase;           /* cycles of the hold clock; a new sample is taken when it passes 0 */
    SPFLOAT held;
} sp_bitcrush;

int sp_bitcrush_create(sp_bitcrush **p);
int sp_bitcrush_destroy(sp_bitcrush **p);
int sp_bitcrush_init(sp_data *sp, sp_bitcrush *p);
int sp_bitcrush_compute(sp_data *sp, sp_bitcrush *p, SPFLOAT *in, SPFLOAT *out);

/* pshift: two-tap delay-line pitch shifter; at shift 0 it delays its input by the window. */
#define SP_PSHIFT_RING 65536
typedef struct sp_pshift {
    SPFLOAT *shift;         /* semitones, default 0 */
    SPFLOAT *window;        /* samples, default 1000; at least 1 is used */
    SPFLOAT *xfade;         /* samples, default 10; at most the window is used */
    SPFLOAT shiftValue, windowValue, xfadeValue;
    SPFLOAT *ring;          /* SP_PSHIFT_RING samples, allocated by init */
    uint32_t writeIndex;
    double delay;           /* the first tap's delay in samples, 0 <= delay < window */
    double step;            /* 1 - 2^(shift/12): how the delay moves per sample */
    SPFLOAT cachedShift;    /* the shift the step was derived from */
} sp_pshift;

int sp_pshift_create(sp_pshift **p);
int sp_pshift_destroy(sp_pshift **p);
/* Allocates the ring; not for the render thread. */
int sp_pshift_init(sp_data *sp, sp_pshift *p);
int sp_pshift_compute(sp_data *sp, sp_pshift *p, SPFLOAT *in, SPFLOAT *out);

/* ---------------------------------------------------------------- delays and reverbs
 * Every init below writes the documented defaults, clears the state and sizes its buffers; called again on the
 * same context with the same sizes it reuses them, so a kernel may clear a module by initialising it again.
 * The modules that came from block-diagram sources (zitarev, phaser) keep the published convention for their
 * controls: pointer fields into the module's own storage, written as *obj->field = v, defaults set by init. */

/* vdelay: variable delay with 4-point Lagrange interpolation and feedback; outputs the delayed signal alone.
 * The ring is a few samples longer than maxdel, so every delay from 0 to maxdel (inclusive) is a true delay. */
typedef struct sp_vdelay {
    SPFLOAT del;            /* delay in seconds, default maxdel / 2; clamped to 0 ... maxdel */
    SPFLOAT feedback;       /* share of the last output added to the input written, default 0 */
    SPFLOAT maxdel;         /* seconds, as given to init */
    SPFLOAT last;           /* last output, fed back */
    SPFLOAT *buf;           /* ring of size samples */
    size_t size;
    size_t writePos;
} sp_vdelay;

int sp_vdelay_create(sp_vdelay **p);
int sp_vdelay_destroy(sp_vdelay **p);
int sp_vdelay_init(sp_data *sp, sp_vdelay *p, SPFLOAT maxdel);
int sp_vdelay_compute(sp_data *sp, sp_vdelay *p, SPFLOAT *in, SPFLOAT *out);
/* Silences the ring and rewinds the write index; the last output (feedback memory) is kept. */
int sp_vdelay_reset(sp_data *sp, sp_vdelay *p);

/* Delay lines shared by the reverbs: a ring of whole samples. */
typedef struct sp_delayline {
    SPFLOAT *buf;
    size_t size;
    size_t pos;             /* next write index; buf[pos] is the oldest sample */
} sp_delayline;

/* zitarev: eight-loop feedback-delay-network reverb with a Hadamard mix, two-band decay, high-frequency
 * damping, two peaking equalizer sections and a dry/wet mix. Output level and mix fade in from 0. */
#define SP_ZITAREV_MAX_PREDELAY_MS 200.0f
typedef struct sp_zitarev {
    SPFLOAT *in_delay;      /* pre-delay in ms, default 60; clamped to 0 ... 200 at any rate */
    SPFLOAT *lf_x;          /* low/mid crossover in Hz, default 200 */
    SPFLOAT *rt60_low;      /* low-band T60 in s, default 3; floored at 0.01 */
    SPFLOAT *rt60_mid;      /* mid-band T60 in s, default 2; floored at 0.01 */
    SPFLOAT *hf_damping;    /* Hz where the T60 is half the mid T60, default 6000 */
    SPFLOAT *eq1_freq;      /* default 315 Hz */
    SPFLOAT *eq1_level;     /* dB, default 0 */
    SPFLOAT *eq2_freq;      /* default 1500 Hz */
    SPFLOAT *eq2_level;     /* dB, default 0 */
    SPFLOAT *mix;           /* 0 dry ... 1 wet, default 1 */
    SPFLOAT *level;         /* output gain in dB, default -20 */
    SPFLOAT controls[11];   /* the storage the pointers above point into, in that order */
    SPFLOAT cached[11];     /* controls the coefficients were derived from */
    int sr;
    sp_delayline predelay[2];
    sp_delayline loop[8];   /* plain delay part of each loop */
    sp_delayline diffuser[8]; /* the all-pass part of each loop */
    double feedback[8];     /* each loop's damped, scaled feedback written next sample */
    double lowIn[8], lowOut[8], dampOut[8];
    double gMid[8], gLow[8], pole[8];
    double lowA, lowB;      /* crossover low-pass coefficients */
    double eqA[2], eqB[2], eqK[2];
    double eqState[2][2][4]; /* [channel][section] x1 x2 y1 y2 of the all-pass */
    double levelGain;       /* 10^(level / 20) */
    double gain, wet;       /* smoothed level gain and mix */
} sp_zitarev;

int sp_zitarev_create(sp_zitarev **p);
int sp_zitarev_destroy(sp_zitarev **p);
int sp_zitarev_init(sp_data *sp, sp_zitarev *p);
int sp_zitarev_compute(sp_data *sp, sp_zitarev *p, SPFLOAT *in1, SPFLOAT *in2, SPFLOAT *out1, SPFLOAT *out2);

/* revsc: eight modulated delay lines joined at a lossless junction, each with a one-pole low-pass; wet only.
 * The modulation comes from fixed seeds, so renders are reproducible. */
typedef struct sp_revsc_line {
    SPFLOAT *buf;
    size_t size;
    size_t writePos;
    double delay;           /* current delay in samples */
    double step;            /* change of the delay per sample in this segment */
    int remaining;          /* samples left in this segment */
    int seed;
    double filter;          /* low-pass state */
} sp_revsc_line;

typedef struct sp_revsc {
    SPFLOAT feedback;       /* default 0.97; clamped to 0 ... 1 */
    SPFLOAT lpfreq;         /* Hz, default 10000 */
    sp_revsc_line line[8];
    double damp;
    SPFLOAT cachedLpfreq;
    int sr;
} sp_revsc;

int sp_revsc_create(sp_revsc **p);
int sp_revsc_destroy(sp_revsc **p);
int sp_revsc_init(sp_data *sp, sp_revsc *p);
int sp_revsc_compute(sp_data *sp, sp_revsc *p, SPFLOAT *in1, SPFLOAT *in2, SPFLOAT *out1, SPFLOAT *out2);

/* allpass and comb: Schroeder units with a loop of round(looptime * sr) samples, at least 1 and at most
 * SP_LOOPTIME_MAX seconds (checked before allocating); g = 0.001^(looptime / revtime), 0 for revtime <= 0. */
#define SP_LOOPTIME_MAX 10.0f
typedef struct sp_allpass {
    SPFLOAT revtime;        /* s to decay 60 dB, default 3.5 */
    SPFLOAT looptime;       /* s, as the loop was sized */
    sp_delayline line;
    double coef;
    SPFLOAT cachedRevtime;
} sp_allpass;

int sp_allpass_create(sp_allpass **p);
int sp_allpass_destroy(sp_allpass **p);
int sp_allpass_init(sp_data *sp, sp_allpass *p, SPFLOAT looptime);
int sp_allpass_compute(sp_data *sp, sp_allpass *p, SPFLOAT *in, SPFLOAT *out);

typedef struct sp_comb {
    SPFLOAT revtime;        /* s to decay 60 dB, default 3.5 */
    SPFLOAT looptime;
    sp_delayline line;
    double coef;
    SPFLOAT cachedRevtime;
} sp_comb;

int sp_comb_create(sp_comb **p);
int sp_comb_destroy(sp_comb **p);
int sp_comb_init(sp_data *sp, sp_comb *p, SPFLOAT looptime);
int sp_comb_compute(sp_data *sp, sp_comb *p, SPFLOAT *in, SPFLOAT *out);

/* jcrev: three series all-passes into four parallel combs, lengths fixed in samples; no controls. */
typedef struct sp_jcrev {
    sp_delayline allpass[3];
    sp_delayline comb[4];
    double lastSum;         /* the sum of what the combs were last written, output one sample later */
} sp_jcrev;

int sp_jcrev_create(sp_jcrev **p);
int sp_jcrev_destroy(sp_jcrev **p);
int sp_jcrev_init(sp_data *sp, sp_jcrev *p);
int sp_jcrev_compute(sp_data *sp, sp_jcrev *p, SPFLOAT *in, SPFLOAT *out);

/* phaser: four swept second-order all-passes per channel with feedback; the right sweep lags the left by a
 * quarter cycle. VibratoMode on outputs the all-pass chain alone (no dry share, so no notches). */
typedef struct sp_phaser {
    SPFLOAT *MaxNotch1Freq; /* Hz, default 800 */
    SPFLOAT *MinNotch1Freq; /* Hz, default 100; above the maximum the sweep still runs between the two */
    SPFLOAT *Notch_width;   /* Hz, default 1000 */
    SPFLOAT *NotchFreq;     /* ratio between the notches, default 1.5 */
    SPFLOAT *VibratoMode;   /* 0 or 1 (truncated), default 0 */
    SPFLOAT *depth;         /* 0 ... 1, default 1 */
    SPFLOAT *feedback_gain; /* default 0; held below 1 in magnitude */
    SPFLOAT *invert;        /* 0 or 1 (truncated), default 0 */
    SPFLOAT *level;         /* dB, default 0 */
    SPFLOAT *lfobpm;        /* sweep rate in cycles per minute, default 30 */
    SPFLOAT controls[10];   /* the storage the pointers above point into, in that order */
    double phase;           /* LFO phase in cycles */
    double state[2][4][2];  /* [channel][section] two states of each all-pass */
    double last[2];         /* each channel's previous chain output, fed back */
    int sr;
} sp_phaser;

int sp_phaser_create(sp_phaser **p);
int sp_phaser_destroy(sp_phaser **p);
int sp_phaser_init(sp_data *sp, sp_phaser *p);
int sp_phaser_compute(sp_data *sp, sp_phaser *p, SPFLOAT *in1, SPFLOAT *in2, SPFLOAT *out1, SPFLOAT *out2);

/* conv: uniformly partitioned FFT convolution with a table, unity gain, one partition of latency. The partition
 * must be a power of two of at least 4; init refuses any other (logging nothing itself) and an object whose
 * init failed outputs silence. The table is read at init only. */
typedef struct sp_conv {
    int ready;              /* 1 once init succeeded */
    size_t partition;       /* P */
    size_t partitions;      /* N = ceil(table size / P) */
    void *forward, *inverse; /* real FFT plans of 2P points */
    float *irSpectra;       /* N spectra of P + 1 complex values (interleaved re, im) */
    float *inSpectra;       /* ring of N input spectra, same shape */
    size_t newest;          /* ring index of the newest input spectrum */
    float *inBlock;         /* P input samples being collected */
    float *outBlock;        /* P output samples being played */
    float *tail;            /* P samples of overlap carried to the next block */
    float *work;            /* 2P time samples for the transforms */
    float *accumulator;     /* P + 1 complex values */
    size_t pos;             /* position inside the block */
} sp_conv;

int sp_conv_create(sp_conv **p);
int sp_conv_destroy(sp_conv **p);
int sp_conv_init(sp_data *sp, sp_conv *p, sp_ftbl *ft, SPFLOAT iPartLen);
int sp_conv_compute(sp_data *sp, sp_conv *p, SPFLOAT *in, SPFLOAT *out);

/* ---------------------------------------------------------------- levels and analysis: bal, ptrack, test */

/* bal: scales a signal so that its level follows a comparator's. Two one-pole power followers (the rms
 * coefficients, half-power point fixed at 10 Hz by init) give the gain sqrt(comparator / signal), or
 * sqrt(comparator) while the signal's power is 0; each output uses the gain of the sample before (0 at first). */
typedef struct sp_bal {
    SPFLOAT ihp;            /* half-power point in Hz, set to 10 by init */
    double c1, c2;          /* one-pole coefficients */
    double q, r;            /* running power of the signal and of the comparator */
    SPFLOAT a;              /* gain taken by the next output */
} sp_bal;

int sp_bal_create(sp_bal **p);
int sp_bal_destroy(sp_bal **p);
int sp_bal_init(sp_data *sp, sp_bal *p);
int sp_bal_compute(sp_data *sp, sp_bal *p, SPFLOAT *sig, SPFLOAT *comp, SPFLOAT *out);

/* ptrack: pitch and amplitude tracker on a short-time spectrum. Input (scaled by 32768) is gathered a hop at a
 * time; each full hop analyses the last two hops (the window) through a Hann window of height 2, applied in
 * frequency, at twice the window's resolution (sr / (4 hop) Hz a bin). The level is 3.333 ln(total power /
 * window) "dB", at least 0; amp is 10^((level - 92.3) / 20), updated every hop. Pitch is tried from a level of
 * 40 on: spectral peaks, each at the frequency its bin and both neighbours agree on, vote for the fundamentals
 * they could be harmonics of (1 to 16) on a 48-bins-per-octave histogram, and the best is refined from the
 * strongest peak near each of its harmonics. freq holds the last accepted estimate (100 Hz until the first).
 * init refuses (SP_NOT_OK, allocating nothing) a hop whose double is not a power of two from 128 to 8192 and a
 * peak count outside 1 ... 100; an object whose init failed outputs 0 and 0. */
typedef struct sp_ptrack {
    int ready;              /* 1 once init succeeded */
    int hopsize;            /* samples a hop */
    int winsize;            /* 2 hop */
    int maxpeaks;
    int count;              /* samples gathered in the current hop */
    SPFLOAT freq;           /* last accepted fundamental, Hz */
    SPFLOAT amp;            /* latest level, linear */
    float *window;          /* the last winsize scaled input samples, oldest first */
    float *fftin;           /* 2 winsize points (the window, then zeros) */
    void *fftout;           /* winsize + 1 complex bins of the plain (unweighted) window */
    void *spectrum;         /* winsize + 1 complex bins through the Hann window */
    void *fft;              /* real FFT plan of 2 winsize points */
    float *power;           /* winsize + 1 bin powers */
    float *peakFreq, *peakPower; /* maxpeaks + 1 peaks found in the last analysis */
    float *histogram;       /* votes over log frequency */
    int histogramSize;
} sp_ptrack;

int sp_ptrack_create(sp_ptrack **p);
int sp_ptrack_destroy(sp_ptrack **p);
int sp_ptrack_init(sp_data *sp, sp_ptrack *p, int ihopsize, int ipeaks);
int sp_ptrack_compute(sp_data *sp, sp_ptrack *p, SPFLOAT *in, SPFLOAT *freq, SPFLOAT *amp);

/* test: records up to `size` samples (further ones are ignored) into a zeroed buffer, and gives the MD5
 * (RFC 1321) of the whole buffer (size 32-bit floats in the machine's byte order) as 32 lower-case hex digits.
 * The digest may be asked for any number of times; it covers what is recorded by then. */
typedef struct sp_test {
    SPFLOAT *buffer;        /* size samples, zeroed at create */
    uint32_t size;
    uint32_t pos;           /* samples recorded */
} sp_test;

int sp_test_create(sp_test **t, uint32_t size);
int sp_test_destroy(sp_test **t);
int sp_test_add_sample(sp_test *t, SPFLOAT sample);
/* Writes the digest and its terminating NUL into hex (33 bytes). */
int sp_test_md5(sp_test *t, char hex[33]);

#ifdef __cplusplus
}
#endif

#endif
