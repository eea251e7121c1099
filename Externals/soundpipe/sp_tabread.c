/* Indexed table reader with linear interpolation. Every read stays inside the table: the entry after the last
 * is the guard entry of a created table and 0 for a bound one, and positions outside the table are held at
 * its ends (or wrapped), so a caller whose position overshoots by part of a step reads nothing it does not own. */
#include "soundpipe.h"

#include <math.h>
#include <stdlib.h>

int sp_tabread_create(sp_tabread **p)
{
    if (p == NULL) return SP_NOT_OK;
    *p = (sp_tabread *)calloc(1, sizeof(sp_tabread));
    return *p != NULL ? SP_OK : SP_NOT_OK;
}

int sp_tabread_destroy(sp_tabread **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_tabread_init(sp_data *sp, sp_tabread *p, sp_ftbl *ft, int mode)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    p->ft = ft;
    p->mode = (SPFLOAT)mode;
    p->offset = 0.0f;
    p->wrap = 0.0f;
    return SP_OK;
}

int sp_tabread_compute(sp_data *sp, sp_tabread *p, SPFLOAT *in, SPFLOAT *out)
{
    (void)sp;
    (void)in;
    if (p == NULL || out == NULL) return SP_NOT_OK;
    const sp_ftbl *ft = p->ft;
    if (ft == NULL || ft->tbl == NULL || ft->size == 0) {
        *out = 0.0f;
        return SP_OK;
    }
    const size_t size = ft->size;
    double position = (double)p->index + (double)p->offset;
    if (p->mode != 0.0f) position *= (double)size;
    if (isnan(position)) position = 0.0;

    /* The entry below the position, computed where it cannot overflow an integer. */
    const double below = floor(position);
    double frac = position - below;
    if (!isfinite(frac)) frac = 0.0;
    size_t i;
    if (p->wrap != 0.0f) {
        const double wrapped = isfinite(below) ? fmod(below, (double)size) : 0.0;
        i = (size_t)(wrapped < 0.0 ? wrapped + (double)size : wrapped);
        if (i >= size) i = 0;
    } else if (below <= 0.0) {
        i = 0;
    } else if (below >= (double)(size - 1)) {
        i = size - 1;
    } else {
        i = (size_t)below;
    }

    const SPFLOAT v1 = ft->tbl[i];
    /* Created tables own one guard entry past the end; bound ones own nothing there. */
    const SPFLOAT v2 = i + 1 < size ? ft->tbl[i + 1] : (ft->del ? ft->tbl[size] : 0.0f);
    *out = v1 + (v2 - v1) * (SPFLOAT)frac;
    return SP_OK;
}
