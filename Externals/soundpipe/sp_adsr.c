/* Gate-driven envelope of one-pole segments y <- b target + a y, a = exp(-1 / (tau sr)), b = 1 - a.
 * A rising gate starts the attack (tau = 0.6 atk, towards the gate) unless the envelope is decaying; past 0.99
 * the attack turns into the decay (tau = dec, towards gate * sus), where the envelope stays; a falling gate
 * starts the release (tau = rel, towards gate * sus). Before the first rise the output is 0. */
#include "sp_filter_support.h"

enum { SP_ADSR_CLEAR, SP_ADSR_ATTACK, SP_ADSR_DECAY, SP_ADSR_RELEASE };

static void sp_adsr_defaults(sp_adsr *p)
{
    p->atk = 0.1f;
    p->dec = 0.1f;
    p->sus = 0.5f;
    p->rel = 0.3f;
}

/* A time of 0 or less (or not a number) is instant: the pole is 0 and the envelope jumps to its target. */
static double sp_adsr_pole(double tau, int sr)
{
    if (!(tau > 0.0) || !isfinite(tau)) return 0.0;
    return exp(-1.0 / (tau * (double)sr));
}

int sp_adsr_create(sp_adsr **p)
{
    SP_FILTER_CREATE(sp_adsr, p);
    sp_adsr_defaults(*p);
    return SP_OK;
}

int sp_adsr_destroy(sp_adsr **p) { SP_FILTER_DESTROY(p); }

int sp_adsr_init(sp_data *sp, sp_adsr *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    sp_adsr_defaults(p);
    p->y = 0.0;
    p->prevGate = 0.0f;
    p->mode = SP_ADSR_CLEAR;
    return SP_OK;
}

int sp_adsr_compute(sp_data *sp, sp_adsr *p, SPFLOAT *gate, SPFLOAT *out)
{
    if (p == NULL || gate == NULL || out == NULL) return SP_NOT_OK;
    const SPFLOAT g = isfinite(*gate) ? *gate : 0.0f;
    if (p->prevGate < g && p->mode != SP_ADSR_DECAY) p->mode = SP_ADSR_ATTACK;
    else if (p->prevGate > g) p->mode = SP_ADSR_RELEASE;
    p->prevGate = g;

    const int sr = sp_filter_rate(sp);
    const double sustain = isfinite(p->sus) ? (double)p->sus : 0.0;
    double pole, target;
    switch (p->mode) {
    case SP_ADSR_ATTACK:
        pole = sp_adsr_pole(0.6 * (double)p->atk, sr);
        target = g;
        break;
    case SP_ADSR_DECAY:
        pole = sp_adsr_pole((double)p->dec, sr);
        target = g * sustain;
        break;
    case SP_ADSR_RELEASE:
        pole = sp_adsr_pole((double)p->rel, sr);
        target = g * sustain;
        break;
    default:
        *out = 0.0f;
        return SP_OK;
    }
    p->y = sp_filter_flush((1.0 - pole) * target + pole * p->y);
    if (p->mode == SP_ADSR_ATTACK && p->y > 0.99) p->mode = SP_ADSR_DECAY;
    *out = (SPFLOAT)p->y;
    return SP_OK;
}
