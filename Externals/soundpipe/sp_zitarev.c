/* Eight-loop feedback delay network. Each loop is a plain delay followed by a Schroeder all-pass (gain 0.6)
 * where the pre-delayed input is injected; the eight all-pass outputs are mixed by an 8 x 8 Hadamard matrix
 * and each mixed signal returns, one sample later, through its loop's damping filter scaled by 1 / sqrt(8).
 * The damping filter gives each loop the gain that decays 60 dB in rt60_low below the crossover and rt60_mid
 * above it, with a one-pole roll-off that halves the T60 at hf_damping. Two outputs of the matrix make the wet
 * left and right, each through two Regalia-Mitra peaking sections; the output mixes dry and wet and applies
 * the level, both smoothed from 0 so the reverb fades in over about a thousand samples. */
#include "sp_delay_support.h"

/* Indexes into controls. The defaults below and the field list in sp_zitarev_point follow this
   order, so a new control has to go into all three at the same place. */
enum {
    SP_ZITA_IN_DELAY, SP_ZITA_LF_X, SP_ZITA_RT60_LOW, SP_ZITA_RT60_MID, SP_ZITA_HF_DAMPING, SP_ZITA_EQ1_FREQ,
    SP_ZITA_EQ1_LEVEL, SP_ZITA_EQ2_FREQ, SP_ZITA_EQ2_LEVEL, SP_ZITA_MIX, SP_ZITA_LEVEL, SP_ZITA_CONTROLS
};

static const SPFLOAT sp_zitarev_defaults[SP_ZITA_CONTROLS] = {60, 200, 3, 2, 6000, 315, 0, 1500, 0, 1, -20};
/* Loop lengths and their all-pass parts, in seconds. */
static const double sp_zitarev_loop[8] = {0.219991, 0.256891, 0.192303, 0.210389, 0.125, 0.127837, 0.174713, 0.153129};
/* Each of these is part of the loop length above it, not an addition: init takes it off the loop
   to get the plain delay. */
static const double sp_zitarev_diffuser[8] = {0.019123, 0.027333, 0.029291, 0.024421, 0.013458, 0.031604, 0.022904,
                                              0.020346};
static const double sp_zitarev_diffusion = 0.6;
static const double sp_zitarev_input_gain = 0.3;
static const double sp_zitarev_output_gain = 0.37;
static const double sp_zitarev_feedback_scale = 0.35355339059327373; /* 1 / sqrt(8) */
/* The shortest T60 honoured: 0 would leave the loops no gain to derive their damping from. */
static const double sp_zitarev_shortest_t60 = 0.01;
static const double sp_zitarev_smoothing = 0.999;

/* Rounds to the nearest sample and gives at least 1, so no line has length 0. At 44100 Hz, 0.125 s
   is 5512.5 samples and becomes 5513. */
static size_t sp_zitarev_samples(double seconds, int sr)
{
    const double samples = floor(0.5 + seconds * sr);
    return samples < 1.0 ? 1 : (size_t)samples;
}

static double sp_zitarev_finite(SPFLOAT v, SPFLOAT fallback)
{
    return isfinite(v) ? (double)v : (double)fallback;
}

/* A non-finite control falls back to its default. The floor of 1 Hz keeps the tangent in the
   crossover design above 0, since its inverse is taken. */
static double sp_zitarev_frequency(const sp_zitarev *p, int control)
{
    double hz = sp_filter_below_nyquist(sp_zitarev_finite(p->controls[control], sp_zitarev_defaults[control]), p->sr);
    return hz < 1.0 ? 1.0 : hz;
}

/* The named fields point into this same struct, so a write through them lands in controls, where
   compute notices it. A struct copied byte for byte would still point at the controls of the first
   one. */
static void sp_zitarev_point(sp_zitarev *p)
{
    SPFLOAT **fields[SP_ZITA_CONTROLS] = {&p->in_delay,  &p->lf_x,      &p->rt60_low,  &p->rt60_mid,
                                          &p->hf_damping, &p->eq1_freq, &p->eq1_level, &p->eq2_freq,
                                          &p->eq2_level, &p->mix,       &p->level};
    for (int c = 0; c < SP_ZITA_CONTROLS; ++c) *fields[c] = &p->controls[c];
}

