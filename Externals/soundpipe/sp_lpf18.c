/* Three-pole resonant low-pass: three bilinear one-pole stages, the last fed back through a tanh, and a tanh at
 * the output whose drive grows with dist. Coefficients follow the fields on every sample.
 * A stage is stable only while its pole kp stays inside the unit circle, which the tuning polynomial leaves at
 * about 0.86 of the way to half the rate; the cutoff is held there (beyond it the stages double every sample). */
#include "sp_filter_support.h"

static const double sp_lpf18_highest_kf = 0.85;

static void sp_lpf18_defaults(sp_lpf18 *p)
{
    p->cutoff = 1000.0f;
    p->res = 0.8f;
    p->dist = 2.0f;
}

static void sp_lpf18_clear(sp_lpf18 *p)
{
    p->a1 = p->a2 = p->a3 = p->lastIn = 0.0;
}

int sp_lpf18_create(sp_lpf18 **p)
{
    SP_FILTER_CREATE(sp_lpf18, p);
    sp_lpf18_defaults(*p);
    return SP_OK;
}

int sp_lpf18_destroy(sp_lpf18 **p) { SP_FILTER_DESTROY(p); }

int sp_lpf18_init(sp_data *sp, sp_lpf18 *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    sp_lpf18_defaults(p);
    sp_lpf18_clear(p);
    return SP_OK;
}

int sp_lpf18_compute(sp_data *sp, sp_lpf18 *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    const int sr = sp_filter_rate(sp);
    double kf = 2.0 * sp_filter_below_nyquist(p->cutoff, sr) / (double)sr;
    if (kf > sp_lpf18_highest_kf) kf = sp_lpf18_highest_kf;
    const double res = isfinite(p->res) ? (double)p->res : 0.0;
    const double dist = isfinite(p->dist) ? (double)p->dist : 0.0;
    const double kp = ((-2.7528 * kf + 3.0429) * kf + 1.718) * kf - 0.9984;
    const double kp1 = kp + 1.0;
    const double h = kp1 * 0.5;
    const double kres = res * (((-2.7079 * kp1 + 10.963) * kp1 - 14.934) * kp1 + 8.4974);
    const double gain = 1.0 + dist * (1.5 + 2.0 * res * (1.0 - kf));

    const double s0 = (double)*in - tanh(kres * p->a3);
    const double a1 = h * (s0 + p->lastIn) - kp * p->a1;
    const double a2 = h * (a1 + p->a1) - kp * p->a2;
    const double a3 = h * (a2 + p->a2) - kp * p->a3;
    p->lastIn = s0;
    p->a1 = sp_filter_flush(a1);
    p->a2 = sp_filter_flush(a2);
    p->a3 = sp_filter_flush(a3);
    if (!isfinite(p->a3)) {
        sp_lpf18_clear(p);
        *out = 0.0f;
        return SP_OK;
    }
    *out = (SPFLOAT)tanh(gain * p->a3);
    return SP_OK;
}
