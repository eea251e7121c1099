/* Schroeder comb: a loop of looptime seconds fed back with gain g; the output is what leaves the loop, so the
 * input comes out one loop later and its echoes decay 60 dB per revtime. */
#include "sp_schroeder_support.h"

int sp_comb_create(sp_comb **p)
{
    SP_FILTER_CREATE(sp_comb, p);
    (*p)->revtime = 3.5f;
    return SP_OK;
}

int sp_comb_destroy(sp_comb **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    sp_delayline_free(&(*p)->line);
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_comb_init(sp_data *sp, sp_comb *p, SPFLOAT looptime)
{
    if (p == NULL) return SP_NOT_OK;
    return sp_schroeder_init(sp, &p->line, looptime, &p->looptime, &p->revtime, &p->coef, &p->cachedRevtime);
}

int sp_comb_compute(sp_data *sp, sp_comb *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->line.buf == NULL) {
        *out = 0.0f;
        return SP_NOT_OK;
    }
    sp_schroeder_follow(sp, &p->line, p->revtime, &p->coef, &p->cachedRevtime);
    const double x = isfinite(*in) ? (double)*in : 0.0;
    const double delayed = sp_delayline_oldest(&p->line);
    sp_delayline_push(&p->line, (SPFLOAT)sp_filter_flush(x + p->coef * delayed));
    *out = (SPFLOAT)delayed;
    return SP_OK;
}
