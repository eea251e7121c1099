/* Two-tap delay-line pitch shifter. The first tap's delay d moves by 1 - 2^(shift/12) per sample and wraps
 * within the window W; the second tap reads W later. Near the wrap, where the first tap jumps, the output
 * crossfades to the second: c = min(d / xfade, 1), out = c tap1 + (1 - c) tap2. At shift 0 d stays 0, so the
 * output is the input delayed by the window. The window is used at 1 sample or more (0 would make the wrap
 * undefined), and the crossfade at no more than the window. */
#include "sp_filter_support.h"

#include <string.h>

#define SP_PSHIFT_MASK (SP_PSHIFT_RING - 1)
/* Both taps stay inside the ring: d + W < 2 W. */
static const double sp_pshift_max_window = (double)(SP_PSHIFT_RING / 2 - 1);

static void sp_pshift_defaults(sp_pshift *p)
{
    p->shift = &p->shiftValue;
    p->window = &p->windowValue;
    p->xfade = &p->xfadeValue;
    p->shiftValue = 0.0f;
    p->windowValue = 1000.0f;
    p->xfadeValue = 10.0f;
}

int sp_pshift_create(sp_pshift **p)
{
    SP_FILTER_CREATE(sp_pshift, p);
    sp_pshift_defaults(*p);
    return SP_OK;
}

int sp_pshift_destroy(sp_pshift **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    free((*p)->ring);
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_pshift_init(sp_data *sp, sp_pshift *p)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    sp_pshift_defaults(p);
    if (p->ring == NULL) p->ring = (SPFLOAT *)calloc(SP_PSHIFT_RING, sizeof(SPFLOAT));
    else memset(p->ring, 0, SP_PSHIFT_RING * sizeof(SPFLOAT));
    if (p->ring == NULL) return SP_NOT_OK;
    p->writeIndex = 0;
    p->delay = 0.0;
    p->step = 0.0;
    p->cachedShift = 0.0f;
    return SP_OK;
}

/* The sample written `delay` samples before the latest one, interpolated linearly. */
static double sp_pshift_tap(const sp_pshift *p, double delay)
{
    const double whole = floor(delay);
    const double fraction = delay - whole;
    const uint32_t newer = (p->writeIndex - (uint32_t)whole) & SP_PSHIFT_MASK;
    const uint32_t older = (newer - 1u) & SP_PSHIFT_MASK;
    return (1.0 - fraction) * (double)p->ring[newer] + fraction * (double)p->ring[older];
}

int sp_pshift_compute(sp_data *sp, sp_pshift *p, SPFLOAT *in, SPFLOAT *out)
{
    (void)sp;
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->ring == NULL) {
        *out = 0.0f;
        return SP_NOT_OK;
    }
    double window = isfinite(*p->window) ? (double)*p->window : 1.0;
    if (window < 1.0) window = 1.0;
    if (window > sp_pshift_max_window) window = sp_pshift_max_window;
    double xfade = isfinite(*p->xfade) ? (double)*p->xfade : 0.0;
    if (xfade > window) xfade = window;
    if (*p->shift != p->cachedShift) {
        const double shift = isfinite(*p->shift) ? (double)*p->shift : 0.0;
        p->step = 1.0 - pow(2.0, shift / 12.0);
        p->cachedShift = *p->shift;
    }

    p->writeIndex = (p->writeIndex + 1u) & SP_PSHIFT_MASK;
    p->ring[p->writeIndex] = isfinite(*in) ? *in : 0.0f;

    double d = fmod(p->delay + p->step + window, window);
    if (!(d >= 0.0)) d = (d < 0.0) ? d + window : 0.0;
    if (d >= window) d = 0.0;
    p->delay = d;

    const double crossfade = xfade > 0.0 ? (d / xfade < 1.0 ? d / xfade : 1.0) : 1.0;
    const double y = crossfade * sp_pshift_tap(p, d) + (1.0 - crossfade) * sp_pshift_tap(p, d + window);
    *out = (SPFLOAT)y;
    return SP_OK;
}
