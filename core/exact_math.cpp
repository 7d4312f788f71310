#include "core/exact_math.h"

#include <cmath>

namespace vantorelle::exact {
namespace {

constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLn10 = 2.302585092994045684;

// 1/n! for n = 0..18.
constexpr double kInverseFactorial[] = {
    1.0, 1.0, 0.5, 0.16666666666666666, 0.041666666666666664, 0.008333333333333333,
    0.001388888888888889, 0.0001984126984126984, 2.48015873015873e-05, 2.7557319223985893e-06,
    2.755731922398589e-07, 2.505210838544172e-08, 2.08767569878681e-09, 1.6059043836821613e-10,
    1.1470745597729725e-11, 7.647163731819816e-13, 4.779477332387385e-14, 2.8114572543455206e-15,
    1.5619206968586225e-16};

// pi/2 in two parts, the first with 33 significant bits, so that k times it
// is exact for the k that sin and cos meet.
constexpr double kHalfPiHi = 1.57079632673412561417e+00;
constexpr double kHalfPiLo = 6.07710050650619224932e-11;

// Taylor series on |r| <= pi/4: the first term left out is below 1e-19.
double sinNear(double r) {
  const double r2 = r * r;
  double sum = 0.0;
  for (int n = 17; n >= 3; n -= 2) sum = (n & 2 ? -kInverseFactorial[n] : kInverseFactorial[n]) + r2 * sum;
  return r + r * r2 * sum;
}

double cosNear(double r) {
  const double r2 = r * r;
  double sum = 0.0;
  for (int n = 18; n >= 2; n -= 2) sum = (n & 2 ? -kInverseFactorial[n] : kInverseFactorial[n]) + r2 * sum;
  return 1.0 + r2 * sum;
}

// The quadrant k and the remainder r of x = k pi/2 + r.
double reduce(double x, long& k) {
  const double q = std::floor(x * 0.63661977236758134308 + 0.5);
  k = static_cast<long>(q);
  return (x - q * kHalfPiHi) - q * kHalfPiLo;
}

}  // namespace

double exp(double x) {
  if (!(x < 709.0)) return x != x ? x : HUGE_VAL;
  if (x < -745.0) return 0.0;
  const double k = std::floor(x * 1.4426950408889634 + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= 0.35: 1/15! r^15 < 1e-18
  double sum = 0.0;
  for (int i = 14; i >= 0; --i) sum = kInverseFactorial[i] + r * sum;
  return std::ldexp(sum, static_cast<int>(k));
}

double log(double x) {
  if (!(x > 0.0)) return x == 0.0 ? -HUGE_VAL : NAN;
  if (x == HUGE_VAL) return x;
  int e = 0;
  double m = std::frexp(x, &e);
  if (m < 0.70710678118654752) {
    m *= 2.0;
    --e;
  }
  // ln m = 2 atanh(z), |z| <= 0.172: z^27 / 27 < 1e-21.
  const double z = (m - 1.0) / (m + 1.0), z2 = z * z;
  double sum = 0.0;
  for (int i = 25; i >= 1; i -= 2) sum = 1.0 / i + z2 * sum;
  return (e * kLn2Lo + 2.0 * z * sum) + e * kLn2Hi;
}

double log10(double x) { return log(x) / kLn10; }

double sin(double x) {
  long k = 0;
  const double r = reduce(x, k);
  switch (k & 3) {
    case 0: return sinNear(r);
    case 1: return cosNear(r);
    case 2: return -sinNear(r);
    default: return -cosNear(r);
  }
}

double cos(double x) {
  long k = 0;
  const double r = reduce(x, k);
  switch (k & 3) {
    case 0: return cosNear(r);
    case 1: return -sinNear(r);
    case 2: return -cosNear(r);
    default: return sinNear(r);
  }
}

}  // namespace vantorelle::exact
