/* Diode-ladder style resonant low-pass: three states integrated with a fixed Euler step, a resonance feedback
 * made asymmetric by a logistic term, and a cubic distortion in the middle stage. The step does not depend on
 * the rate, so the cutoff is that of 44.1 kHz and moves with other rates.
 * The middle stage follows a cubic soft clip of the first, driven harder as dist grows. A cubic term that adds
 * to the stage's own growth runs away within a few hundred samples of an ordinary tone; following a bounded
 * target keeps every state bounded, since each stage's step moves it less than the whole way to its target. */
#include "sp_filter_support.h"

static const double sp_tbvcf_step = 0.001;

/* Unity gain for small signals; a cubic knee that adds odd harmonics as drive * x nears 1; bounded by 2/(3 drive). */
static inline double sp_tbvcf_soft_clip(double x, double drive)
{
    const double u = drive * x;
    if (u >= 1.0) return 2.0 / (3.0 * drive);
    if (u <= -1.0) return -2.0 / (3.0 * drive);
    return (u - u * u * u / 3.0) / drive;
}

static void sp_tbvcf_defaults(sp_tbvcf *p)
{
    p->fco = 500.0f;
    p->res = 0.8f;
    p->dist = 2.0f;
    p->asym = 0.5f;
}

static void sp_tbvcf_clear(sp_tbvcf *p)
{
    p->y = p->y1 = p->y2 = 0.0;
}

int sp_tbvcf_create(sp_tbvcf **p)
{
    SP_FILTER_CREATE(sp_tbvcf, p);
    sp_tbvcf_defaults(*p);
    return SP_OK;
}

int sp_tbvcf_destroy(sp_tbvcf **p) { SP_FILTER_DESTROY(p); }

int sp_tbvcf_init(sp_data *sp, sp_tbvcf *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    sp_tbvcf_defaults(p);
    sp_tbvcf_clear(p);
    return SP_OK;
}

int sp_tbvcf_compute(sp_data *sp, sp_tbvcf *p, SPFLOAT *in, SPFLOAT *out)
{
    (void)sp;
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    const double h = sp_tbvcf_step;
    const double dist = (isfinite(p->dist) && p->dist > 0.0f) ? (double)p->dist : 0.0;
    const double fco = (isfinite(p->fco) && p->fco > 0.0f) ? (double)p->fco : 0.0;
    const double res = isfinite(p->res) ? (double)p->res : 0.0;
    const double asym = isfinite(p->asym) ? (double)p->asym : 0.0;

    const double q1 = res / (1.0 + sqrt(dist));
    const double F = pow(fco * 260.0 / (1.0 + q1 * 0.5), 0.58);
    const double q = q1 * F * F * 0.0005;
    const double c = F / 8.0;

    const double x = (double)*in;
    const double y = p->y;
    const double fb = q * y / (1.0 + exp(-3.0 * y) * asym);
    p->y1 += h * ((x - p->y1) * c - fb);
    p->y2 += h * ((sp_tbvcf_soft_clip(p->y1, 1.0 + dist) - p->y2) * c);
    p->y += h * ((p->y2 - p->y) * c);

    p->y = sp_filter_flush(p->y);
    p->y1 = sp_filter_flush(p->y1);
    p->y2 = sp_filter_flush(p->y2);
    const SPFLOAT result = (SPFLOAT)(p->y * c / 1000.0 * (1.0 + q1) * 3.2);
    if (!isfinite(result)) {
        sp_tbvcf_clear(p);
        *out = 0.0f;
        return SP_OK;
    }
    *out = result;
    return SP_OK;
}
