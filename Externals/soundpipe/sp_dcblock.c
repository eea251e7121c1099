/* DC blocker: one zero at DC and one pole at gain, y[n] = x[n] - x[n-1] + gain * y[n-1]. */
#include "soundpipe.h"

#include <stdlib.h>

#include <math.h>

/* The pole is 0.99 at 44.1 kHz; at other rates it moves so that the corner stays at the same frequency in
   hertz (about 70 Hz), not at the same fraction of the rate. */
static const SPFLOAT sp_dcblock_default_gain = 0.99f;
static const double sp_dcblock_reference_rate = 44100.0;

static SPFLOAT sp_dcblock_gain_at(const sp_data *sp)
{
    if (sp == NULL || sp->sr <= 0) return sp_dcblock_default_gain;
    return (SPFLOAT)pow((double)sp_dcblock_default_gain, sp_dcblock_reference_rate / (double)sp->sr);
}

int sp_dcblock_create(sp_dcblock **p)
{
    if (p == NULL) return SP_NOT_OK;
    *p = (sp_dcblock *)calloc(1, sizeof(sp_dcblock));
    if (*p == NULL) return SP_NOT_OK;
    (*p)->gain = sp_dcblock_default_gain;
    return SP_OK;
}

int sp_dcblock_destroy(sp_dcblock **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_dcblock_init(sp_data *sp, sp_dcblock *p)
{
    if (p == NULL) return SP_NOT_OK;
    p->gain = sp_dcblock_gain_at(sp);
    p->outputs = 0.0f;
    p->inputs = 0.0f;
    return SP_OK;
}

int sp_dcblock_compute(sp_data *sp, sp_dcblock *p, SPFLOAT *in, SPFLOAT *out)
{
    (void)sp;
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    *out = sp_dcblock_step(p->gain, &p->inputs, &p->outputs, *in);
    return SP_OK;
}
