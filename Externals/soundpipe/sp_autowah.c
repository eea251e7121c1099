/* Auto-wah: a two-stage follower of the input's level sets a resonator's centre (450 Hz up to about 2.2 kHz),
 * its Q and its gain; the resonator's coefficients glide towards their targets. The wet signal is the
 * resonator's first difference. At wah 0 and mix 100 the output is the input. */
#include "sp_filter_support.h"

/* Tracks the loudness of the input sample by sample and turns it into a moving resonant filter.
   The init call has to come first: it binds the control pointers, clears the follower and
   resonator state and computes the two poles. Each compute call then updates the follower, derives
   target coefficients from it, moves the running ones a step nearer and runs the two-pole
   recursion. */
static const double sp_autowah_glide = 0.999;

static void sp_autowah_bind(sp_autowah *p)
{
    /* The pointers aim into the same struct, so a byte copy of it would still read the original's
       controls. */
    p->level = &p->levelValue;
    p->wah = &p->wahValue;
    p->mix = &p->mixValue;
}

static void sp_autowah_defaults(sp_autowah *p)
{
    sp_autowah_bind(p);
    p->levelValue = 0.1f;
    p->wahValue = 0.0f;
    p->mixValue = 100.0f;
}

static void sp_autowah_poles(const sp_data *sp, sp_autowah *p)
{
    const int sr = sp_filter_rate(sp);
    /* The time constants are 0.1 s and 0.01 s, or 4410 and 441 samples at 44.1 kHz, so fastPole is
       the longer one. */
    p->fastPole = exp(-10.0 / (double)sr);
    p->slowPole = exp(-100.0 / (double)sr);
    p->cachedSr = sr;
}

static double sp_autowah_finite(SPFLOAT v) { return isfinite(v) ? (double)v : 0.0; }

int sp_autowah_create(sp_autowah **p)
{
    SP_FILTER_CREATE(sp_autowah, p);
    sp_autowah_defaults(*p);
    return SP_OK;
}

int sp_autowah_destroy(sp_autowah **p) { SP_FILTER_DESTROY(p); }

int sp_autowah_init(sp_data *sp, sp_autowah *p)
{
    if (p == NULL) return SP_NOT_OK;
    sp_autowah_defaults(p);
    p->follower = p->smoothedFollower = 0.0;
    p->c1 = p->c2 = p->gain = 0.0;
    p->v1 = p->v2 = 0.0;
    sp_autowah_poles(sp, p);
    return SP_OK;
}

int sp_autowah_compute(sp_data *sp, sp_autowah *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    const int sr = sp_filter_rate(sp);
    if (sr != p->cachedSr) sp_autowah_poles(sp, p);

    const double x = isfinite(*in) ? (double)*in : 0.0;
    const double rectified = fabs(x);
    const double decayed = p->fastPole * p->follower + (1.0 - p->fastPole) * rectified;
    p->follower = sp_filter_flush(rectified > decayed ? rectified : decayed);
    p->smoothedFollower = sp_filter_flush(p->slowPole * p->smoothedFollower + (1.0 - p->slowPole) * p->follower);
    const double w = p->smoothedFollower < 1.0 ? p->smoothedFollower : 1.0;

    /* As w goes from 0 to 1, q falls from 8 to 2, so louder input widens the peak while raising
       it. */
    const double q = pow(2.0, 2.0 * (1.0 - w) + 1.0);
    const double centre = sp_filter_below_nyquist(450.0 * pow(2.0, 2.3 * w), sr);
    const double radius = 1.0 - SP_PI * centre / (q * (double)sr);
    const double c1Target = -2.0 * radius * cos(2.0 * SP_PI * centre / (double)sr);
    const double c2Target = radius * radius;
    const double gainTarget = 0.1 * pow(4.0, w);
    /* All three start at 0 after init, so the resonator fades in over roughly 1000 samples. */
    p->c1 = sp_autowah_glide * p->c1 + (1.0 - sp_autowah_glide) * c1Target;
    p->c2 = sp_autowah_glide * p->c2 + (1.0 - sp_autowah_glide) * c2Target;
    p->gain = sp_autowah_glide * p->gain + (1.0 - sp_autowah_glide) * gainTarget;

    const double wet = sp_autowah_finite(*p->mix) / 100.0;
    const double wah = sp_autowah_finite(*p->wah);
    const double v = wet * sp_autowah_finite(*p->level) * p->gain * x - p->c1 * p->v1 - p->c2 * p->v2;
    double y = wah * (v - p->v1) + ((1.0 - wet) + (1.0 - wah)) * x;
    p->v2 = sp_filter_flush(p->v1);
    /* A non-finite v would recirculate through both states, so 0 is stored instead. */
    p->v1 = sp_filter_flush(isfinite(v) ? v : 0.0);
    if (!isfinite(y)) y = 0.0;
    *out = (SPFLOAT)y;
    return SP_OK;
}
