/* Korg-35 style low-pass as a zero-delay-feedback structure of three trapezoidal one-poles: a low-pass into a
 * second low-pass whose output, scaled by K, feeds back through a high-pass. Saturation above 0 puts a tanh in
 * the loop. The output is the second low-pass itself, so K = 0 gives the plain two-pole low-pass rather than
 * silence (scaling by K and back would lose it). */
#include "sp_filter_support.h"

static void sp_wpkorg35_defaults(sp_wpkorg35 *p)
{
    p->cutoff = 1000.0f;
    p->res = 1.0f;
    p->saturation = 0.0f;
}

static void sp_wpkorg35_clear(sp_wpkorg35 *p)
{
    p->lpf1 = p->lpf2 = p->hpf = 0.0;
}

static void sp_wpkorg35_coefficients(const sp_data *sp, sp_wpkorg35 *p)
{
    const int sr = sp_filter_rate(sp);
    const double cutoff = sp_filter_below_nyquist(p->cutoff, sr);
    const double K = isfinite(p->res) ? (double)p->res : 0.0;
    const double g = tan(SP_PI * cutoff / (double)sr);
    const double G = g / (1.0 + g);
    p->G = G;
    p->beta2 = (K - K * G) / (1.0 + g);
    p->betaH = -1.0 / (1.0 + g);
    p->alpha = 1.0 / (1.0 - K * G + K * G * G);
    p->cachedCutoff = p->cutoff;
    p->cachedRes = p->res;
    p->cachedSr = sr;
}

/* Trapezoidal one-pole low-pass: returns the output and advances the state. */
static inline double sp_korg_onepole(double x, double G, double *z)
{
    const double v = (x - *z) * G;
    const double y = v + *z;
    *z = y + v;
    return y;
}

int sp_wpkorg35_create(sp_wpkorg35 **p)
{
    SP_FILTER_CREATE(sp_wpkorg35, p);
    sp_wpkorg35_defaults(*p);
    return SP_OK;
}

int sp_wpkorg35_destroy(sp_wpkorg35 **p) { SP_FILTER_DESTROY(p); }

int sp_wpkorg35_init(sp_data *sp, sp_wpkorg35 *p)
{
    if (p == NULL) return SP_NOT_OK;
    sp_wpkorg35_defaults(p);
    sp_wpkorg35_clear(p);
    sp_wpkorg35_coefficients(sp, p);
    return SP_OK;
}

int sp_wpkorg35_compute(sp_data *sp, sp_wpkorg35 *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->cutoff != p->cachedCutoff || p->res != p->cachedRes || sp_filter_rate(sp) != p->cachedSr) {
        sp_wpkorg35_coefficients(sp, p);
    }
    const double K = isfinite(p->res) ? (double)p->res : 0.0;
    const double y1 = sp_korg_onepole((double)*in, p->G, &p->lpf1);
    const double feedback = p->betaH * p->hpf + p->beta2 * p->lpf2;
    double u = p->alpha * (y1 + feedback);
    if (p->saturation > 0.0f) u = tanh((double)p->saturation * u);
    const double y = sp_korg_onepole(u, p->G, &p->lpf2);
    (void)sp_korg_onepole(K * y, p->G, &p->hpf);
    p->lpf1 = sp_filter_flush(p->lpf1);
    p->lpf2 = sp_filter_flush(p->lpf2);
    p->hpf = sp_filter_flush(p->hpf);
    if (!isfinite(y)) {
        sp_wpkorg35_clear(p);
        *out = 0.0f;
        return SP_OK;
    }
    *out = (SPFLOAT)y;
    return SP_OK;
}
