/* Sine soft clip: lim sin(pi x / (2 lim)) inside +-lim, +-lim outside. The sine's scale comes from the current
 * lim on every sample, so the curve meets +-lim at the threshold whatever lim is. */
#include "sp_filter_support.h"

int sp_clip_create(sp_clip **p)
{
    SP_FILTER_CREATE(sp_clip, p);
    (*p)->lim = 1.0f;
    return SP_OK;
}

int sp_clip_destroy(sp_clip **p) { SP_FILTER_DESTROY(p); }

int sp_clip_init(sp_data *sp, sp_clip *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    p->lim = 1.0f;
    return SP_OK;
}

int sp_clip_compute(sp_data *sp, sp_clip *p, SPFLOAT *in, SPFLOAT *out)
{
    (void)sp;
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    const double lim = (double)p->lim;
    const double x = isfinite(*in) ? (double)*in : 0.0;
    if (!(lim > 0.0) || !isfinite(lim)) {
        *out = 0.0f;
        return SP_OK;
    }
    if (x >= lim) *out = (SPFLOAT)lim;
    else if (x <= -lim) *out = (SPFLOAT)-lim;
    else *out = (SPFLOAT)(lim * sin(SP_PI * x / (2.0 * lim)));
    return SP_OK;
}
