/* Schroeder all-pass: a loop of looptime seconds with gain g around it and -g straight through, so every
 * frequency passes at unity gain while the loop's echoes decay 60 dB per revtime. */
#include "sp_schroeder_support.h"

int sp_allpass_create(sp_allpass **p)
{
    SP_FILTER_CREATE(sp_allpass, p);
    (*p)->revtime = 3.5f;
    return SP_OK;
}

int sp_allpass_destroy(sp_allpass **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    sp_delayline_free(&(*p)->line);
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_allpass_init(sp_data *sp, sp_allpass *p, SPFLOAT looptime)
{
    if (p == NULL) return SP_NOT_OK;
    return sp_schroeder_init(sp, &p->line, looptime, &p->looptime, &p->revtime, &p->coef, &p->cachedRevtime);
}

int sp_allpass_compute(sp_data *sp, sp_allpass *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->line.buf == NULL) {
        *out = 0.0f;
        return SP_NOT_OK;
    }
    sp_schroeder_follow(sp, &p->line, p->revtime, &p->coef, &p->cachedRevtime);
    const double x = isfinite(*in) ? (double)*in : 0.0;
    const double delayed = sp_delayline_oldest(&p->line);
    const double z = sp_filter_flush(p->coef * delayed + x);
    sp_delayline_push(&p->line, (SPFLOAT)z);
    *out = (SPFLOAT)(delayed - p->coef * z);
    return SP_OK;
}
