#pragma once
// Householder mix 2I - J of four taps: out_i = 2 t_i - s with s the tap sum,
// each one fused multiply-add rounded once; the output vector is twice the
// input's length. Stores the negated sum. Cost: 3 adds and 4 fused
// multiply-adds.
namespace vantorelle::reference {

void householder(const float t[4], float& negatedSum, float out[4]);

}  // namespace vantorelle::reference
