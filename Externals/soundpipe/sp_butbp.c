/* Second-order Butterworth band-pass by the bilinear transform; a band of 0 or less passes nothing. */
#include "sp_butter.h"

/* Turns a centre frequency and a bandwidth in hertz into five coefficients, and passes that design
   to the shared init and compute, which call it again when a setting or the rate changes. */
static void sp_butbp_design(double freq, double bw, int sr, double a[5])
{
    if (bw <= 0.0) {
        sp_butter_silence(a);
        return;
    }
    if (bw < SP_BUTTER_LEAST_BW) bw = SP_BUTTER_LEAST_BW;
    const double C = 1.0 / tan(SP_PI * sp_filter_below_nyquist(bw, sr) / (double)sr);
    const double D = 2.0 * cos(2.0 * SP_PI * sp_filter_below_nyquist(freq, sr) / (double)sr);
    const double a0 = 1.0 / (1.0 + C);
    /* The weights a0, 0, -a0 put zeros at DC and at half the rate, so both ends cancel. */
    a[0] = a0;
    a[1] = 0.0;
    a[2] = -a0;
    a[3] = -C * D * a0;
    a[4] = (C - 1.0) * a0;
}

int sp_butbp_create(sp_butbp **p) { return sp_butter_create_with(p, 10.0f); }
int sp_butbp_destroy(sp_butbp **p) { return sp_butter_destroy(p); }
int sp_butbp_init(sp_data *sp, sp_butbp *p) { return sp_butter_init_with(sp, p, 10.0f, sp_butbp_design); }

int sp_butbp_compute(sp_data *sp, sp_butbp *p, SPFLOAT *in, SPFLOAT *out)
{
    return sp_butter_compute_with(sp, p, in, out, sp_butbp_design);
}
