/* Chowning reverb: the input at 0.06 through three series Schroeder all-passes (gain 0.7) into four parallel
 * combs. The output is the sum of what the combs were written one sample earlier: the all-pass chain's output
 * reaches it at once, with every echo after it, rather than only once the shortest comb has gone round.
 * Lengths are whole samples at any rate, so the decay lengthens as the rate falls. */
#include "sp_delay_support.h"

static const size_t sp_jcrev_allpass_lengths[3] = {347, 113, 37};
static const size_t sp_jcrev_comb_lengths[4] = {1601, 1867, 2053, 2251};
static const double sp_jcrev_comb_gains[4] = {0.802, 0.773, 0.753, 0.733};
static const double sp_jcrev_allpass_gain = 0.7;
static const double sp_jcrev_input_gain = 0.06;

static void sp_jcrev_free(sp_jcrev *p)
{
    for (int i = 0; i < 3; ++i) sp_delayline_free(&p->allpass[i]);
    for (int i = 0; i < 4; ++i) sp_delayline_free(&p->comb[i]);
}

int sp_jcrev_create(sp_jcrev **p)
{
    SP_FILTER_CREATE(sp_jcrev, p);
    return SP_OK;
}

int sp_jcrev_destroy(sp_jcrev **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    sp_jcrev_free(*p);
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_jcrev_init(sp_data *sp, sp_jcrev *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    for (int i = 0; i < 3; ++i) {
        if (sp_delayline_size(&p->allpass[i], sp_jcrev_allpass_lengths[i]) != SP_OK) goto failed;
    }
    for (int i = 0; i < 4; ++i) {
        if (sp_delayline_size(&p->comb[i], sp_jcrev_comb_lengths[i]) != SP_OK) goto failed;
    }
    p->lastSum = 0.0;
    return SP_OK;
failed:
    sp_jcrev_free(p);
    return SP_NOT_OK;
}

int sp_jcrev_compute(sp_data *sp, sp_jcrev *p, SPFLOAT *in, SPFLOAT *out)
{
    (void)sp;
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->comb[3].buf == NULL) {
        *out = 0.0f;
        return SP_NOT_OK;
    }
    *out = (SPFLOAT)p->lastSum;
    double x = isfinite(*in) ? sp_jcrev_input_gain * (double)*in : 0.0;
    for (int i = 0; i < 3; ++i) {
        const double delayed = sp_delayline_oldest(&p->allpass[i]);
        const double z = sp_filter_flush(sp_jcrev_allpass_gain * delayed + x);
        sp_delayline_push(&p->allpass[i], (SPFLOAT)z);
        x = delayed - sp_jcrev_allpass_gain * z;
    }
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const SPFLOAT written = (SPFLOAT)sp_filter_flush(x + sp_jcrev_comb_gains[i] * sp_delayline_oldest(&p->comb[i]));
        sp_delayline_push(&p->comb[i], written);
        sum += written;
    }
    p->lastSum = sum;
    return SP_OK;
}
