/* The section the four Butterworth modules share: direct form II, t = x - a3 t1 - a4 t2, y = a0 t + a1 t1 +
 * a2 t2, with coefficients redesigned whenever freq, bw or the rate change. Each module supplies its design. */
#ifndef SP_BUTTER_H
#define SP_BUTTER_H

#include "sp_filter_support.h"

/* Band edges nearer 0 than this are floored: the poles then stay inside the unit circle. */
#define SP_BUTTER_LEAST_BW 0.01

typedef void (*sp_butter_design)(double freq, double bw, int sr, double a[5]);

/* Coefficients that give silence (a design's guard for a zero frequency or band). */
static inline void sp_butter_silence(double a[5])
{
    a[0] = a[1] = a[2] = a[3] = a[4] = 0.0;
}

/* Coefficients that pass the input unchanged. */
static inline void sp_butter_pass(double a[5])
{
    sp_butter_silence(a);
    a[0] = 1.0;
}

static inline int sp_butter_create_with(sp_butter **p, SPFLOAT bw)
{
    SP_FILTER_CREATE(sp_butter, p);
    (*p)->freq = 1000.0f;
    (*p)->bw = bw;
    return SP_OK;
}

static inline int sp_butter_destroy(sp_butter **p) { SP_FILTER_DESTROY(p); }

static inline void sp_butter_redesign(const sp_data *sp, sp_butter *p, sp_butter_design design)
{
    const int sr = sp_filter_rate(sp);
    const double freq = isfinite(p->freq) ? (double)p->freq : 0.0;
    const double bw = isfinite(p->bw) ? (double)p->bw : 0.0;
    design(freq, bw, sr, p->a);
    p->cachedFreq = p->freq;
    p->cachedBw = p->bw;
    p->cachedSr = sr;
}

static inline int sp_butter_init_with(sp_data *sp, sp_butter *p, SPFLOAT bw, sp_butter_design design)
{
    if (p == NULL) return SP_NOT_OK;
    p->freq = 1000.0f;
    p->bw = bw;
    p->t1 = p->t2 = 0.0;
    sp_butter_redesign(sp, p, design);
    return SP_OK;
}

static inline int sp_butter_compute_with(sp_data *sp, sp_butter *p, SPFLOAT *in, SPFLOAT *out,
                                         sp_butter_design design)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->freq != p->cachedFreq || p->bw != p->cachedBw || sp_filter_rate(sp) != p->cachedSr) {
        sp_butter_redesign(sp, p, design);
    }
    const double *a = p->a;
    double t = (double)*in - a[3] * p->t1 - a[4] * p->t2;
    if (!isfinite(t)) t = p->t1 = p->t2 = 0.0;
    const double y = a[0] * t + a[1] * p->t1 + a[2] * p->t2;
    p->t2 = p->t1;
    p->t1 = sp_filter_flush(t);
    *out = (SPFLOAT)y;
    return SP_OK;
}

#endif