/* Derives the loop gains, damping poles, crossover, equaliser and level from controls. It needs
   p->sr set, and runs from init and again from compute when a control differs from the cached
   copy. */
static void sp_zitarev_design(sp_zitarev *p)
{
    const int sr = p->sr;
    double t60Low = sp_zitarev_finite(p->controls[SP_ZITA_RT60_LOW], 3.0f);
    double t60Mid = sp_zitarev_finite(p->controls[SP_ZITA_RT60_MID], 2.0f);
    if (t60Low < sp_zitarev_shortest_t60) t60Low = sp_zitarev_shortest_t60;
    if (t60Mid < sp_zitarev_shortest_t60) t60Mid = sp_zitarev_shortest_t60;
    const double c = cos(2.0 * SP_PI * sp_zitarev_frequency(p, SP_ZITA_HF_DAMPING) / sr);
    for (int i = 0; i < 8; ++i) {
        const double loopSeconds = sp_zitarev_loop[i];
        /* The constant is ln(1000), which is 60 dB. For the 0.125 s loop and a T60 of 2 s the gain
           is exp(-0.4317) = 0.649 a trip, and the 16 trips made in 2 s multiply to 0.001. */
        p->gMid[i] = exp(-6.907755278982137 * loopSeconds / t60Mid);
        p->gLow[i] = exp(-6.907755278982137 * loopSeconds / t60Low);
        const double g2 = p->gMid[i] * p->gMid[i];
        /* The pole is the smaller root of p * p - 2 a p + 1. It makes the one-pole's own gain at
           hf_damping equal to gMid, so a trip there has gMid squared and the T60 halves. As g2 is
           below 1, a is at least 1 and the root is real. If a very long T60 rounds g2 to 1, the
           pole comes out NaN, and the negated test below catches that too. */
        const double a = (1.0 - g2 * c) / (1.0 - g2);
        double pole = a - sqrt(a * a - 1.0);
        /* A pole at 1 would hold the loop's last value for good. */
        if (!(pole < 0.999)) pole = 0.999;
        if (pole < 0.0) pole = 0.0;
        p->pole[i] = pole;
    }
    /* Bilinear one-pole low-pass with unity gain at DC, since 2 * lowB equals 1 - lowA. At a
       quarter of the rate cot is 1, so lowA is 0 and lowB is 0.5. */
    const double cot = 1.0 / tan(SP_PI * sp_zitarev_frequency(p, SP_ZITA_LF_X) / sr);
    p->lowA = (cot - 1.0) / (cot + 1.0);
    p->lowB = 1.0 / (1.0 + cot);
    for (int s = 0; s < 2; ++s) {
        const double f = sp_zitarev_frequency(p, s == 0 ? SP_ZITA_EQ1_FREQ : SP_ZITA_EQ2_FREQ);
        const double k = pow(10.0, sp_zitarev_finite(p->controls[s == 0 ? SP_ZITA_EQ1_LEVEL : SP_ZITA_EQ2_LEVEL], 0) / 20.0);
        const double w = 2.0 * SP_PI * f / (sr * sqrt(k));
        p->eqA[s] = (1.0 - w) / (1.0 + w);
        p->eqB[s] = -cos(2.0 * SP_PI * f / sr) * (1.0 + p->eqA[s]);
        p->eqK[s] = k;
    }
    p->levelGain = pow(10.0, sp_zitarev_finite(p->controls[SP_ZITA_LEVEL], -20.0f) / 20.0);
    /* The raw controls are kept, not the limited values, because compute compares them byte by
       byte. A control left at NaN therefore matches its copy and does not cause a new design for
       each sample. */
    memcpy(p->cached, p->controls, sizeof p->cached);
}

static void sp_zitarev_free(sp_zitarev *p)
{
    for (int c = 0; c < 2; ++c) sp_delayline_free(&p->predelay[c]);
    for (int i = 0; i < 8; ++i) {
        sp_delayline_free(&p->loop[i]);
        sp_delayline_free(&p->diffuser[i]);
    }
}

int sp_zitarev_create(sp_zitarev **p)
{
    SP_FILTER_CREATE(sp_zitarev, p);
    memcpy((*p)->controls, sp_zitarev_defaults, sizeof (*p)->controls);
    sp_zitarev_point(*p);
    return SP_OK;
}

