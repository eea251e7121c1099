/* Balance: the signal's gain follows the ratio of two running powers, the comparator's over the signal's. Both
 * powers are one-pole low-passes of the squared inputs with the rms module's coefficients at 10 Hz. The gain is
 * applied one sample late, as a control value computed after each output. */
#include "sp_filter_support.h"

static const SPFLOAT sp_bal_ihp = 10.0f;

int sp_bal_create(sp_bal **p)
{
    SP_FILTER_CREATE(sp_bal, p);
    (*p)->ihp = sp_bal_ihp;
    return SP_OK;
}

int sp_bal_destroy(sp_bal **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_bal_init(sp_data *sp, sp_bal *p)
{
    if (p == NULL) return SP_NOT_OK;
    p->ihp = sp_bal_ihp;
    const double b = 2.0 - cos(2.0 * SP_PI * (double)p->ihp / (double)sp_filter_rate(sp));
    p->c2 = b - sqrt(b * b - 1.0);
    p->c1 = 1.0 - p->c2;
    p->q = 0.0;
    p->r = 0.0;
    p->a = 0.0f;
    return SP_OK;
}

int sp_bal_compute(sp_data *sp, sp_bal *p, SPFLOAT *sig, SPFLOAT *comp, SPFLOAT *out)
{
    (void)sp;
    if (p == NULL || sig == NULL || comp == NULL || out == NULL) return SP_NOT_OK;
    const double x = *sig, y = *comp;
    double q = p->c1 * x * x + p->c2 * p->q;
    double r = p->c1 * y * y + p->c2 * p->r;
    /* A non-finite sample would hold a follower at infinity or NaN for good: it is left out. */
    if (!isfinite(q)) q = p->q;
    if (!isfinite(r)) r = p->r;
    p->q = sp_filter_flush(q);
    p->r = sp_filter_flush(r);
    *out = isfinite(*sig) ? *sig * p->a : 0.0f;
    const double gain = p->q > 0.0 ? sqrt(p->r / p->q) : sqrt(p->r);
    p->a = isfinite(gain) ? (SPFLOAT)gain : 0.0f;
    return SP_OK;
}
