/* Stereo panner, balance style: each output channel is its own input channel times a gain; the channels are
 * never mixed. With p = (pan + 1) / 2 the laws (type mod 4) are:
 *   0 equal power      gL = cos(pi p / 2), gR = sin(pi p / 2)
 *   1 square root      gL = sqrt(p),       gR = sqrt(1 - p)
 *   2 linear           gL = 1 - p,         gR = p
 *   3 alt. equal power gL = (c + s) / sqrt 2, gR = (c - s) / sqrt 2 with c, s of law 0 */
#include "soundpipe.h"

#include <math.h>
#include <stdlib.h>

int sp_panst_create(sp_panst **p)
{
    if (p == NULL) return SP_NOT_OK;
    *p = (sp_panst *)calloc(1, sizeof(sp_panst));
    if (*p == NULL) return SP_NOT_OK;
    (*p)->cachedPan = NAN;
    return SP_OK;
}

int sp_panst_destroy(sp_panst **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_panst_init(sp_data *sp, sp_panst *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    p->pan = 0.0f;
    p->type = 0;
    p->cachedPan = NAN;
    return SP_OK;
}

static void sp_panst_gains(sp_panst *p)
{
    const SPFLOAT halfPi = 1.57079632679489661923f;
    const SPFLOAT pos = (p->pan + 1.0f) * 0.5f;
    SPFLOAT gl;
    SPFLOAT gr;
    switch (p->type % 4) {
    case 1:
        gl = sqrtf(fmaxf(pos, 0.0f));
        gr = sqrtf(fmaxf(1.0f - pos, 0.0f));
        break;
    case 2:
        gl = 1.0f - pos;
        gr = pos;
        break;
    case 3: {
        const SPFLOAT c = cosf(halfPi * pos);
        const SPFLOAT s = sinf(halfPi * pos);
        gl = (c + s) * 0.70710678118654752f;
        gr = (c - s) * 0.70710678118654752f;
        break;
    }
    default:
        gl = cosf(halfPi * pos);
        gr = sinf(halfPi * pos);
        break;
    }
    p->gl = gl;
    p->gr = gr;
    p->cachedPan = p->pan;
    p->cachedType = p->type;
}

int sp_panst_compute(sp_data *sp, sp_panst *p, SPFLOAT *in1, SPFLOAT *in2, SPFLOAT *out1, SPFLOAT *out2)
{
    (void)sp;
    if (p == NULL || in1 == NULL || in2 == NULL || out1 == NULL || out2 == NULL) return SP_NOT_OK;
    if (p->pan != p->cachedPan || p->type != p->cachedType) sp_panst_gains(p);
    const SPFLOAT left = *in1;
    const SPFLOAT right = *in2;
    *out1 = left * p->gl;
    *out2 = right * p->gr;
    return SP_OK;
}
