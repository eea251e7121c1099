/* Pitch and amplitude tracker on a short-time spectrum.
 *
 * Every hop the last two hops (the window, W samples) are transformed at 2W points, so that a bin is sr / (2W)
 * Hz, and the Hann window is applied in frequency: X_k = R_k - (R_k-2 + R_k+2) / 2 of the plain spectrum R is
 * the spectrum through the window 1 - cos, of height 2. The window's height sets the level's scale: one of
 * height 1 would read a quarter of the power, 4.6 lower. Bins 0 to 2 (DC and what leaks from it) take no part.
 * The level is 3.333 ln(total power / W), at least 0, and the amplitude 10^((level - 92.3) / 20).
 *
 * From a level of 40 on, the spectrum's peaks (local maxima of at least 1e-5 of the total power; at most
 * maxpeaks, the strongest kept) vote for the fundamentals they could be harmonic k (1 ... 16) of, on a histogram
 * of 48 bins an octave. A peak's frequency is the mean of three estimates, from its bin and the two beside it:
 * each compares the bin through the window's slope (sin, R_k-2 - R_k+2 in frequency) with the bin through the
 * window, which for a steady partial gives its frequency at every bin of its lobes. A side lobe therefore votes
 * for its partial instead of for a fundamental of its own (an octave below, at times), and estimates that
 * disagree by more than a bin mark a peak that is no steady partial: it is left out. A peak's height comes from
 * a parabola through the log powers of the three bins around it. A vote weighs 30 x 4 (peak / total)^(1/4) /
 * (k + 6), spread as a parabola over three histogram bins. The best candidate is refined from the strongest peak
 * within 2.3 % of each of its first 16 harmonics, each giving its frequency / k, weighted 1 / k^2. The estimate
 * is taken unless it rests on few partials (fewer than 4 below the 8th, or fewer than 7 in all) holding less
 * than 1 % of the power, or lies below 5 bins. */
#include "sp_filter_support.h"

#include <kissfft/kiss_fftr.h>
#include <string.h>

#define SP_PTRACK_SCALE 32768.0f
#define SP_PTRACK_MAXPEAKS 100
#define SP_PTRACK_HARMONICS 16
#define SP_PTRACK_BINS_PER_OCTAVE 48
#define SP_PTRACK_FIRST_BIN 3
#define SP_PTRACK_INITIAL_FREQ 100.0f
#define SP_PTRACK_INITIAL_DB (-144.0)
#define SP_PTRACK_DB_SCALE 3.333
#define SP_PTRACK_DB_OFFSET (-92.3)
#define SP_PTRACK_PITCH_DB 40.0

static void sp_ptrack_release(sp_ptrack *p)
{
    free(p->window);
    free(p->spectrum);
    free(p->fftin);
    free(p->fftout);
    kiss_fftr_free(p->fft);
    free(p->power);
    free(p->peakFreq);
    free(p->peakPower);
    free(p->histogram);
    memset(p, 0, sizeof *p);
}

int sp_ptrack_create(sp_ptrack **p)
{
    SP_FILTER_CREATE(sp_ptrack, p);
    return SP_OK;
}

int sp_ptrack_destroy(sp_ptrack **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    sp_ptrack_release(*p);
    free(*p);
    *p = NULL;
    return SP_OK;
}

static int sp_ptrack_valid_hop(int hop)
{
    const int window = hop * 2;
    return hop >= 64 && hop <= 4096 && (window & (window - 1)) == 0;
}

int sp_ptrack_init(sp_data *sp, sp_ptrack *p, int ihopsize, int ipeaks)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    sp_ptrack_release(p);
    if (!sp_ptrack_valid_hop(ihopsize) || ipeaks < 1 || ipeaks > SP_PTRACK_MAXPEAKS) return SP_NOT_OK;
    const int W = 2 * ihopsize;
    p->hopsize = ihopsize;
    p->winsize = W;
    p->maxpeaks = ipeaks;
    p->histogramSize = (int)(SP_PTRACK_BINS_PER_OCTAVE * log2((double)W)) + 2;
    p->window = (float *)calloc((size_t)W, sizeof(float));
    p->spectrum = calloc((size_t)(W + 1), sizeof(kiss_fft_cpx));
    p->fftin = (float *)calloc((size_t)(2 * W), sizeof(float));
    p->fftout = calloc((size_t)(W + 1), sizeof(kiss_fft_cpx));
    p->fft = kiss_fftr_alloc(2 * W, 0, NULL, NULL);
    p->power = (float *)calloc((size_t)(W + 1), sizeof(float));
    p->peakFreq = (float *)calloc((size_t)(ipeaks + 1), sizeof(float));
    p->peakPower = (float *)calloc((size_t)(ipeaks + 1), sizeof(float));
    p->histogram = (float *)calloc((size_t)p->histogramSize, sizeof(float));
    if (!p->window || !p->spectrum || !p->fftin || !p->fftout || !p->fft || !p->power || !p->peakFreq ||
        !p->peakPower || !p->histogram) {
        sp_ptrack_release(p);
        return SP_NOT_OK;
    }
    p->freq = SP_PTRACK_INITIAL_FREQ;
    p->amp = (SPFLOAT)pow(10.0, SP_PTRACK_INITIAL_DB / 20.0);
    p->count = 0;
    p->ready = 1;
    return SP_OK;
}

