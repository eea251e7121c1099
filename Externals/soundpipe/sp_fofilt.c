/* Formant filter: two resonators at the same frequency, each w = x + 2 r cos(theta) w1 - r^2 w2 with output
 * w - w2 (zeros at DC and half the rate). The decay resonator minus the attack resonator gives an impulse
 * response that rises over atk seconds and falls over dec seconds. A time of 0 or less gives radius 0. */
#include "sp_filter_support.h"

static void sp_fofilt_defaults(sp_fofilt *p)
{
    p->freq = 1000.0f;
    p->atk = 0.007f;
    p->dec = 0.04f;
}

static double sp_fofilt_radius(double sinTheta, double seconds, int sr)
{
    if (!isfinite(seconds) || seconds <= 0.0) return 0.0;
    return pow(10.0, (sinTheta - 3.0) / (seconds * (double)sr));
}

static void sp_fofilt_coefficients(const sp_data *sp, sp_fofilt *p)
{
    const int sr = sp_filter_rate(sp);
    const double theta = 2.0 * SP_PI * sp_filter_below_nyquist(p->freq, sr) / (double)sr;
    const double sinTheta = sin(theta);
    p->cosTheta2 = 2.0 * cos(theta);
    p->atkRadius = sp_fofilt_radius(sinTheta, p->atk, sr);
    p->decRadius = sp_fofilt_radius(sinTheta, p->dec, sr);
    p->cachedFreq = p->freq;
    p->cachedAtk = p->atk;
    p->cachedDec = p->dec;
    p->cachedSr = sr;
}

/* One resonator step: returns w - w2 and advances the state. */
static inline double sp_fofilt_resonate(double x, double r, double cos2, double *w1, double *w2)
{
    const double w = x + r * cos2 * *w1 - r * r * *w2;
    const double y = w - *w2;
    *w2 = *w1;
    *w1 = sp_filter_flush(w);
    return y;
}

int sp_fofilt_create(sp_fofilt **p)
{
    SP_FILTER_CREATE(sp_fofilt, p);
    sp_fofilt_defaults(*p);
    return SP_OK;
}

int sp_fofilt_destroy(sp_fofilt **p) { SP_FILTER_DESTROY(p); }

int sp_fofilt_init(sp_data *sp, sp_fofilt *p)
{
    if (p == NULL) return SP_NOT_OK;
    sp_fofilt_defaults(p);
    p->atk1 = p->atk2 = p->dec1 = p->dec2 = 0.0;
    sp_fofilt_coefficients(sp, p);
    return SP_OK;
}

int sp_fofilt_compute(sp_data *sp, sp_fofilt *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->freq != p->cachedFreq || p->atk != p->cachedAtk || p->dec != p->cachedDec ||
        sp_filter_rate(sp) != p->cachedSr) {
        sp_fofilt_coefficients(sp, p);
    }
    double x = (double)*in;
    if (!isfinite(x)) x = 0.0;
    const double decay = sp_fofilt_resonate(x, p->decRadius, p->cosTheta2, &p->dec1, &p->dec2);
    const double attack = sp_fofilt_resonate(x, p->atkRadius, p->cosTheta2, &p->atk1, &p->atk2);
    *out = (SPFLOAT)(decay - attack);
    return SP_OK;
}
