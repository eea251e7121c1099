/* Table oscillator with linear interpolation. The phase is a 24-bit fixed-point fraction of a cycle; the table
 * index is taken as phase * size / 2^24, which equals the classic "phase >> lobits" for power-of-two sizes and
 * stays inside the table for any other size. The increment comes from the context's current rate, so a table
 * made at another rate does not detune the oscillator. */
#include "soundpipe.h"

#include <math.h>
#include <stdlib.h>

int sp_osc_create(sp_osc **osc)
{
    if (osc == NULL) return SP_NOT_OK;
    *osc = (sp_osc *)calloc(1, sizeof(sp_osc));
    if (*osc == NULL) return SP_NOT_OK;
    (*osc)->freq = 440.0f;
    (*osc)->amp = 0.2f;
    return SP_OK;
}

int sp_osc_destroy(sp_osc **osc)
{
    if (osc == NULL || *osc == NULL) return SP_NOT_OK;
    free(*osc);
    *osc = NULL;
    return SP_OK;
}

int sp_osc_init(sp_data *sp, sp_osc *osc, sp_ftbl *ft, SPFLOAT iphs)
{
    (void)sp;
    if (osc == NULL) return SP_NOT_OK;
    osc->freq = 440.0f;
    osc->amp = 0.2f;
    osc->tbl = ft;
    osc->iphs = fabsf(iphs);
    osc->inc = 0;
    osc->cachedFreq = 0.0f;
    osc->cachedSr = 0;
    double cycles = isfinite(osc->iphs) ? fmod((double)osc->iphs, 1.0) : 0.0;
    osc->lphs = (int32_t)((int64_t)(cycles * (double)SP_FT_MAXLEN) & SP_FT_PHMASK);
    return SP_OK;
}

/* Phase increment for one sample, reduced to one cycle so any frequency wraps instead of overflowing. */
static int32_t sp_osc_increment(const sp_data *sp, SPFLOAT freq)
{
    const int sr = (sp != NULL && sp->sr > 0) ? sp->sr : 44100;
    const double inc = (double)freq * (double)SP_FT_MAXLEN / (double)sr;
    if (!isfinite(inc)) return 0;
    return (int32_t)(llrint(fmod(inc, (double)SP_FT_MAXLEN)) & SP_FT_PHMASK);
}

/* The table at a phase, interpolated and scaled. */
static inline SPFLOAT sp_osc_read(const sp_ftbl *ft, uint32_t phase, SPFLOAT amp)
{
    const uint64_t scaled = (uint64_t)phase * (uint64_t)ft->size;
    const size_t index = (size_t)(scaled >> 24);
    const SPFLOAT frac = (SPFLOAT)(scaled & SP_FT_PHMASK) * (1.0f / (SPFLOAT)SP_FT_MAXLEN);
    const size_t next = index + 1 < ft->size ? index + 1 : 0;
    const SPFLOAT v1 = ft->tbl[index];
    const SPFLOAT v2 = ft->tbl[next];
    return amp * (v1 + (v2 - v1) * frac);
}

/* Derives the increment again if the frequency or the context's rate moved since it was last derived. */
static void sp_osc_follow(const sp_data *sp, sp_osc *osc)
{
    const int sr = sp != NULL ? sp->sr : 0;
    if (osc->freq != osc->cachedFreq || sr != osc->cachedSr) {
        osc->inc = sp_osc_increment(sp, osc->freq);
        osc->cachedFreq = osc->freq;
        osc->cachedSr = sr;
    }
}

int sp_osc_compute(sp_data *sp, sp_osc *osc, SPFLOAT *in, SPFLOAT *out)
{
    (void)in;
    if (osc == NULL || out == NULL) return SP_NOT_OK;
    const sp_ftbl *ft = osc->tbl;
    if (ft == NULL || ft->tbl == NULL || ft->size == 0) {
        *out = 0.0f;
        return SP_OK;
    }
    *out = sp_osc_read(ft, (uint32_t)osc->lphs, osc->amp);
    sp_osc_follow(sp, osc);
    osc->lphs = (int32_t)(((uint32_t)osc->lphs + (uint32_t)osc->inc) & SP_FT_PHMASK);
    return SP_OK;
}

int sp_osc_compute_block(sp_data *sp, sp_osc *osc, SPFLOAT *out, uint32_t count)
{
    if (osc == NULL || (out == NULL && count > 0)) return SP_NOT_OK;
    const sp_ftbl *ft = osc->tbl;
    if (ft == NULL || ft->tbl == NULL || ft->size == 0) {
        for (uint32_t i = 0; i < count; ++i) out[i] = 0.0f;
        return SP_OK;
    }
    if (count == 0) return SP_OK;
    /* The first sample's output does not depend on the increment: deriving it before is the same as after. */
    sp_osc_follow(sp, osc);
    const SPFLOAT amp = osc->amp;
    const uint32_t inc = (uint32_t)osc->inc;
    uint32_t phase = (uint32_t)osc->lphs;
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = sp_osc_read(ft, phase, amp);
        phase = (phase + inc) & SP_FT_PHMASK;
    }
    osc->lphs = (int32_t)phase;
    return SP_OK;
}

int sp_osc_skip(sp_data *sp, sp_osc *osc, uint32_t count)
{
    if (osc == NULL) return SP_NOT_OK;
    const sp_ftbl *ft = osc->tbl;
    if (ft == NULL || ft->tbl == NULL || ft->size == 0 || count == 0) return SP_OK;
    sp_osc_follow(sp, osc);
    /* The phase wraps at 2^24, which divides 2^32: one product wraps as the steps would one by one. */
    osc->lphs = (int32_t)(((uint32_t)osc->lphs + (uint32_t)osc->inc * count) & SP_FT_PHMASK);
    return SP_OK;
}
