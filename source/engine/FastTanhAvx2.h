#pragma once

// FastTanh's 8-lane path, compiled for AVX2 in a file of its own. Call only
// when the processor has AVX2 (FastTanh::hasAvx2).
void fastTanhAvx2 (const float* in, float* out, int count);
