/* First-order low-pass whose half-power point is hp: y = c1 x + c2 y[n-1]. */
#include "sp_filter_support.h"

/* The gain at DC is c1 / (1 - c2) = 1 whenever c2 is below 1. With hp at a quarter of the rate, b
   is 2, c2 is 2 - sqrt(3) = 0.268 and c1 is 0.732. A non-finite hp counts as 0, which gives c2 = 1
   and c1 = 0. */
static void sp_tone_coefficients(const sp_data *sp, sp_tone *p)
{
    const int sr = sp_filter_rate(sp);
    const double hp = isfinite(p->hp) ? (double)p->hp : 0.0;
    const double b = 2.0 - cos(2.0 * SP_PI * hp / (double)sr);
    p->c2 = b - sqrt(b * b - 1.0);
    p->c1 = 1.0 - p->c2;
    p->cachedHp = p->hp;
    p->cachedSr = sr;
}

int sp_tone_create(sp_tone **p)
{
    SP_FILTER_CREATE(sp_tone, p);
    (*p)->hp = 1000.0f;
    return SP_OK;
}

int sp_tone_destroy(sp_tone **p) { SP_FILTER_DESTROY(p); }

int sp_tone_init(sp_data *sp, sp_tone *p)
{
    if (p == NULL) return SP_NOT_OK;
    p->hp = 1000.0f;
    p->y1 = 0.0;
    sp_tone_coefficients(sp, p);
    return SP_OK;
}

int sp_tone_compute(sp_data *sp, sp_tone *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->hp != p->cachedHp || sp_filter_rate(sp) != p->cachedSr) sp_tone_coefficients(sp, p);
    double y = p->c1 * (double)*in + p->c2 * p->y1;
    /* A non-finite y kept in y1 would return through c2 in the samples that follow. */
    if (!isfinite(y)) y = 0.0;
    p->y1 = sp_filter_flush(y);
    *out = (SPFLOAT)y;
    return SP_OK;
}
