/*
 * Computes a strided root mean square in one pass.
 */
#include "vDSP.h"

#include <cmath>

void vDSP_rmsqv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N) {
    if (!C) return;
    if (!A || N == 0) {
        *C = 0.0f;
        return;
    }
    double sum = 0.0;
    for (vDSP_Length n = 0; n < N; ++n) {
        // The signed index lets IA = -2 read A[0], A[-2], A[-4].
        const double x = A[static_cast<long>(n) * IA];
        sum += x * x;
    }
    *C = static_cast<float>(std::sqrt(sum / static_cast<double>(N)));
}
