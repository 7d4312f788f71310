#pragma once
// exp, log, sin and cos from + - * / alone (frexp and ldexp are exact), so
// that every build computes the same bits where the C libraries' last bits
// differ: the tail length, the decay measurement and the editor's drawing
// give the same numbers and pixels on every platform. Accurate to about an
// ulp; [any-thread], no allocation.

namespace vantorelle::exact {

// e^x; +inf above about 709, 0 below -745, NaN for NaN.
double exp(double x);
// ln x; -inf for 0, NaN below 0 and for NaN.
double log(double x);
double log10(double x);
// For |x| up to about 1e6 (one reduction by pi/2 in two parts).
double sin(double x);
double cos(double x);

inline constexpr double kPi = 3.14159265358979323846;

}  // namespace vantorelle::exact
