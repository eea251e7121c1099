/* Helpers the delay and reverb modules share: whole-sample rings and 4-point Lagrange interpolation. */
#ifndef SP_DELAY_SUPPORT_H
#define SP_DELAY_SUPPORT_H

#include "sp_filter_support.h"

#include <string.h>

/* Sizes the ring to `size` samples (at least 1), reusing the buffer when the size is unchanged, and silences it.
 * Returns SP_NOT_OK, leaving the ring as it was, when the allocation fails. */
static inline int sp_delayline_size(sp_delayline *d, size_t size)
{
    if (size < 1) size = 1;
    if (d->buf == NULL || d->size != size) {
        SPFLOAT *buf = (SPFLOAT *)calloc(size, sizeof(SPFLOAT));
        if (buf == NULL) return SP_NOT_OK;
        free(d->buf);
        d->buf = buf;
        d->size = size;
    } else {
        memset(d->buf, 0, size * sizeof(SPFLOAT));
    }
    d->pos = 0;
    return SP_OK;
}

static inline void sp_delayline_free(sp_delayline *d)
{
    free(d->buf);
    d->buf = NULL;
    d->size = 0;
    d->pos = 0;
}

/* The sample that leaves a full-length loop this step (written size steps ago). */
static inline SPFLOAT sp_delayline_oldest(const sp_delayline *d)
{
    return d->buf[d->pos];
}

/* Writes the newest sample over the oldest and moves on. */
static inline void sp_delayline_push(sp_delayline *d, SPFLOAT x)
{
    d->buf[d->pos] = x;
    if (++d->pos == d->size) d->pos = 0;
}

/* The sample written `delay` steps before the last push (1 = the last one), delay in 1 ... size. */
static inline SPFLOAT sp_delayline_tap(const sp_delayline *d, size_t delay)
{
    return d->buf[(d->pos + d->size - delay) % d->size];
}

/* 4-point third-order Lagrange interpolation at fraction f between y0 and y1 (ym1 before, y2 after). */
static inline double sp_lagrange4(double ym1, double y0, double y1, double y2, double f)
{
    const double wm1 = -f * (f - 1.0) * (f - 2.0) / 6.0;
    const double w0 = (f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0;
    const double w1 = -(f + 1.0) * f * (f - 2.0) / 2.0;
    const double w2 = (f + 1.0) * f * (f - 1.0) / 6.0;
    return wm1 * ym1 + w0 * y0 + w1 * y1 + w2 * y2;
}

/* Reads `ring` (size samples, newest at index `newest`) `delay` samples back with Lagrange interpolation.
 * Taps that would lie after the newest sample read the newest instead, so a delay below one sample never
 * reaches the oldest end of the ring. The caller keeps delay <= size - 3. */
static inline double sp_ring_read(const SPFLOAT *ring, size_t size, size_t newest, double delay)
{
    if (!(delay > 0.0)) return ring[newest];
    const double whole = floor(delay);
    const double f = delay - whole; /* position = newest - delay = (newest - whole - 1) + (1 - f) */
    const size_t back = (size_t)whole; /* samples back of the tap at or after the position */
    /* Interpolate between a = newest - back - 1 and b = newest - back at fraction 1 - f. */
    const size_t a = (newest + 2 * size - back - 1) % size;
    const size_t am1 = (a + size - 1) % size;
    const size_t b = (a + 1) % size;
    const size_t bp1 = back >= 1 ? (b + 1) % size : b;
    return sp_lagrange4(ring[am1], ring[a], ring[b], ring[bp1], 1.0 - f);
}

#endif
