/* Feed-forward compressor: a peak follower with separate attack and release poles, the excess over the
 * threshold scaled by (1/ratio - 1) into a gain in dB, that gain smoothed with the attack time. */
#include "sp_filter_support.h"

#include <float.h>

/* The loudest gain a float can carry: an expanding ratio far below 1 would otherwise overflow to infinity. */
static const double sp_compressor_max_gain_db = 770.0;

/* One-pole coefficient that leaves e^-scale of a step after the given seconds; a time of 0, below
   0 or NaN gives pole 0, which follows its input at once. */
static double sp_compressor_pole(double seconds, double scale, int sr)
{
    if (!(seconds > 0.0)) return 0.0;
    return exp(-scale / ((double)sr * seconds));
}

/* Each control is read through its pointer, and init rebinds them, so any redirection has to be
   made after init. */
static void sp_compressor_bind(sp_compressor *p)
{
    p->ratio = &p->ratioValue;
    p->thresh = &p->threshValue;
    p->atk = &p->atkValue;
    p->rel = &p->relValue;
}

static void sp_compressor_defaults(sp_compressor *p)
{
    sp_compressor_bind(p);
    p->ratioValue = 1.0f;
    p->threshValue = 0.0f;
    p->atkValue = 0.1f;
    p->relValue = 0.1f;
}

static void sp_compressor_coefficients(const sp_data *sp, sp_compressor *p)
{
    const int sr = sp_filter_rate(sp);
    p->attackPole = sp_compressor_pole(*p->atk, 1.0, sr);
    p->releasePole = sp_compressor_pole(*p->rel, 1.0, sr);
    p->smoothPole = sp_compressor_pole(*p->atk, 2.0, sr);
    /* The raw control values are kept, so compute can spot a change by plain comparison and
       otherwise skip the exp calls. */
    p->cachedAtk = *p->atk;
    p->cachedRel = *p->rel;
    p->cachedSr = sr;
}

int sp_compressor_create(sp_compressor **p)
{
    SP_FILTER_CREATE(sp_compressor, p);
    sp_compressor_defaults(*p);
    return SP_OK;
}

int sp_compressor_destroy(sp_compressor **p) { SP_FILTER_DESTROY(p); }

int sp_compressor_init(sp_data *sp, sp_compressor *p)
{
    if (p == NULL) return SP_NOT_OK;
    sp_compressor_defaults(p);
    p->envelope = 0.0;
    p->gainDb = 0.0;
    sp_compressor_coefficients(sp, p);
    return SP_OK;
}

int sp_compressor_compute(sp_data *sp, sp_compressor *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (*p->atk != p->cachedAtk || *p->rel != p->cachedRel || sp_filter_rate(sp) != p->cachedSr)
        sp_compressor_coefficients(sp, p);

    const double x = isfinite(*in) ? (double)*in : 0.0;
    const double rectified = fabs(x);
    const double pole = rectified >= p->envelope ? p->attackPole : p->releasePole;
    p->envelope = sp_filter_flush(pole * p->envelope + (1.0 - pole) * rectified);

    /* An unusable ratio counts as 1, which makes target 0 and so asks for no gain change. */
    const double ratio = (isfinite(*p->ratio) && *p->ratio > 0.0f) ? (double)*p->ratio : 1.0;
    const double threshold = isfinite(*p->thresh) ? (double)*p->thresh : 0.0;
    double excess = 0.0;
    /* A silent envelope skips log10, which would give minus infinity at 0. */
    if (p->envelope > 0.0) {
        excess = 20.0 * log10(p->envelope) - threshold;
        if (excess < 0.0) excess = 0.0;
    }
    /* With the envelope at 0 dB, a threshold of -20 and a ratio of 4, excess is 20 and target is
       (0.25 - 1) * 20 = -15 dB. */
    const double target = (1.0 / ratio - 1.0) * excess;
    double gain = p->smoothPole * p->gainDb + (1.0 - p->smoothPole) * target;
    if (gain > sp_compressor_max_gain_db) gain = sp_compressor_max_gain_db;
    p->gainDb = sp_filter_flush(gain);

    /* At exactly 0 dB, as with the default ratio of 1, the sample skips pow and passes unscaled. */
    double y = p->gainDb == 0.0 ? x : x * pow(10.0, p->gainDb / 20.0);
    if (y > FLT_MAX) y = FLT_MAX;
    if (y < -FLT_MAX) y = -FLT_MAX;
    *out = (SPFLOAT)y;
    return SP_OK;
}
