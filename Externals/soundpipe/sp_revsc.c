/* Costello's reverb: eight delay lines whose lengths wander along random straight segments, joined at a
 * lossless junction (each line gets a quarter of all the lines' outputs minus its own), each line's output scaled
 * by feedback and smoothed by a one-pole low-pass. Even lines take and give the left channel, odd lines the
 * right. The lengths are set in seconds, so the sound is the same at any rate; the random segments start from
 * fixed seeds, so every render is the same. */
#include "sp_delay_support.h"

static const double sp_revsc_base[8] = {2473, 2767, 3217, 3557, 3907, 4127, 2143, 1933}; /* samples at 44.1 kHz */
static const double sp_revsc_depth[8] = {0.0010, 0.0011, 0.0017, 0.0006, 0.0010, 0.0011, 0.0017, 0.0006};
static const double sp_revsc_rate[8] = {3.100, 3.500, 1.110, 3.973, 2.341, 1.897, 0.891, 3.221};
static const int sp_revsc_seeds[8] = {1966, 29491, 22937, 9830, 20643, 22937, 29491, 14417};

static double sp_revsc_base_seconds(int i)
{
    return sp_revsc_base[i] / 44100.0;
}

/* The next random value in -1 ... 1 from the line's 16-bit generator. */
static double sp_revsc_random(sp_revsc_line *line)
{
    line->seed = (15625 * line->seed + 1) & 0xFFFF;
    const int value = line->seed >= 32768 ? line->seed - 65536 : line->seed;
    return (double)value / 32768.0;
}

static void sp_revsc_next_segment(sp_revsc_line *line, int i, int sr)
{
    const double target = (sp_revsc_base_seconds(i) + sp_revsc_random(line) * sp_revsc_depth[i]) * sr;
    int length = (int)floor((double)sr / sp_revsc_rate[i] + 0.5);
    if (length < 1) length = 1;
    line->step = (target - line->delay) / length;
    line->remaining = length;
}

static void sp_revsc_free(sp_revsc *p)
{
    for (int i = 0; i < 8; ++i) {
        free(p->line[i].buf);
        p->line[i].buf = NULL;
        p->line[i].size = 0;
    }
}

static void sp_revsc_set_damping(sp_revsc *p)
{
    double freq = sp_filter_below_nyquist((double)p->lpfreq, p->sr);
    if (freq < 1.0) freq = 1.0;
    const double b = 2.0 - cos(2.0 * SP_PI * freq / p->sr);
    p->damp = b - sqrt(b * b - 1.0);
    p->cachedLpfreq = p->lpfreq;
}

int sp_revsc_create(sp_revsc **p)
{
    SP_FILTER_CREATE(sp_revsc, p);
    (*p)->feedback = 0.97f;
    (*p)->lpfreq = 10000.0f;
    return SP_OK;
}

int sp_revsc_destroy(sp_revsc **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    sp_revsc_free(*p);
    free(*p);
    *p = NULL;
    return SP_OK;
}

int sp_revsc_init(sp_data *sp, sp_revsc *p)
{
    if (p == NULL) return SP_NOT_OK;
    p->sr = sp_filter_rate(sp);
    for (int i = 0; i < 8; ++i) {
        sp_revsc_line *line = &p->line[i];
        const size_t size = (size_t)floor((sp_revsc_base_seconds(i) + 1.125 * sp_revsc_depth[i]) * p->sr + 16.5);
        sp_delayline ring = {line->buf, line->size, 0};
        if (sp_delayline_size(&ring, size) != SP_OK) {
            sp_revsc_free(p);
            return SP_NOT_OK;
        }
        line->buf = ring.buf;
        line->size = ring.size;
        line->writePos = 0;
        line->filter = 0.0;
        line->seed = sp_revsc_seeds[i];
        line->delay = (sp_revsc_base_seconds(i) + sp_revsc_random(line) * sp_revsc_depth[i]) * p->sr;
        sp_revsc_next_segment(line, i, p->sr);
    }
    p->feedback = 0.97f;
    p->lpfreq = 10000.0f;
    sp_revsc_set_damping(p);
    return SP_OK;
}

int sp_revsc_compute(sp_data *sp, sp_revsc *p, SPFLOAT *in1, SPFLOAT *in2, SPFLOAT *out1, SPFLOAT *out2)
{
    (void)sp;
    if (p == NULL || in1 == NULL || in2 == NULL || out1 == NULL || out2 == NULL) return SP_NOT_OK;
    if (p->line[7].buf == NULL) {
        *out1 = *out2 = 0.0f;
        return SP_NOT_OK;
    }
    if (p->lpfreq != p->cachedLpfreq) sp_revsc_set_damping(p);
    double feedback = isfinite(p->feedback) ? (double)p->feedback : 0.0;
    if (feedback < 0.0) feedback = 0.0;
    if (feedback > 1.0) feedback = 1.0;
    const double inputs[2] = {isfinite(*in1) ? (double)*in1 : 0.0, isfinite(*in2) ? (double)*in2 : 0.0};

    double junction = 0.0;
    for (int i = 0; i < 8; ++i) junction += p->line[i].filter;
    junction *= 0.25;

    double sums[2] = {0.0, 0.0};
    for (int i = 0; i < 8; ++i) {
        sp_revsc_line *line = &p->line[i];
        line->buf[line->writePos] = (SPFLOAT)(junction + inputs[i & 1] - line->filter);
        const double v = feedback * sp_ring_read(line->buf, line->size, line->writePos, line->delay);
        if (++line->writePos == line->size) line->writePos = 0;
        line->filter = sp_filter_flush(v + (line->filter - v) * p->damp);
        if (!isfinite(line->filter)) line->filter = 0.0;
        sums[i & 1] += line->filter;
        line->delay += line->step;
        if (--line->remaining <= 0) sp_revsc_next_segment(line, i, p->sr);
    }
    *out1 = (SPFLOAT)(0.35 * sums[0]);
    *out2 = (SPFLOAT)(0.35 * sums[1]);
    return SP_OK;
}
