/* Second-order equaliser section: peaking (gain v at fc), low shelf (v below fc) or high shelf (v above fc),
 * designed by the bilinear transform and run in direct form I.
 * A q of 0 would divide by zero and leave the state non-finite for good, so q is floored; the mode is part of
 * the cached design, so changing it alone takes effect. */
#include "sp_filter_support.h"

static const double sp_pareq_least_q = 0.001;
static const double sp_pareq_least_fc = 1.0;

static void sp_pareq_defaults(sp_pareq *p)
{
    p->fc = 1000.0f;
    p->v = 1.0f;
    p->q = 0.707f;
    p->mode = 0.0f;
}

static void sp_pareq_coefficients(const sp_data *sp, sp_pareq *p)
{
    const int sr = sp_filter_rate(sp);
    double fc = sp_filter_below_nyquist(p->fc, sr);
    if (fc < sp_pareq_least_fc) fc = sp_pareq_least_fc;
    const double v = (isfinite(p->v) && p->v > 0.0f) ? (double)p->v : 0.0;
    double q = isfinite(p->q) ? (double)p->q : sp_pareq_least_q;
    if (q < sp_pareq_least_q) q = sp_pareq_least_q;
    const int mode = isfinite(p->mode) ? (int)p->mode : 0;
    const double omega = 2.0 * SP_PI * fc / (double)sr;

    double b0, b1, b2, a0, a1, a2;
    if (mode == 1 || mode == 2) {
        const double k = mode == 1 ? tan(omega * 0.5) : tan((SP_PI - omega) * 0.5);
        const double root = sqrt(2.0 * v);
        b0 = 1.0 + root * k + v * k * k;
        b1 = 2.0 * (v * k * k - 1.0);
        b2 = 1.0 - root * k + v * k * k;
        a0 = 1.0 + k / q + k * k;
        a1 = 2.0 * (k * k - 1.0);
        a2 = 1.0 - k / q + k * k;
        if (mode == 2) {
            b1 = -b1;
            a1 = -a1;
        }
    } else {
        const double k = tan(omega * 0.5);
        b0 = 1.0 + v * k / q + k * k;
        b1 = 2.0 * (k * k - 1.0);
        b2 = 1.0 - v * k / q + k * k;
        a0 = 1.0 + k / q + k * k;
        a1 = 2.0 * (k * k - 1.0);
        a2 = 1.0 - k / q + k * k;
    }
    p->b0 = b0 / a0;
    p->b1 = b1 / a0;
    p->b2 = b2 / a0;
    p->a1 = a1 / a0;
    p->a2 = a2 / a0;
    p->cachedFc = p->fc;
    p->cachedV = p->v;
    p->cachedQ = p->q;
    p->cachedMode = p->mode;
    p->cachedSr = sr;
}

int sp_pareq_create(sp_pareq **p)
{
    SP_FILTER_CREATE(sp_pareq, p);
    sp_pareq_defaults(*p);
    return SP_OK;
}

int sp_pareq_destroy(sp_pareq **p) { SP_FILTER_DESTROY(p); }

int sp_pareq_init(sp_data *sp, sp_pareq *p)
{
    if (p == NULL) return SP_NOT_OK;
    sp_pareq_defaults(p);
    p->x1 = p->x2 = p->y1 = p->y2 = 0.0;
    sp_pareq_coefficients(sp, p);
    return SP_OK;
}

int sp_pareq_compute(sp_data *sp, sp_pareq *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->fc != p->cachedFc || p->v != p->cachedV || p->q != p->cachedQ || p->mode != p->cachedMode ||
        sp_filter_rate(sp) != p->cachedSr) {
        sp_pareq_coefficients(sp, p);
    }
    double x = (double)*in;
    if (!isfinite(x)) x = 0.0;
    double y = p->b0 * x + p->b1 * p->x1 + p->b2 * p->x2 - p->a1 * p->y1 - p->a2 * p->y2;
    if (!isfinite(y)) y = p->y1 = 0.0;
    p->x2 = p->x1;
    p->x1 = x;
    p->y2 = p->y1;
    p->y1 = sp_filter_flush(y);
    *out = (SPFLOAT)y;
    return SP_OK;
}
