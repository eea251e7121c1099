/* A metronome counted in frames: it fires at once, then once every period plus one frame (a period of 0 fires
 * on every frame). */
#include "soundpipe.h"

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

/* Frames of one period: the rate times the time in single precision, truncated, plus one. The float product
 * rounds away the representation error of decimal times (0.01 s at 44.1 kHz is 441 frames, not 440.99998), so
 * such periods are not a frame short. A period that is negative or not finite counts as 0, one too long for
 * the counter as its largest value. */
static uint32_t sp_dmetro_period(const sp_data *sp, SPFLOAT time)
{
    const int sr = (sp != NULL && sp->sr > 0) ? sp->sr : 44100;
    const float frames = (float)sr * time;
    if (!(frames >= 1.0f)) return 1;
    if (frames >= 4294967294.0f) return 4294967295u;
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
