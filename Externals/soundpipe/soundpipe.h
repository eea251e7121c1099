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
/* Moves the phase on as `count` computes would, without reading the table. */
int sp_osc_skip(sp_data *sp, sp_osc *osc, uint32_t count);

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
/* Outputs 1 on the first call after init and then every floor(sr * time) + 1 calls, else 0. The input is
 * ignored and may be NULL. */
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

#ifdef __cplusplus
}
#endif

#endif
