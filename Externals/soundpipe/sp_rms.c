/* Running RMS: a one-pole low-pass (the "tone" filter) over the squared input, then a square root.
 * The half-power point ihp defaults to 10 Hz and is honoured whenever the caller sets it, before init or later:
 * the coefficients follow the field. */
#include "soundpipe.h"

#include <math.h>
#include <stdlib.h>

static const SPFLOAT sp_rms_default_ihp = 10.0f;

static void sp_rms_coefficients(const sp_data *sp, sp_rms *p)
{
    const int sr = (sp != NULL && sp->sr > 0) ? sp->sr : 44100;
    const double ihp = (isfinite(p->ihp) && p->ihp > 0.0f) ? (double)p->ihp : (double)sp_rms_default_ihp;
    const double b = 2.0 - cos(2.0 * 3.14159265358979323846 * ihp / (double)sr);
    const double c2 = b - sqrt(b * b - 1.0);
    p->c2 = (SPFLOAT)c2;
    p->c1 = (SPFLOAT)(1.0 - c2);
    p->cachedIhp = p->ihp;
}

int sp_rms_create(sp_rms **p)
{
    if (p == NULL) return SP_NOT_OK;
    *p = (sp_rms *)calloc(1, sizeof(sp_rms));
    if (*p == NULL) return SP_NOT_OK;
    (*p)->ihp = sp_rms_default_ihp;
    return SP_OK;
}

int sp_rms_destroy(sp_rms **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_rms_init(sp_data *sp, sp_rms *p)
{
    if (p == NULL) return SP_NOT_OK;
    p->prvq = 0.0f;
    sp_rms_coefficients(sp, p);
    return SP_OK;
}

int sp_rms_refresh(sp_data *sp, sp_rms *p)
{
    if (p == NULL) return SP_NOT_OK;
    if (p->ihp != p->cachedIhp) sp_rms_coefficients(sp, p);
    return SP_OK;
}

int sp_rms_compute(sp_data *sp, sp_rms *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->ihp != p->cachedIhp) sp_rms_coefficients(sp, p);
    const SPFLOAT q = sp_rms_step(p->c1, p->c2, p->prvq, *in);
    p->prvq = q;
    *out = sqrtf(q);
    return SP_OK;
}
