/* Small helpers the filter modules share: the context's rate, frequency limits and state hygiene. */
#ifndef SP_FILTER_SUPPORT_H
#define SP_FILTER_SUPPORT_H

#include "soundpipe.h"

#include <math.h>
#include <stdlib.h>

#define SP_PI 3.14159265358979323846
#define SP_SQRT2 1.41421356237309504880

/* The context's rate, or the default rate when there is no usable context. */
static inline int sp_filter_rate(const sp_data *sp)
{
    return (sp != NULL && sp->sr > 0) ? sp->sr : 44100;
}

/* Designed frequencies stay a little below half the rate: at half the rate the bilinear designs put their
 * poles on the unit circle, and above it their tangents change sign. Non-finite values give 0. */
static inline double sp_filter_below_nyquist(double hz, int sr)
{
    if (!isfinite(hz) || hz < 0.0) return 0.0;
    const double highest = 0.49 * (double)sr;
    return hz < highest ? hz : highest;
}

/* State this small is silence; flushing it keeps long decays out of the slow subnormal range. */
static inline double sp_filter_flush(double v)
{
    return fabs(v) < 1e-30 ? 0.0 : v;
}

/* Allocation shared by every module's create: a zeroed object, or SP_NOT_OK. */
#define SP_FILTER_CREATE(type, pp)                      \
    do {                                                \
        if ((pp) == NULL) return SP_NOT_OK;             \
        *(pp) = (type *)calloc(1, sizeof(type));        \
        if (*(pp) == NULL) return SP_NOT_OK;            \
    } while (0)

#define SP_FILTER_DESTROY(pp)                           \
    do {                                                \
        if ((pp) == NULL || *(pp) == NULL) return SP_NOT_OK; \
        free(*(pp));                                    \
        *(pp) = NULL;                                   \
        return SP_OK;                                   \
    } while (0)

#endif
