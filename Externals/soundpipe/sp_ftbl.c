/* Function tables: plain sample arrays with the constants that fixed-point phase readers derive from the size. */
#include "soundpipe.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Must run again whenever size changes. With SP_FT_MAXLEN at 2^24, a size of 4096 gives a span of
   4096, so lobits is 12, lomask 4095 and lodiv 1/4096. For other sizes lobits rounds down: 1000
   gives a span of 16777 and lobits 14. */
static void sp_ftbl_derive(sp_data *sp, sp_ftbl *ft)
{
    const int sr = (sp != NULL && sp->sr > 0) ? sp->sr : 44100;
    ft->sicvt = (SPFLOAT)((double)SP_FT_MAXLEN / (double)sr);
    uint32_t lobits = 0;
    /* An empty table skips the division and keeps lobits at 0, which makes lomask 0 and lodiv 1. */
    if (ft->size > 0) {
        for (size_t span = (size_t)SP_FT_MAXLEN / ft->size; span > 1; span >>= 1) ++lobits;
    }
    ft->lobits = lobits;
    ft->lomask = (uint32_t)((1UL << lobits) - 1UL);
    ft->lodiv = 1.0f / (SPFLOAT)(1UL << lobits);
}

int sp_ftbl_create(sp_data *sp, sp_ftbl **ft, size_t size)
{
    if (ft == NULL) return SP_NOT_OK;
    *ft = NULL;
    sp_ftbl *t = (sp_ftbl *)calloc(1, sizeof(sp_ftbl));
    if (t == NULL) return SP_NOT_OK;
    /* One guard entry past the end lets interpolating readers look one ahead without wrapping. */
    t->tbl = (SPFLOAT *)calloc(size + 1, sizeof(SPFLOAT));
    if (t->tbl == NULL) {
        free(t);
        return SP_NOT_OK;
    }
    t->size = size;
    t->del = 1;
    sp_ftbl_derive(sp, t);
    *ft = t;
    return SP_OK;
}

/* Wraps the caller's array without copying it, so the array must outlive the table. No guard entry
   is assumed past its end. */
int sp_ftbl_bind(sp_data *sp, sp_ftbl **ft, SPFLOAT *tbl, size_t size)
{
    if (ft == NULL) return SP_NOT_OK;
    *ft = NULL;
    sp_ftbl *t = (sp_ftbl *)calloc(1, sizeof(sp_ftbl));
    if (t == NULL) return SP_NOT_OK;
    t->tbl = tbl;
    t->size = tbl != NULL ? size : 0;
    t->del = 0;
    sp_ftbl_derive(sp, t);
    *ft = t;
    return SP_OK;
}

int sp_ftbl_destroy(sp_ftbl **ft)
{
    if (ft == NULL || *ft == NULL) return SP_NOT_OK;
    /* del marks an array the table owns; a bound one is left to its caller. */
    if ((*ft)->del) free((*ft)->tbl);
    free(*ft);
    *ft = NULL;
    return SP_OK;
}

/* Resizes an owned table to size entries (plus the guard entry), keeping the first entries. */
static int sp_ftbl_resize(sp_data *sp, sp_ftbl *ft, size_t size)
{
    SPFLOAT *grown = (SPFLOAT *)calloc(size + 1, sizeof(SPFLOAT));
    /* Failing here leaves the old table and its constants intact. */
    if (grown == NULL) return SP_NOT_OK;
    const size_t keep = ft->size < size ? ft->size : size;
    if (ft->tbl != NULL && keep > 0) memcpy(grown, ft->tbl, keep * sizeof(SPFLOAT));
    /* A bound array is only let go, and from here on the table owns its replacement. */
    if (ft->del) free(ft->tbl);
    ft->tbl = grown;
    ft->size = size;
    ft->del = 1;
    sp_ftbl_derive(sp, ft);
    return SP_OK;
}

/* Fills the table from space-separated numbers, one entry each: "1 x 3" gives 1, 0, 3. Null or
   blank text gives a single zero. */
int sp_gen_vals(sp_data *sp, sp_ftbl *ft, const char *string)
{
    if (ft == NULL) return SP_NOT_OK;
    if (string == NULL) string = "";

    /* Count the numbers first so the table is sized once. */
    size_t count = 0;
    for (const char *s = string; *s != '\0';) {
        while (*s == ' ') ++s;
        if (*s == '\0') break;
        ++count;
        while (*s != ' ' && *s != '\0') ++s;
    }
    const size_t size = count > 0 ? count : 1;
    /* A bound table is replaced even at equal size, because the clearing below also writes the
       guard entry. */
    if (ft->size != size || !ft->del) {
        if (sp_ftbl_resize(sp, ft, size) != SP_OK) return SP_NOT_OK;
    }
    memset(ft->tbl, 0, (size + 1) * sizeof(SPFLOAT));

    size_t i = 0;
    for (const char *s = string; *s != '\0' && i < size;) {
        while (*s == ' ') ++s;
        if (*s == '\0') break;
        char *end = NULL;
        const double v = strtod(s, &end);
        ft->tbl[i++] = (end != s && isfinite(v)) ? (SPFLOAT)v : 0.0f;
        while (*s != ' ' && *s != '\0') ++s;
    }
    return SP_OK;
}

int sp_gen_sine(sp_data *sp, sp_ftbl *ft)
{
    (void)sp;
    if (ft == NULL || ft->tbl == NULL) return SP_NOT_OK;
    const double step = 6.283185307179586476925 / (double)(ft->size > 0 ? ft->size : 1);
    for (size_t i = 0; i < ft->size; ++i) ft->tbl[i] = (SPFLOAT)sin(step * (double)i);
    /* The guard repeats the first entry, so interpolation past the last one runs into the next
       cycle. */
    if (ft->del) ft->tbl[ft->size] = ft->size > 0 ? ft->tbl[0] : 0.0f;
    return SP_OK;
}
