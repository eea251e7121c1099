/* First-order high-pass, the complement of tone: y[n] = c2 (y[n-1] + x[n] - x[n-1]). */
#include "sp_filter_support.h"

static void sp_atone_coefficients(const sp_data *sp, sp_atone *p)
{
    const int sr = sp_filter_rate(sp);
    const double hp = isfinite(p->hp) ? (double)p->hp : 0.0;
    /* b runs from 1 to 3, so the root stays real and c2 lies between about 0.17 and 1: hp = 0
       gives c2 = 1, hp = sr / 4 gives 2 - sqrt(3), about 0.27. */
    const double b = 2.0 - cos(2.0 * SP_PI * hp / (double)sr);
    p->c2 = b - sqrt(b * b - 1.0);
    p->cachedHp = p->hp;
    p->cachedSr = sr;
}

int sp_atone_create(sp_atone **p)
{
    SP_FILTER_CREATE(sp_atone, p);
    (*p)->hp = 1000.0f;
    return SP_OK;
}

int sp_atone_destroy(sp_atone **p) { SP_FILTER_DESTROY(p); }

int sp_atone_init(sp_data *sp, sp_atone *p)
{
    if (p == NULL) return SP_NOT_OK;
    /* Init overwrites hp, so a caller's own cutoff must be set afterwards; compute then notices
       the change and rederives c2. */
    p->hp = 1000.0f;
    p->y1 = p->x1 = 0.0;
    sp_atone_coefficients(sp, p);
    return SP_OK;
}

int sp_atone_compute(sp_data *sp, sp_atone *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->hp != p->cachedHp || sp_filter_rate(sp) != p->cachedSr) sp_atone_coefficients(sp, p);
    const double x = (double)*in;
    double y = p->c2 * (p->y1 + x - p->x1);
    /* A NaN or infinity must not enter y1 or x1, where the recursion would keep it in later
       outputs. */
    if (!isfinite(y)) y = 0.0;
    p->x1 = isfinite(x) ? x : 0.0;
    p->y1 = sp_filter_flush(y);
    *out = (SPFLOAT)y;
    return SP_OK;
}
