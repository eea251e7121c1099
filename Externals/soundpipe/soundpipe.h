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

#ifdef __cplusplus
}
#endif

#endif
