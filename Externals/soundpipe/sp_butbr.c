/* Second-order Butterworth band-reject by the bilinear transform. A notch of no width rejects nothing, so a
 * band of 0 or less passes the input unchanged (rather than silencing it). */
#include "sp_butter.h"

static void sp_butbr_design(double freq, double bw, int sr, double a[5])
{
    if (bw <= 0.0) {
        sp_butter_pass(a);
        return;
    }
    if (bw < SP_BUTTER_LEAST_BW) bw = SP_BUTTER_LEAST_BW;
    const double C = tan(SP_PI * sp_filter_below_nyquist(bw, sr) / (double)sr);
    const double D = 2.0 * cos(2.0 * SP_PI * sp_filter_below_nyquist(freq, sr) / (double)sr);
    const double a0 = 1.0 / (1.0 + C);
    a[0] = a0;
    a[1] = -D * a0;
    a[2] = a0;
    a[3] = -D * a0;
    a[4] = (1.0 - C) * a0;
}

int sp_butbr_create(sp_butbr **p) { return sp_butter_create_with(p, 1000.0f); }
int sp_butbr_destroy(sp_butbr **p) { return sp_butter_destroy(p); }
int sp_butbr_init(sp_data *sp, sp_butbr *p) { return sp_butter_init_with(sp, p, 1000.0f, sp_butbr_design); }

int sp_butbr_compute(sp_data *sp, sp_butbr *p, SPFLOAT *in, SPFLOAT *out)
{
    return sp_butter_compute_with(sp, p, in, out, sp_butbr_design);
}
