/* Second-order Butterworth high-pass by the bilinear transform; silent for a cutoff of 0 or less. */
#include "sp_butter.h"

/* Turns a cutoff in hertz into five coefficients for the shared section, which stores a bandwidth
   too, though it has no effect here. */
static void sp_buthp_design(double freq, double bw, int sr, double a[5])
{
    (void)bw;
    if (freq <= 0.0) {
        sp_butter_silence(a);
        return;
    }
    const double C = tan(SP_PI * sp_filter_below_nyquist(freq, sr) / (double)sr);
    const double a0 = 1.0 / (1.0 + SP_SQRT2 * C + C * C);
    /* The weights 1, -2, 1 sum to 0, which blocks DC. With C = 1, a0 is about 0.293 and a[3] is 0. */
    a[0] = a0;
    a[1] = -2.0 * a0;
    a[2] = a0;
    a[3] = 2.0 * (C * C - 1.0) * a0;
    a[4] = (1.0 - SP_SQRT2 * C + C * C) * a0;
}

int sp_buthp_create(sp_buthp **p) { return sp_butter_create_with(p, 1000.0f); }
int sp_buthp_destroy(sp_buthp **p) { return sp_butter_destroy(p); }
int sp_buthp_init(sp_data *sp, sp_buthp *p) { return sp_butter_init_with(sp, p, 1000.0f, sp_buthp_design); }

int sp_buthp_compute(sp_data *sp, sp_buthp *p, SPFLOAT *in, SPFLOAT *out)
{
    return sp_butter_compute_with(sp, p, in, out, sp_buthp_design);
}
