/* Bit-depth and sample-rate reduction. The quantiser rounds down to steps of 1 / 2^floor(bitdepth). The hold
 * takes a new sample each time a clock running at srate passes a whole cycle and repeats it in between: the
 * clock is a phase in cycles kept within [-1, 1], so its period stays exact however long it runs, and it never
 * divides by srate (0 or less stops the clock and holds the last sample). */
#include "sp_filter_support.h"

/* Beyond this many bits the steps are below a float's resolution of full scale. */
static const double sp_bitcrush_max_bits = 52.0;

static void sp_bitcrush_defaults(sp_bitcrush *p)
{
    p->bitdepth = 8.0f;
    p->srate = 10000.0f;
}

int sp_bitcrush_create(sp_bitcrush **p)
{
    SP_FILTER_CREATE(sp_bitcrush, p);
    sp_bitcrush_defaults(*p);
    return SP_OK;
}

int sp_bitcrush_destroy(sp_bitcrush **p) { SP_FILTER_DESTROY(p); }

int sp_bitcrush_init(sp_data *sp, sp_bitcrush *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    sp_bitcrush_defaults(p);
    p->phase = 0.0;
    p->held = 0.0f;
    return SP_OK;
}

static SPFLOAT sp_bitcrush_quantise(double x, SPFLOAT bitdepth)
{
    double bits = isfinite(bitdepth) ? floor((double)bitdepth) : sp_bitcrush_max_bits;
    if (bits > sp_bitcrush_max_bits) bits = sp_bitcrush_max_bits;
    if (bits < 0.0) bits = 0.0;
    const double steps = ldexp(1.0, (int)bits);
    return (SPFLOAT)(floor(steps * x + steps / 2.0) / steps - 0.5);
}

int sp_bitcrush_compute(sp_data *sp, sp_bitcrush *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->phase > 0.0) {
        p->held = sp_bitcrush_quantise(isfinite(*in) ? (double)*in : 0.0, p->bitdepth);
        p->phase -= 1.0;
    }
    const double rate = (isfinite(p->srate) && p->srate > 0.0f) ? (double)p->srate : 0.0;
    p->phase += rate / (double)sp_filter_rate(sp);
    if (p->phase > 1.0) p->phase = 1.0;
    *out = p->held;
    return SP_OK;
}
