/* String resonator: a delay loop tuned to freq. The loop is a whole number of samples N, a two-point average
 * (half a sample) and a first-order allpass for the rest, with fdbgain written back into the line. The line
 * holds a twentieth of a second, so 20 Hz is the lowest tuning; the output is only the resonated signal. */
#include "sp_filter_support.h"

#include <string.h>

static const double sp_streson_lowest_freq = 20.0;

static void sp_streson_defaults(sp_streson *p)
{
    p->freq = 440.0f;
    p->fdbgain = 0.8f;
}

static void sp_streson_tune(const sp_data *sp, sp_streson *p)
{
    const int sr = sp_filter_rate(sp);
    double freq = isfinite(p->freq) ? (double)p->freq : sp_streson_lowest_freq;
    if (freq < sp_streson_lowest_freq) freq = sp_streson_lowest_freq;
    freq = sp_filter_below_nyquist(freq, sr);
    const double period = (double)sr / freq;
    size_t whole = (size_t)floor(period - 0.5);
    if (whole < 1) whole = 1;
    if (whole > p->size) whole = p->size;
    double fraction = period - ((double)whole + 0.5);
    if (fraction < 0.0) fraction = 0.0;
    p->delay = whole;
    p->coefficient = (1.0 - fraction) / (1.0 + fraction);
    p->cachedFreq = p->freq;
}

static void sp_streson_clear(sp_streson *p)
{
    if (p->line != NULL) memset(p->line, 0, p->size * sizeof(SPFLOAT));
    p->pos = 0;
    p->allpass = 0.0;
    p->lastW = 0.0;
}

int sp_streson_create(sp_streson **p)
{
    SP_FILTER_CREATE(sp_streson, p);
    sp_streson_defaults(*p);
    return SP_OK;
}

int sp_streson_destroy(sp_streson **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    free((*p)->line);
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_streson_init(sp_data *sp, sp_streson *p)
{
    if (p == NULL) return SP_NOT_OK;
    const size_t size = (size_t)(sp_filter_rate(sp) / 20) + 1;
    if (p->line == NULL || p->size != size) {
        SPFLOAT *line = (SPFLOAT *)calloc(size, sizeof(SPFLOAT));
        if (line == NULL) return SP_NOT_OK;
        free(p->line);
        p->line = line;
        p->size = size;
    }
    sp_streson_defaults(p);
    sp_streson_clear(p);
    sp_streson_tune(sp, p);
    return SP_OK;
}

int sp_streson_compute(sp_data *sp, sp_streson *p, SPFLOAT *in, SPFLOAT *out)
{
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (p->line == NULL) {
        *out = 0.0f;
        return SP_NOT_OK;
    }
    if (p->freq != p->cachedFreq) sp_streson_tune(sp, p);
    const double x = isfinite(*in) ? (double)*in : 0.0;
    const double feedback = isfinite(p->fdbgain) ? (double)p->fdbgain : 0.0;
    const size_t readIndex = (p->pos + p->size - p->delay) % p->size;
    const double w = x + (double)p->line[readIndex];
    const double s = (w + p->lastW) * 0.5;
    p->lastW = w;
    const double y = p->allpass + p->coefficient * s;
    p->allpass = sp_filter_flush(s - p->coefficient * y);
    const SPFLOAT written = (SPFLOAT)sp_filter_flush(feedback * y);
    if (!isfinite(written)) {
        sp_streson_clear(p);
        *out = 0.0f;
        return SP_OK;
    }
    p->line[p->pos] = written;
    p->pos = (p->pos + 1) % p->size;
    *out = (SPFLOAT)y;
    return SP_OK;
}