int sp_zitarev_destroy(sp_zitarev **p)
{
    if (p == NULL || *p == NULL) return SP_NOT_OK;
    sp_zitarev_free(*p);
    free(*p);
    *p = NULL;
    return SP_OK;
}

/* Puts the controls back to their defaults and clears the state, so a host sets its own values
   after this call. The rate is taken here only; compute ignores sp, and a new rate needs another
   init. */
int sp_zitarev_init(sp_data *sp, sp_zitarev *p)
{
    if (p == NULL) return SP_NOT_OK;
    p->sr = sp_filter_rate(sp);
    /* The furthest tap compute asks for is the longest pre-delay in samples plus 1. The second
       extra entry leaves room if its product rounds to the next whole sample. */
    const size_t predelay = (size_t)(SP_ZITAREV_MAX_PREDELAY_MS * 0.001 * p->sr) + 2;
    int ok = 1;
    for (int c = 0; c < 2; ++c) ok &= sp_delayline_size(&p->predelay[c], predelay) == SP_OK;
    for (int i = 0; i < 8; ++i) {
        const size_t diffuser = sp_zitarev_samples(sp_zitarev_diffuser[i], p->sr);
        const size_t whole = sp_zitarev_samples(sp_zitarev_loop[i], p->sr);
        /* The feedback spends one sample on its way back, so the plain delay is one shorter. */
        const size_t plain = whole > diffuser + 1 ? whole - diffuser - 1 : 1;
        ok &= sp_delayline_size(&p->loop[i], plain) == SP_OK;
        ok &= sp_delayline_size(&p->diffuser[i], diffuser) == SP_OK;
    }
    if (!ok) {
        sp_zitarev_free(p);
        return SP_NOT_OK;
    }
    memcpy(p->controls, sp_zitarev_defaults, sizeof p->controls);
    sp_zitarev_point(p);
    memset(p->feedback, 0, sizeof p->feedback);
    memset(p->lowIn, 0, sizeof p->lowIn);
    memset(p->lowOut, 0, sizeof p->lowOut);
    memset(p->dampOut, 0, sizeof p->dampOut);
    memset(p->eqState, 0, sizeof p->eqState);
    p->gain = 0.0;
    p->wet = 0.0;
    sp_zitarev_design(p);
    return SP_OK;
}

/* In-place 8-point Hadamard transform (entries +-1, not normalised). */
static void sp_zitarev_hadamard(double *v)
{
    /* Passes with spans 1, 2 and 4 build the sums and differences. An input of 1 in v[0] and 0
       elsewhere gives eight ones: the energy grows eightfold, which sp_zitarev_feedback_scale
       undoes in the loop. */
    for (int span = 1; span < 8; span <<= 1) {
        for (int i = 0; i < 8; i += span << 1) {
            for (int j = i; j < i + span; ++j) {
                const double a = v[j], b = v[j + span];
                v[j] = a + b;
                v[j + span] = a - b;
            }
        }
    }
}

/* Each section mixes x with a second-order all-pass of it. Far from the centre the all-pass
   returns x and so does the section; at the centre it returns -x and the section gives -k x. A
   level of 0 dB makes k = 1, which leaves the all-pass alone: flat in level, but shifted in phase.
   st holds the last two inputs, then the last two outputs. */
static double sp_zitarev_equalize(sp_zitarev *p, int channel, double x)
{
    for (int s = 0; s < 2; ++s) {
        double *st = p->eqState[channel][s];
        const double a = p->eqA[s], b = p->eqB[s];
        const double allpass = a * x + b * st[0] + st[1] - b * st[2] - a * st[3];
        st[1] = st[0];
        st[0] = x;
        st[3] = st[2];
        st[2] = sp_filter_flush(allpass);
        x = 0.5 * ((x + allpass) + p->eqK[s] * (allpass - x));
    }
    return x;
}

