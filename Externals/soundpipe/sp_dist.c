/* Modified tanh waveshaper: (e^(s1 x) - e^(s2 x)) / cosh(P x) * Q with P = 6.5536 pregain,
 * s1 = 4.096 shape1 + P, s2 = 4.096 shape2 - P and Q = 0.30517578 postgain. The quotient is taken with every
 * exponent moved down by |P x|, in double, so that it never overflows where the true value is finite; where the
 * true value is beyond a float it is held at the largest float. */
#include "sp_filter_support.h"

#include <float.h>

static double sp_dist_finite(SPFLOAT v) { return isfinite(v) ? (double)v : 0.0; }

/* e^v, with v held where a double still carries it. */
static double sp_dist_exp(double v) { return exp(v < 700.0 ? v : 700.0); }

static void sp_dist_defaults(sp_dist *p)
{
    p->pregain = 2.0f;
    p->postgain = 0.5f;
    p->shape1 = 0.0f;
    p->shape2 = 0.0f;
    p->mode = 0.0f;
}

int sp_dist_create(sp_dist **p)
{
    SP_FILTER_CREATE(sp_dist, p);
    sp_dist_defaults(*p);
    return SP_OK;
}

int sp_dist_destroy(sp_dist **p) { SP_FILTER_DESTROY(p); }

int sp_dist_init(sp_data *sp, sp_dist *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    sp_dist_defaults(p);
    return SP_OK;
}

int sp_dist_compute(sp_data *sp, sp_dist *p, SPFLOAT *in, SPFLOAT *out)
{
    (void)sp;
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    const double x = sp_dist_finite(*in);
    const double pre = 6.5536 * sp_dist_finite(p->pregain);
    const double s1 = 4.096 * sp_dist_finite(p->shape1) + pre;
    const double s2 = 4.096 * sp_dist_finite(p->shape2) - pre;
    const double post = 0.30517578 * sp_dist_finite(p->postgain);

    /* cosh(P x) e^-m = (1 + e^-2m) / 2 with m = |P x|. */
    const double m = fabs(pre * x);
    const double numerator = sp_dist_exp(s1 * x - m) - sp_dist_exp(s2 * x - m);
    const double denominator = 0.5 * (1.0 + exp(-2.0 * m));
    double y = numerator / denominator * post;
    if (!(y == y)) y = 0.0;
    if (y > FLT_MAX) y = FLT_MAX;
    if (y < -FLT_MAX) y = -FLT_MAX;
    *out = (SPFLOAT)y;
    return SP_OK;
}
