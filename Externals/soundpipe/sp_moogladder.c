/* Four-pole transistor-ladder low-pass: four nonlinear one-pole stages in a feedback loop, run twice per sample
 * (two half-samples with the same input) and averaged over the last half-sample.
 *
 * The thermal constant V sets the level at which the tanh stages saturate; the small-signal response does not
 * depend on it (tune carries 1/V). The published constant, 0.000025, was chosen for samples on a 32768 full
 * scale: on our full scale of 1 it lets a self-oscillating loop (res past about 1) grow to thousands of times
 * full scale before the stages saturate. 0.25 keeps every stage exactly linear up to twice full scale, so
 * ordinary signals filter as before, and the saturation holds self-oscillation near full scale. */
#include "sp_filter_support.h"

static const double sp_moog_thermal = 0.25;

static void sp_moogladder_defaults(sp_moogladder *p)
{
    p->freq = 1000.0f;
    p->res = 0.4f;
}

/* tanh as the ladder uses it: linear for small arguments, clipped for large ones. */
static inline double sp_moog_tanh(double z)
{
    const double a = fabs(z);
    if (a < 0.5) return z;
    if (a >= 4.0) return z > 0.0 ? 1.0 : -1.0;
    return tanh(z);
}

static void sp_moogladder_coefficients(const sp_data *sp, sp_moogladder *p)
{
    const int sr = sp_filter_rate(sp);
    const double fc = sp_filter_below_nyquist(p->freq, sr) / (double)sr;
    const double f = fc * 0.5; /* two iterations per sample */
    const double fc2 = fc * fc;
    const double fc3 = fc2 * fc;
    const double fcr = 1.8730 * fc3 + 0.4955 * fc2 - 0.6490 * fc + 0.9988;
    const double acr = -3.9364 * fc2 + 1.8409 * fc + 0.9968;
    const double res = (isfinite(p->res) && p->res > 0.0f) ? (double)p->res : 0.0;
    p->tune = (1.0 - exp(-2.0 * SP_PI * f * fcr)) / sp_moog_thermal;
    p->res4 = 4.0 * res * acr;
    p->cachedFreq = p->freq;
    p->cachedRes = p->res;
    p->cachedSr = sr;
}

int sp_moogladder_create(sp_moogladder **p)
{
    SP_FILTER_CREATE(sp_moogladder, p);
    sp_moogladder_defaults(*p);
    return SP_OK;
}

int sp_moogladder_destroy(sp_moogladder **p) { SP_FILTER_DESTROY(p); }

static void sp_moogladder_clear(sp_moogladder *p)
{
    for (int i = 0; i < 4; ++i) p->stage[i] = 0.0;
    for (int i = 0; i < 3; ++i) p->stageTanh[i] = 0.0;
    p->lastStage4 = 0.0;
    p->output = 0.0;
}

int sp_moogladder_init(sp_data *sp, sp_moogladder *p)
{
    if (p == NULL) return SP_NOT_OK;
    sp_moogladder_defaults(p);
    sp_moogladder_clear(p);
    sp_moogladder_coefficients(sp, p);
    return SP_OK;
}

int sp_moogladder_compute(sp_data *sp, sp_moogladder *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->freq != p->cachedFreq || p->res != p->cachedRes || sp_filter_rate(sp) != p->cachedSr) {
        sp_moogladder_coefficients(sp, p);
    }
    const double V = sp_moog_thermal;
    const double tune = p->tune;
    for (int half = 0; half < 2; ++half) {
        const double u = (double)*in - p->res4 * p->output;
        p->stage[0] += tune * (sp_moog_tanh(V * u) - p->stageTanh[0]);
        p->stageTanh[0] = sp_moog_tanh(V * p->stage[0]);
        p->stage[1] += tune * (p->stageTanh[0] - p->stageTanh[1]);
        p->stageTanh[1] = sp_moog_tanh(V * p->stage[1]);
        p->stage[2] += tune * (p->stageTanh[1] - p->stageTanh[2]);
        p->stageTanh[2] = sp_moog_tanh(V * p->stage[2]);
        p->stage[3] += tune * (p->stageTanh[2] - sp_moog_tanh(V * p->stage[3]));
        p->output = (p->stage[3] + p->lastStage4) * 0.5;
        p->lastStage4 = p->stage[3];
    }
    for (int i = 0; i < 4; ++i) p->stage[i] = sp_filter_flush(p->stage[i]);
    p->output = sp_filter_flush(p->output);
    if (!isfinite(p->output)) {
        /* A non-finite input would stay in the loop for good: start again from silence. */
        sp_moogladder_clear(p);
        *out = 0.0f;
        return SP_OK;
    }
    *out = (SPFLOAT)p->output;
    return SP_OK;
}
