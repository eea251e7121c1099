/* What the Schroeder all-pass and comb share: their loop sizing and their decay coefficient. */
#ifndef SP_SCHROEDER_SUPPORT_H
#define SP_SCHROEDER_SUPPORT_H

#include "sp_delay_support.h"

/* Loop length in samples for a loop time: round(looptime * sr), held to 1 ... SP_LOOPTIME_MAX seconds. */
static inline size_t sp_schroeder_loop_samples(const sp_data *sp, SPFLOAT looptime)
{
    const int sr = sp_filter_rate(sp);
    double seconds = isfinite(looptime) ? (double)looptime : 0.0;
    if (seconds > SP_LOOPTIME_MAX) seconds = SP_LOOPTIME_MAX;
    const double samples = floor(seconds * sr + 0.5);
    return samples < 1.0 ? 1 : (size_t)samples;
}

/* g = 0.001^(loop / revtime): the loop loses 60 dB per revtime. A revtime at or below 0 (or not a number)
 * gives 0, and so does a decay too steep for a float to hold. */
static inline double sp_schroeder_coef(const sp_data *sp, size_t loopSamples, SPFLOAT revtime)
{
    if (!isfinite(revtime) || revtime <= 0.0f) return 0.0;
    const double exponent = -6.907755278982137 * ((double)loopSamples / sp_filter_rate(sp)) / (double)revtime;
    return exponent < -36.84 ? 0.0 : exp(exponent);
}

/* Sizes the loop for a loop time (reusing it when the size is unchanged), silences it, reports the loop time
 * it came to, and sets revtime to its default 3.5 s with its coefficient. */
static inline int sp_schroeder_init(sp_data *sp, sp_delayline *line, SPFLOAT looptime, SPFLOAT *sized, SPFLOAT *revtime,
                                    double *coef, SPFLOAT *cachedRevtime)
{
    if (sp_delayline_size(line, sp_schroeder_loop_samples(sp, looptime)) != SP_OK) return SP_NOT_OK;
    *sized = (SPFLOAT)((double)line->size / sp_filter_rate(sp));
    *revtime = 3.5f;
    *coef = sp_schroeder_coef(sp, line->size, *revtime);
    *cachedRevtime = *revtime;
    return SP_OK;
}

/* Derives the coefficient again when revtime changed since it was last derived. */
static inline void sp_schroeder_follow(const sp_data *sp, const sp_delayline *line, SPFLOAT revtime, double *coef,
                                       SPFLOAT *cachedRevtime)
{
    if (revtime == *cachedRevtime) return;
    *coef = sp_schroeder_coef(sp, line->size, revtime);
    *cachedRevtime = revtime;
}

#endif
