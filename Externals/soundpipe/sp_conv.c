/* Uniformly partitioned convolution. The table is cut into partitions of P samples, each transformed once at
 * 2P points. Input is gathered in blocks of P; each full block is transformed into a ring of input spectra,
 * every input spectrum is multiplied with the partition of its age and summed, and the inverse transform's first
 * half plus the previous block's second half are the next P outputs. The result is the linear convolution with
 * the table at unity gain, P samples late. */
#include "sp_filter_support.h"

#include <kissfft/kiss_fftr.h>
#include <string.h>

static void sp_conv_release(sp_conv *p)
{
    kiss_fftr_free(p->forward);
    kiss_fftr_free(p->inverse);
    free(p->irSpectra);
    free(p->inSpectra);
    free(p->inBlock);
    free(p->outBlock);
    free(p->tail);
    free(p->work);
    free(p->accumulator);
    memset(p, 0, sizeof *p);
}

int sp_conv_create(sp_conv **p)
{
    SP_FILTER_CREATE(sp_conv, p);
    return SP_OK;
}

int sp_conv_destroy(sp_conv **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    sp_conv_release(*p);
    free(*p);
    *p = NULL;
    return SP_OK;
}

static int sp_conv_is_partition(double length)
{
    if (!isfinite(length) || length < 4.0 || length > (double)(1u << 30)) return 0;
    const size_t n = (size_t)length;
    return (n & (n - 1)) == 0;
}

int sp_conv_init(sp_data *sp, sp_conv *p, sp_ftbl *ft, SPFLOAT iPartLen)
{
    (void)sp;
    if (p == NULL) return SP_NOT_OK;
    sp_conv_release(p);
    const double rounded = isfinite(iPartLen) ? floor((double)iPartLen + 0.5) : 0.0;
    if (!sp_conv_is_partition(rounded) || ft == NULL || ft->tbl == NULL || ft->size == 0) return SP_NOT_OK;
    const size_t P = (size_t)rounded;
    const size_t N = (ft->size + P - 1) / P;
    const size_t bins = P + 1;
    if (N > SIZE_MAX / (2 * bins * sizeof(float))) return SP_NOT_OK;

    p->partition = P;
    p->partitions = N;
    p->forward = kiss_fftr_alloc((int)(2 * P), 0, NULL, NULL);
    p->inverse = kiss_fftr_alloc((int)(2 * P), 1, NULL, NULL);
    p->irSpectra = (float *)calloc(N * 2 * bins, sizeof(float));
    p->inSpectra = (float *)calloc(N * 2 * bins, sizeof(float));
    p->inBlock = (float *)calloc(P, sizeof(float));
    p->outBlock = (float *)calloc(P, sizeof(float));
    p->tail = (float *)calloc(P, sizeof(float));
    p->work = (float *)calloc(2 * P, sizeof(float));
    p->accumulator = (float *)calloc(2 * bins, sizeof(float));
    if (!p->forward || !p->inverse || !p->irSpectra || !p->inSpectra || !p->inBlock || !p->outBlock || !p->tail ||
        !p->work || !p->accumulator) {
        sp_conv_release(p);
        return SP_NOT_OK;
    }
    /* The inverse transform is unnormalised: its 1 / 2P goes into the response's spectra once. */
    const float scale = 1.0f / (float)(2 * P);
    for (size_t k = 0; k < N; ++k) {
        memset(p->work, 0, 2 * P * sizeof(float));
        const size_t start = k * P;
        const size_t count = ft->size - start < P ? ft->size - start : P;
        for (size_t i = 0; i < count; ++i) p->work[i] = isfinite(ft->tbl[start + i]) ? ft->tbl[start + i] * scale : 0.0f;
        kiss_fftr((kiss_fftr_cfg)p->forward, p->work, (kiss_fft_cpx *)(p->irSpectra + k * 2 * bins));
    }
    p->newest = 0;
    p->pos = 0;
    p->ready = 1;
    return SP_OK;
}

static void sp_conv_block(sp_conv *p)
{
    const size_t P = p->partition, N = p->partitions, bins = P + 1;
    p->newest = (p->newest + 1) % N;
    memcpy(p->work, p->inBlock, P * sizeof(float));
    memset(p->work + P, 0, P * sizeof(float));
    kiss_fftr((kiss_fftr_cfg)p->forward, p->work, (kiss_fft_cpx *)(p->inSpectra + p->newest * 2 * bins));

    float *acc = p->accumulator;
    memset(acc, 0, 2 * bins * sizeof(float));
    for (size_t k = 0; k < N; ++k) {
        const float *x = p->inSpectra + ((p->newest + N - k) % N) * 2 * bins;
        const float *h = p->irSpectra + k * 2 * bins;
        for (size_t b = 0; b < 2 * bins; b += 2) {
            acc[b] += x[b] * h[b] - x[b + 1] * h[b + 1];
            acc[b + 1] += x[b] * h[b + 1] + x[b + 1] * h[b];
        }
    }
    kiss_fftri((kiss_fftr_cfg)p->inverse, (const kiss_fft_cpx *)acc, p->work);
    for (size_t i = 0; i < P; ++i) {
        p->outBlock[i] = p->work[i] + p->tail[i];
        p->tail[i] = p->work[P + i];
    }
}

int sp_conv_compute(sp_data *sp, sp_conv *p, SPFLOAT *in, SPFLOAT *out)
{
    (void)sp;
    if (p == NULL || in == NULL || out == NULL) return SP_NOT_OK;
    if (!p->ready) {
        *out = 0.0f;
        return SP_NOT_OK;
    }
    *out = p->outBlock[p->pos];
    p->inBlock[p->pos] = isfinite(*in) ? *in : 0.0f;
    if (++p->pos == p->partition) {
        sp_conv_block(p);
        p->pos = 0;
    }
    return SP_OK;
}