int sp_zitarev_compute(sp_data *sp, sp_zitarev *p, SPFLOAT *in1, SPFLOAT *in2, SPFLOAT *out1, SPFLOAT *out2)
{
    (void)sp;
    if (p == NULL || in1 == NULL || in2 == NULL || out1 == NULL || out2 == NULL) return SP_NOT_OK;
    /* This is the last line that init sizes, so a null buffer here means the network has not been
       set up. */
    if (p->diffuser[7].buf == NULL) {
        *out1 = *out2 = 0.0f;
        return SP_NOT_OK;
    }
    if (memcmp(p->cached, p->controls, sizeof p->cached) != 0) sp_zitarev_design(p);

    const double dry[2] = {isfinite(*in1) ? (double)*in1 : 0.0, isfinite(*in2) ? (double)*in2 : 0.0};
    double predelayMs = sp_zitarev_finite(p->controls[SP_ZITA_IN_DELAY], 60.0f);
    if (predelayMs < 0.0) predelayMs = 0.0;
    if (predelayMs > SP_ZITAREV_MAX_PREDELAY_MS) predelayMs = SP_ZITAREV_MAX_PREDELAY_MS;
    const size_t predelay = (size_t)floor(0.001 * p->sr * predelayMs);
    double injected[2];
    for (int c = 0; c < 2; ++c) {
        sp_delayline_push(&p->predelay[c], (SPFLOAT)dry[c]);
        injected[c] = sp_zitarev_input_gain * sp_delayline_tap(&p->predelay[c], predelay + 1);
    }

    double mixed[8];
    for (int i = 0; i < 8; ++i) {
        /* The oldest entry is read before the push that takes its place, which gives the delay the
           full length of the line. What is pushed is the feedback of the previous call. */
        const double delayed = sp_delayline_oldest(&p->loop[i]);
        sp_delayline_push(&p->loop[i], (SPFLOAT)p->feedback[i]);
        /* Even loops take the first input and odd loops the second; loops 2, 3, 6 and 7 take
           theirs inverted. */
        const double sign = (i & 2) ? -1.0 : 1.0;
        const double x = delayed + sign * injected[i & 1];
        const double diffused = sp_delayline_oldest(&p->diffuser[i]);
        const double z = sp_filter_flush(x + sp_zitarev_diffusion * diffused);
        sp_delayline_push(&p->diffuser[i], (SPFLOAT)z);
        /* With z above, this is the all-pass (D - 0.6) / (1 - 0.6 D), D being the diffuser's
           delay. An impulse of 1 gives -0.6 at once, then 1 - 0.36 = 0.64 and 0.384 one and two
           delays later. */
        mixed[i] = diffused - sp_zitarev_diffusion * z;
    }
    sp_zitarev_hadamard(mixed);

    for (int i = 0; i < 8; ++i) {
        const double u = mixed[i];
        const double low = p->lowA * p->lowOut[i] + (u + p->lowIn[i]) * p->lowB;
        p->lowIn[i] = u;
        p->lowOut[i] = sp_filter_flush(low);
        /* The band above the crossover is what remains of u once low is taken off, so equal gains
           for both bands give exactly that gain times u. */
        const double target = p->gMid[i] * (u - low) + p->gLow[i] * low;
        double damped = sp_filter_flush(p->pole[i] * p->dampOut[i] + (1.0 - p->pole[i]) * target);
        /* A non-finite value let into the loop would be spread by the matrix to all eight and
           never decay. */
        if (!isfinite(damped)) damped = 0.0;
        p->dampOut[i] = damped;
        p->feedback[i] = sp_zitarev_feedback_scale * damped;
    }

    const double mix = sp_zitarev_finite(p->controls[SP_ZITA_MIX], 1.0f);
    /* Each call covers a thousandth of the distance left, so about 63 percent of a change is
       reached after 1000 samples. */
    p->gain = sp_zitarev_smoothing * p->gain + (1.0 - sp_zitarev_smoothing) * p->levelGain;
    p->wet = sp_zitarev_smoothing * p->wet + (1.0 - sp_zitarev_smoothing) * mix;
    /* Taken before damping. In terms of the matrix inputs the sum is 2 (v0 + v4 - v3 - v7) and the
       difference 2 (v2 + v6 - v1 - v5), so the two sides draw on separate loops. */
    const double wet[2] = {sp_zitarev_output_gain * (mixed[1] + mixed[2]),
                           sp_zitarev_output_gain * (mixed[1] - mixed[2])};
    SPFLOAT *outs[2] = {out1, out2};
    for (int c = 0; c < 2; ++c) {
        const double equalized = sp_zitarev_equalize(p, c, wet[c]);
        *outs[c] = (SPFLOAT)(p->gain * ((1.0 - p->wet) * dry[c] + p->wet * equalized));
    }
    return SP_OK;
}
