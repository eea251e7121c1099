/* Variable delay: the input plus feedback times the last output is written into a ring, and the output is read
 * del seconds back with 4-point Lagrange interpolation. The ring holds maxdel plus a few guard samples, so the
 * longest delay is a true delay and no interpolation tap ever wraps onto the sample just written. */
#include "sp_delay_support.h"

static const size_t sp_vdelay_guard = 4;

static size_t sp_vdelay_longest(const sp_vdelay *p)
{
    return p->size - sp_vdelay_guard;
}

int sp_vdelay_create(sp_vdelay **p)
{
    SP_FILTER_CREATE(sp_vdelay, p);
    return SP_OK;
}

int sp_vdelay_destroy(sp_vdelay **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    free((*p)->buf);
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_vdelay_init(sp_data *sp, sp_vdelay *p, SPFLOAT maxdel)
{
    if (p == NULL) return SP_NOT_OK;
    if (!isfinite(maxdel) || maxdel < 0.0f) maxdel = 0.0f;
    const double samples = floor((double)maxdel * sp_filter_rate(sp));
    if (samples > (double)(SIZE_MAX / sizeof(SPFLOAT)) - 2.0 * sp_vdelay_guard) return SP_NOT_OK;
    sp_delayline ring = {p->buf, p->size, 0};
    if (sp_delayline_size(&ring, (size_t)samples + sp_vdelay_guard) != SP_OK) return SP_NOT_OK;
    p->buf = ring.buf;
    p->size = ring.size;
    p->writePos = 0;
    p->maxdel = maxdel;
    p->del = maxdel * 0.5f;
    p->feedback = 0.0f;
    p->last = 0.0f;
    return SP_OK;
}

int sp_vdelay_reset(sp_data *sp, sp_vdelay *p)
{
    (void)sp;
    if (p == NULL || p->buf == NULL) return SP_NOT_OK;
    memset(p->buf, 0, p->size * sizeof(SPFLOAT));
    p->writePos = 0;
    return SP_OK;
}

int sp_vdelay_compute(sp_data *sp, sp_vdelay *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->buf == NULL) {
        *out = 0.0f;
        return SP_NOT_OK;
    }
    const double x = isfinite(*in) ? (double)*in : 0.0;
    const double feedback = isfinite(p->feedback) ? (double)p->feedback : 0.0;
    double delay = isfinite(p->del) ? (double)p->del * sp_filter_rate(sp) : 0.0;
    if (delay < 0.0) delay = 0.0;
    if (delay > (double)sp_vdelay_longest(p)) delay = (double)sp_vdelay_longest(p);

    const SPFLOAT written = (SPFLOAT)sp_filter_flush(x + feedback * (double)p->last);
    p->buf[p->writePos] = isfinite(written) ? written : 0.0f;
    const double y = sp_filter_flush(sp_ring_read(p->buf, p->size, p->writePos, delay));
    if (++p->writePos == p->size) p->writePos = 0;
    p->last = isfinite(y) ? (SPFLOAT)y : 0.0f;
    *out = p->last;
    return SP_OK;
}
