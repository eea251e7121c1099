/* Band equaliser built on a second-order allpass A centred on freq: y = (A + x + gain (x - A)) / 2, which is
 * gain at freq and unity away from it. The bandwidth is floored and kept below half the rate, so the allpass
 * poles stay inside the unit circle as it nears 0 (at 0 they would sit on it). */
#include "sp_filter_support.h"

static const double sp_eqfil_least_bw = 0.01;

static void sp_eqfil_defaults(sp_eqfil *p)
{
    p->freq = 1000.0f;
    p->bw = 125.0f;
    p->gain = 2.0f;
}

static void sp_eqfil_coefficients(const sp_data *sp, sp_eqfil *p)
{
    const int sr = sp_filter_rate(sp);
    const double freq = isfinite(p->freq) ? (double)p->freq : 0.0;
    double bw = sp_filter_below_nyquist(p->bw, sr);
    if (bw < sp_eqfil_least_bw) bw = sp_eqfil_least_bw;
    const double c = tan(SP_PI * bw / (double)sr);
    p->d = cos(2.0 * SP_PI * freq / (double)sr);
    p->a = (1.0 - c) / (1.0 + c);
    p->cachedFreq = p->freq;
    p->cachedBw = p->bw;
    p->cachedSr = sr;
}

int sp_eqfil_create(sp_eqfil **p)
{
    SP_FILTER_CREATE(sp_eqfil, p);
    sp_eqfil_defaults(*p);
    return SP_OK;
}

int sp_eqfil_destroy(sp_eqfil **p) { SP_FILTER_DESTROY(p); }

int sp_eqfil_init(sp_data *sp, sp_eqfil *p)
{
    if (p == NULL) return SP_NOT_OK;
    sp_eqfil_defaults(p);
    p->z1 = p->z2 = 0.0;
    sp_eqfil_coefficients(sp, p);
    return SP_OK;
}

int sp_eqfil_compute(sp_data *sp, sp_eqfil *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->freq != p->cachedFreq || p->bw != p->cachedBw || sp_filter_rate(sp) != p->cachedSr) {
        sp_eqfil_coefficients(sp, p);
    }
    double x = (double)*in;
    if (!isfinite(x)) x = 0.0;
    const double gain = isfinite(p->gain) ? (double)p->gain : 1.0;
    const double da = p->d * (1.0 + p->a);
    const double w = x + da * p->z1 - p->a * p->z2;
    const double A = p->a * w - da * p->z1 + p->z2;
    p->z2 = p->z1;
    p->z1 = sp_filter_flush(w);
    *out = (SPFLOAT)(0.5 * (A + x + gain * (x - A)));
    return SP_OK;
}
