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
    if (sp_delayline_size(&p->line, sp_schroeder_loop_samples(sp, looptime)) != SP_OK) return SP_NOT_OK;
    p->looptime = (SPFLOAT)((double)p->line.size / sp_filter_rate(sp));
    p->revtime = 3.5f;
    p->coef = sp_schroeder_coef(sp, p->line.size, p->revtime);
    p->cachedRevtime = p->revtime;
    return SP_OK;
}

int sp_allpass_compute(sp_data *sp, sp_allpass *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->line.buf == NULL) {
        *out = 0.0f;
        return SP_NOT_OK;
    }
    if (p->revtime != p->cachedRevtime) {
        p->coef = sp_schroeder_coef(sp, p->line.size, p->revtime);
        p->cachedRevtime = p->revtime;
    }
    const double x = isfinite(*in) ? (double)*in : 0.0;
    const double delayed = sp_delayline_oldest(&p->line);
    const double z = sp_filter_flush(p->coef * delayed + x);
    sp_delayline_push(&p->line, (SPFLOAT)z);
    *out = (SPFLOAT)(delayed - p->coef * z);
    return SP_OK;
}
