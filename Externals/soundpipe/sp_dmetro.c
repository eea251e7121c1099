/* A metronome counted in frames: it fires at once, then once per period plus one frame, so that a period of
 * 0 still fires every other frame rather than on every frame. */
#include "soundpipe.h"

#include <math.h>
#include <stdlib.h>

int sp_dmetro_create(sp_dmetro **p)
{
    if (p == NULL) return SP_NOT_OK;
    *p = (sp_dmetro *)calloc(1, sizeof(sp_dmetro));
    if (*p == NULL) return SP_NOT_OK;
    (*p)->time = 1.0f;
    return SP_OK;
}

int sp_dmetro_destroy(sp_dmetro **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_dmetro_init(sp_data *sp, sp_dmetro *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    p->time = 1.0f;
    p->counter = 0;
    return SP_OK;
}

/* Frames of one period; a period that is negative or not finite counts as 0, one too long for the counter as
 * its largest value. */
static uint32_t sp_dmetro_period(const sp_data *sp, SPFLOAT time)
{
    const double sr = (sp != NULL && sp->sr > 0) ? (double)sp->sr : 44100.0;
    const double frames = floor(sr * (double)time);
    if (!(frames > 0.0)) return 1;
    if (frames >= 4294967294.0) return 4294967295u;
    return (uint32_t)frames + 1u;
}

int sp_dmetro_compute(sp_data *sp, sp_dmetro *p, SPFLOAT *in, SPFLOAT *out)
{
    (void)in;
    if (p == NULL || out == NULL) return SP_NOT_OK;
    if (p->counter == 0) {
        *out = 1.0f;
        p->counter = sp_dmetro_period(sp, p->time);
    } else {
        *out = 0.0f;
    }
    p->counter--;
    return SP_OK;
}
