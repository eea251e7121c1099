/* Modal resonator: a mass-spring-damper discretised so that v[n] = a0 x[n-1] - a1 v[n-1] - a2 v[n-2], output
 * d v[n]; the input reaches it one sample late.
 * A q of 0 would make the coefficients 0 * infinity (NaN for good), so q is floored. The discretisation is
 * stable only below sr / pi, so the frequency is held under that. */
#include "sp_filter_support.h"

static const double sp_mode_least_q = 0.01;
static const double sp_mode_least_freq = 1.0;
static const double sp_mode_highest_freq_ratio = 0.3; /* of the rate; sr / pi is 0.318 of it */

static void sp_mode_defaults(sp_mode *p)
{
    p->freq = 500.0f;
    p->q = 50.0f;
}

static void sp_mode_coefficients(const sp_data *sp, sp_mode *p)
{
    const int sr = sp_filter_rate(sp);
    double freq = isfinite(p->freq) ? (double)p->freq : sp_mode_least_freq;
    if (freq < sp_mode_least_freq) freq = sp_mode_least_freq;
    if (freq > sp_mode_highest_freq_ratio * sr) freq = sp_mode_highest_freq_ratio * sr;
    double q = isfinite(p->q) ? (double)p->q : sp_mode_least_q;
    if (q < sp_mode_least_q) q = sp_mode_least_q;
    const double alpha = (double)sr / (2.0 * SP_PI * freq);
    const double beta = alpha * alpha;
    p->d = alpha * 0.5;
    p->a0 = 1.0 / (beta + p->d / q);
    p->a1 = p->a0 * (1.0 - 2.0 * beta);
    p->a2 = p->a0 * (beta - p->d / q);
    p->cachedFreq = p->freq;
    p->cachedQ = p->q;
    p->cachedSr = sr;
}

int sp_mode_create(sp_mode **p)
{
    SP_FILTER_CREATE(sp_mode, p);
    sp_mode_defaults(*p);
    return SP_OK;
}

int sp_mode_destroy(sp_mode **p) { SP_FILTER_DESTROY(p); }

int sp_mode_init(sp_data *sp, sp_mode *p)
{
    if (p == NULL) return SP_NOT_OK;
    sp_mode_defaults(p);
    p->x1 = p->v1 = p->v2 = 0.0;
    sp_mode_coefficients(sp, p);
    return SP_OK;
}

int sp_mode_compute(sp_data *sp, sp_mode *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->freq != p->cachedFreq || p->q != p->cachedQ || sp_filter_rate(sp) != p->cachedSr) {
        sp_mode_coefficients(sp, p);
    }
    double v = p->a0 * p->x1 - p->a1 * p->v1 - p->a2 * p->v2;
    if (!isfinite(v)) v = p->v1 = 0.0;
    p->x1 = isfinite(*in) ? (double)*in : 0.0;
    p->v2 = p->v1;
    p->v1 = sp_filter_flush(v);
    *out = (SPFLOAT)(p->d * v);
    return SP_OK;
}