/* Bin m of the plain spectrum for any m: bins below 0 and above W mirror those inside, conjugated. */
static kiss_fft_cpx sp_ptrack_plain(const sp_ptrack *p, int m)
{
    const kiss_fft_cpx *R = (const kiss_fft_cpx *)p->fftout;
    const int W = p->winsize;
    if (m < 0) return (kiss_fft_cpx){R[-m].r, -R[-m].i};
    if (m > W) return (kiss_fft_cpx){R[2 * W - m].r, -R[2 * W - m].i};
    return R[m];
}

/* A partial's frequency in bins seen from bin b: b + Re((R_b-2 - R_b+2) / X_b), or no estimate (returns 0) where
 * the windowed bin holds nothing. */
static int sp_ptrack_bin_estimate(const sp_ptrack *p, int b, double *estimate)
{
    const kiss_fft_cpx x = ((const kiss_fft_cpx *)p->spectrum)[b];
    const double norm = (double)x.r * x.r + (double)x.i * x.i;
    if (!(norm > 0.0)) return 0;
    const kiss_fft_cpx below = sp_ptrack_plain(p, b - 2), above = sp_ptrack_plain(p, b + 2);
    const double dr = (double)below.r - above.r, di = (double)below.i - above.i;
    *estimate = b + (dr * x.r + di * x.i) / norm;
    return 1;
}

/* A peak's frequency in bins: the mean of its bin's and its neighbours' estimates, or -1 when they disagree by
 * more than a bin (variance above 1) or none can be made. */
static double sp_ptrack_peak_frequency(const sp_ptrack *p, int k)
{
    double estimates[3], mean = 0.0;
    int n = 0;
    for (int b = k - 1; b <= k + 1; ++b)
        if (sp_ptrack_bin_estimate(p, b, &estimates[n])) mean += estimates[n++];
    if (n == 0) return -1.0;
    mean /= n;
    double variance = 0.0;
    for (int i = 0; i < n; ++i) variance += (estimates[i] - mean) * (estimates[i] - mean);
    return variance / n > 1.0 ? -1.0 : mean;
}

/* Peaks of the power spectrum, strongest first, in bins; returns how many. */
static int sp_ptrack_peaks(sp_ptrack *p, double total)
{
    const float *P = p->power;
    int found = 0;
    for (int k = SP_PTRACK_FIRST_BIN + 1; k < p->winsize; ++k) {
        if (!(P[k] > P[k - 1] && P[k] >= P[k + 1] && P[k] >= 1e-5 * total)) continue;
        const double freq = sp_ptrack_peak_frequency(p, k);
        if (freq < 0.0) continue;
        const double a = log((double)P[k - 1] + 1e-30), b = log((double)P[k] + 1e-30), c = log((double)P[k + 1] + 1e-30);
        const double curve = a - 2.0 * b + c;
        const double d = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
        const float power = (float)exp(b - 0.25 * (a - c) * d);
        /* Insert by power into the strongest maxpeaks. */
        int at = found < p->maxpeaks ? found : p->maxpeaks - 1;
        if (found == p->maxpeaks && power <= p->peakPower[at]) continue;
        while (at > 0 && p->peakPower[at - 1] < power) {
            p->peakPower[at] = p->peakPower[at - 1];
            p->peakFreq[at] = p->peakFreq[at - 1];
            --at;
        }
        p->peakPower[at] = power;
        p->peakFreq[at] = (float)freq;
        if (found < p->maxpeaks) ++found;
    }
    return found;
}

