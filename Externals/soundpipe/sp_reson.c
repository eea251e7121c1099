/* Two-pole resonator without gain scaling: y = x + c2 y[n-1] - c3 y[n-2], poles at radius sqrt(c3) and angle
 * 2 pi freq / sr. Its gain at the centre is far above 1.
 * A bandwidth of 0 would put the poles on the unit circle, an undamped oscillator that grows with resonant
 * input; the bandwidth is floored so the poles stay inside. */
#include "sp_filter_support.h"

static const double sp_reson_least_bw = 0.01;

static void sp_reson_defaults(sp_reson *p)
{
    p->freq = 4000.0f;
    p->bw = 1000.0f;
}

static void sp_reson_coefficients(const sp_data *sp, sp_reson *p)
{
    const int sr = sp_filter_rate(sp);
    const double freq = isfinite(p->freq) ? (double)p->freq : 0.0;
    double bw = isfinite(p->bw) ? fabs((double)p->bw) : 0.0;
    if (bw < sp_reson_least_bw) bw = sp_reson_least_bw;
    const double c3 = exp(-2.0 * SP_PI * bw / (double)sr);
    p->c3 = c3;
    p->c2 = 4.0 * c3 * cos(2.0 * SP_PI * freq / (double)sr) / (1.0 + c3);
    p->cachedFreq = p->freq;
    p->cachedBw = p->bw;
    p->cachedSr = sr;
}

int sp_reson_create(sp_reson **p)
{
    SP_FILTER_CREATE(sp_reson, p);
    sp_reson_defaults(*p);
    return SP_OK;
}

int sp_reson_destroy(sp_reson **p) { SP_FILTER_DESTROY(p); }

int sp_reson_init(sp_data *sp, sp_reson *p)
{
    if (p == NULL) return SP_NOT_OK;
    sp_reson_defaults(p);
    p->y1 = p->y2 = 0.0;
    sp_reson_coefficients(sp, p);
    return SP_OK;
}

int sp_reson_compute(sp_data *sp, sp_reson *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->freq != p->cachedFreq || p->bw != p->cachedBw || sp_filter_rate(sp) != p->cachedSr) {
        sp_reson_coefficients(sp, p);
    }
    double y = (double)*in + p->c2 * p->y1 - p->c3 * p->y2;
    if (!isfinite(y)) y = p->y1 = 0.0;
    p->y2 = p->y1;
    p->y1 = sp_filter_flush(y);
    *out = (SPFLOAT)y;
    return SP_OK;
}
