#pragma once

#include <cstddef>

// The vector routines the framework calls, by their platform names.
using vDSP_Stride = long;
using vDSP_Length = unsigned long;

// Root mean square of N elements of A taken every IA elements (IA may be negative, reading backwards from A):
// *C = sqrt(sum(A[n * IA]^2) / N). N of 0 gives 0. Summed in double precision; allocates nothing.
void vDSP_rmsqv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