/* The fundamental in bins, or 0 when none is accepted. */
static double sp_ptrack_pitch(sp_ptrack *p, int peaks, double total)
{
    float *h = p->histogram;
    memset(h, 0, (size_t)p->histogramSize * sizeof(float));
    const double rootTotal = pow(total, 0.25);
    for (int i = 0; i < peaks; ++i) {
        const double weight = 30.0 * 4.0 * pow((double)p->peakPower[i], 0.25) / rootTotal;
        for (int k = 1; k <= SP_PTRACK_HARMONICS; ++k) {
            const double candidate = p->peakFreq[i] / k;
            if (candidate < 1.0) break;
            const double position = SP_PTRACK_BINS_PER_OCTAVE * log2(candidate);
            const int centre = (int)floor(position + 0.5);
            for (int j = centre - 1; j <= centre + 1; ++j) {
                if (j < 0 || j >= p->histogramSize) continue;
                const double distance = (j - position) / 1.5;
                const double share = 1.0 - distance * distance;
                if (share > 0.0) h[j] += (float)(weight / (k + 6) * share);
            }
        }
    }
    int best = -1;
    for (int j = 0; j < p->histogramSize; ++j)
        if (h[j] > 0.0f && (best < 0 || h[j] > h[best])) best = j;
    if (best < 0) return 0.0;

    const double f0 = pow(2.0, (double)best / SP_PTRACK_BINS_PER_OCTAVE);
    double sum = 0.0, weights = 0.0, partialPower = 0.0;
    int partials = 0, below8 = 0;
    for (int k = 1; k <= SP_PTRACK_HARMONICS; ++k) {
        const double target = k * f0;
        int chosen = -1;
        for (int i = 0; i < peaks; ++i)
            if (fabs(p->peakFreq[i] - target) <= 0.023 * target && (chosen < 0 || p->peakPower[i] > p->peakPower[chosen]))
                chosen = i;
        if (chosen < 0) continue;
        const double w = 1.0 / ((double)k * k);
        sum += p->peakFreq[chosen] / k * w;
        weights += w;
        partialPower += p->peakPower[chosen];
        ++partials;
        if (k < 8) ++below8;
    }
    if (weights <= 0.0) return 0.0;
    if ((below8 < 4 || partials < 7) && partialPower < 0.01 * total) return 0.0;
    const double estimate = sum / weights;
    return estimate < 5.0 ? 0.0 : estimate;
}

static void sp_ptrack_analyse(sp_data *sp, sp_ptrack *p)
{
    const int W = p->winsize;
    memcpy(p->fftin, p->window, (size_t)W * sizeof(float));
    memset(p->fftin + W, 0, (size_t)W * sizeof(float));
    kiss_fftr((kiss_fftr_cfg)p->fft, p->fftin, (kiss_fft_cpx *)p->fftout);
    kiss_fft_cpx *X = (kiss_fft_cpx *)p->spectrum;
    for (int k = 0; k <= W; ++k) {
        const kiss_fft_cpx below = sp_ptrack_plain(p, k - 2), at = sp_ptrack_plain(p, k), above = sp_ptrack_plain(p, k + 2);
        X[k].r = at.r - 0.5f * (below.r + above.r);
        X[k].i = at.i - 0.5f * (below.i + above.i);
    }
    double total = 0.0;
    for (int k = 0; k <= W; ++k) {
        const float power = k < SP_PTRACK_FIRST_BIN ? 0.0f : X[k].r * X[k].r + X[k].i * X[k].i;
        p->power[k] = power;
        total += power;
    }
    double level = total > 0.0 ? SP_PTRACK_DB_SCALE * log(total / W) : 0.0;
    if (!(level > 0.0)) level = 0.0;
    p->amp = (SPFLOAT)pow(10.0, (level + SP_PTRACK_DB_OFFSET) / 20.0);
    if (level >= SP_PTRACK_PITCH_DB) {
        const double bins = sp_ptrack_pitch(p, sp_ptrack_peaks(p, total), total);
        if (bins > 0.0) p->freq = (SPFLOAT)(bins * sp_filter_rate(sp) / (2.0 * W));
    }
    /* The hop just analysed becomes the window's first half. */
    memmove(p->window, p->window + p->hopsize, (size_t)p->hopsize * sizeof(float));
}

int sp_ptrack_compute(sp_data *sp, sp_ptrack *p, SPFLOAT *in, SPFLOAT *freq, SPFLOAT *amp)
{
    if (p == NULL || in == NULL || freq == NULL || amp == NULL) return SP_NOT_OK;
    if (!p->ready) {
        *freq = 0.0f;
        *amp = 0.0f;
        return SP_NOT_OK;
    }
    if (p->count == p->hopsize) {
        sp_ptrack_analyse(sp, p);
        p->count = 0;
    }
    p->window[p->hopsize + p->count++] = isfinite(*in) ? *in * SP_PTRACK_SCALE : 0.0f;
    *freq = p->freq;
    *amp = p->amp;
    return SP_OK;
}
