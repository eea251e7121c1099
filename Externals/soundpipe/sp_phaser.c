/* Stereo phaser: per channel, four second-order all-passes in series whose centre frequencies sweep together
 * (each NotchFreq times the one before) between the minimum and maximum notch frequencies, driven by a sine
 * LFO; the right channel's LFO lags the left by a quarter cycle. The chain's input is the input at the output
 * level plus feedback_gain times the chain's previous output. The output mixes the input at (1 - m) of the level
 * and the chain at m (sign-inverted when invert is on), with m = depth / 2, or 1 in vibrato mode, where only the
 * chain sounds: phase modulation without notches. */
#include "sp_filter_support.h"

#include <string.h>

enum {
    SP_PHASER_MAX, SP_PHASER_MIN, SP_PHASER_WIDTH, SP_PHASER_RATIO, SP_PHASER_VIBRATO, SP_PHASER_DEPTH,
    SP_PHASER_FEEDBACK, SP_PHASER_INVERT, SP_PHASER_LEVEL, SP_PHASER_BPM, SP_PHASER_CONTROLS
};

static const SPFLOAT sp_phaser_defaults[SP_PHASER_CONTROLS] = {800, 100, 1000, 1.5f, 0, 1, 0, 0, 0, 30};
/* Feedback at 1 would make the loop lossless and let noise build up without bound. */
static const double sp_phaser_largest_feedback = 0.99;

static void sp_phaser_point(sp_phaser *p)
{
    SPFLOAT **fields[SP_PHASER_CONTROLS] = {&p->MaxNotch1Freq, &p->MinNotch1Freq, &p->Notch_width, &p->NotchFreq,
                                            &p->VibratoMode,   &p->depth,         &p->feedback_gain, &p->invert,
                                            &p->level,         &p->lfobpm};
    for (int c = 0; c < SP_PHASER_CONTROLS; ++c) *fields[c] = &p->controls[c];
}

static double sp_phaser_control(const sp_phaser *p, int control)
{
    const SPFLOAT v = p->controls[control];
    return isfinite(v) ? (double)v : (double)sp_phaser_defaults[control];
}

int sp_phaser_create(sp_phaser **p)
{
    SP_FILTER_CREATE(sp_phaser, p);
    memcpy((*p)->controls, sp_phaser_defaults, sizeof (*p)->controls);
    sp_phaser_point(*p);
    return SP_OK;
}

int sp_phaser_destroy(sp_phaser **p)
{
    SP_FILTER_DESTROY(p);
}

int sp_phaser_init(sp_data *sp, sp_phaser *p)
{
    if (p == NULL) return SP_NOT_OK;
    p->sr = sp_filter_rate(sp);
    memcpy(p->controls, sp_phaser_defaults, sizeof p->controls);
    sp_phaser_point(p);
    p->phase = 0.0;
    memset(p->state, 0, sizeof p->state);
    memset(p->last, 0, sizeof p->last);
    return SP_OK;
}

/* One second-order all-pass with poles at radius r and angle theta (transposed direct form II). */
static double sp_phaser_section(double *state, double x, double c1, double c2)
{
    const double y = c2 * x + state[0];
    state[0] = sp_filter_flush(c1 * x - c1 * y + state[1]);
    state[1] = sp_filter_flush(x - c2 * y);
    return y;
}

int sp_phaser_compute(sp_data *sp, sp_phaser *p, SPFLOAT *in1, SPFLOAT *in2, SPFLOAT *out1, SPFLOAT *out2)
{
    (void)sp;
    if (p == NULL || in1 == NULL || in2 == NULL || out1 == NULL || out2 == NULL) return SP_NOT_OK;
    if (p->sr <= 0) {
        *out1 = *out2 = 0.0f;
        return SP_NOT_OK;
    }
    const double sr = (double)p->sr;
    const double a = sp_phaser_control(p, SP_PHASER_MIN), b = sp_phaser_control(p, SP_PHASER_MAX);
    const double low = a < b ? a : b, high = a < b ? b : a;
    const double ratio = sp_phaser_control(p, SP_PHASER_RATIO);
    const double width = sp_phaser_control(p, SP_PHASER_WIDTH);
    const double radius = exp(-SP_PI * (width > 0.0 ? width : 0.0) / sr);
    const double c2 = radius * radius;
    const int vibrato = (int)sp_phaser_control(p, SP_PHASER_VIBRATO) != 0;
    const double m = vibrato ? 1.0 : 0.5 * sp_phaser_control(p, SP_PHASER_DEPTH);
    const double g = pow(10.0, sp_phaser_control(p, SP_PHASER_LEVEL) / 20.0);
    const double sign = (int)sp_phaser_control(p, SP_PHASER_INVERT) != 0 ? -1.0 : 1.0;
    double feedback = sp_phaser_control(p, SP_PHASER_FEEDBACK);
    if (feedback > sp_phaser_largest_feedback) feedback = sp_phaser_largest_feedback;
    if (feedback < -sp_phaser_largest_feedback) feedback = -sp_phaser_largest_feedback;
    const double highestAngle = 0.98 * SP_PI;

    const double inputs[2] = {isfinite(*in1) ? (double)*in1 : 0.0, isfinite(*in2) ? (double)*in2 : 0.0};
    SPFLOAT *outs[2] = {out1, out2};
    for (int c = 0; c < 2; ++c) {
        const double lfo = sin(2.0 * SP_PI * (p->phase - 0.25 * c));
        const double omega = 2.0 * SP_PI * low + SP_PI * (high - low) * (1.0 - lfo);
        double chain = g * inputs[c] + feedback * p->last[c];
        double tuning = ratio;
        for (int k = 0; k < 4; ++k) {
            double angle = omega * tuning / sr;
            if (!(angle < highestAngle)) angle = highestAngle;
            if (angle < 0.0) angle = 0.0;
            chain = sp_phaser_section(p->state[c][k], chain, -2.0 * radius * cos(angle), c2);
            tuning *= ratio;
        }
        if (!isfinite(chain)) {
            memset(p->state[c], 0, sizeof p->state[c]);
            chain = 0.0;
        }
        p->last[c] = chain;
        *outs[c] = (SPFLOAT)(g * (1.0 - m) * inputs[c] + sign * m * chain);
    }
    double bpm = sp_phaser_control(p, SP_PHASER_BPM);
    p->phase += bpm / 60.0 / sr;
    p->phase -= floor(p->phase);
    return SP_OK;
}
