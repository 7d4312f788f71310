#pragma once
// Denormal guard and output dither, driven by the two xorshift generators
// (engine/generator.h). An input below 1.18e-23 in magnitude becomes the
// generator state times 1.18e-17; the single-precision output adds noise
// scaled to the sample's base-2 exponent, far below its last place, so
// only an exact zero changes. Cost per host sample: 2 generator steps (3
// when close), and in single precision 2 frexp and 2 powers of two.
#include <cstdint>

namespace vantorelle::reference {

// The guarded input: the sample, or the guard value (rounded to float in
// the float form, unrounded in the double form).
float guardInput(float x, uint32_t state);
double guardInput(double x, uint32_t state);

// x + 2^(e + 62) (state - (2^31 - 1)) 3.553e-44 with e the exponent of x,
// rounded to float.
float dither(float interpolated, uint32_t state);

}  // namespace vantorelle::reference
