/* <math.h> for macOS builds: the C standard's declarations (libSystem has
   them all); classification through the compiler's built-ins. */
#ifndef VANTORELLE_MACOS_MATH_H
#define VANTORELLE_MACOS_MATH_H
#ifdef __cplusplus
extern "C" {
#endif

/* Declares the standard math interface in three layers: constants, type-generic classification
   macros and function prototypes. The macros expand to compiler built-ins, so one spelling accepts
   float, double and long double and needs no library function of that name. The prototypes sit
   inside extern "C" so that C++ callers link to the unmangled library symbols; most are generated
   by helper macros that are undefined again at the end. */
typedef float float_t;
typedef double double_t;

#define HUGE_VAL __builtin_huge_val()
#define HUGE_VALF __builtin_huge_valf()
#define HUGE_VALL __builtin_huge_vall()
#define INFINITY __builtin_inff()
#define NAN __builtin_nanf("")

#define FP_NAN 1
#define FP_INFINITE 2
#define FP_ZERO 3
#define FP_NORMAL 4
#define FP_SUBNORMAL 5
/* INT_MIN, spelled as a subtraction because 2147483648 does not fit an int. Both names have the
   same value, so an ilogb result alone cannot tell zero from NaN. */
#define FP_ILOGB0 (-2147483647 - 1)
#define FP_ILOGBNAN (-2147483647 - 1)
#define MATH_ERRNO 1
#define MATH_ERREXCEPT 2
/* Without the MATH_ERRNO bit, callers are told to look for math errors in the floating-point
   exception flags; errno need not change. */
#define math_errhandling MATH_ERREXCEPT

/* The built-in takes its results in the order NaN, infinite, normal, subnormal, zero, which is not
   the numeric order above. For 0.0 it picks the fifth argument and yields 3. */
#define fpclassify(x) \
  __builtin_fpclassify(FP_NAN, FP_INFINITE, FP_NORMAL, FP_SUBNORMAL, FP_ZERO, x)
/* Reads the sign itself, so -0.0 counts as negative although -0.0 < 0 is false. */
#define signbit(x) __builtin_signbit(x)
#define isfinite(x) __builtin_isfinite(x)
#define isinf(x) __builtin_isinf(x)
#define isnan(x) __builtin_isnan(x)
#define isnormal(x) __builtin_isnormal(x)
/* Unlike the plain operators, these raise no invalid exception for a quiet NaN. With a NaN operand
   the five orderings give 0 and isunordered gives 1. */
#define isgreater(x, y) __builtin_isgreater(x, y)
#define isgreaterequal(x, y) __builtin_isgreaterequal(x, y)
#define isless(x, y) __builtin_isless(x, y)
#define islessequal(x, y) __builtin_islessequal(x, y)
#define islessgreater(x, y) __builtin_islessgreater(x, y)
#define isunordered(x, y) __builtin_isunordered(x, y)

/* Each function in its double, float and long double forms. */
#define VANTORELLE_MATH_1(r, name)                                  \
  r name(double); r name##f(float); r name##l(long double);
/* The semicolons are part of the expansion, so uses carry none: sqrt yields sqrt, sqrtf and sqrtl. */
#define VANTORELLE_MATH_X1(name)                                    \
  double name(double); float name##f(float); long double name##l(long double);
#define VANTORELLE_MATH_X2(name)                                    \
  double name(double, double); float name##f(float, float);         \
  long double name##l(long double, long double);

VANTORELLE_MATH_X1(acos) VANTORELLE_MATH_X1(asin) VANTORELLE_MATH_X1(atan)
VANTORELLE_MATH_X1(cos) VANTORELLE_MATH_X1(sin) VANTORELLE_MATH_X1(tan)
VANTORELLE_MATH_X1(acosh) VANTORELLE_MATH_X1(asinh) VANTORELLE_MATH_X1(atanh)
VANTORELLE_MATH_X1(cosh) VANTORELLE_MATH_X1(sinh) VANTORELLE_MATH_X1(tanh)
VANTORELLE_MATH_X1(exp) VANTORELLE_MATH_X1(exp2) VANTORELLE_MATH_X1(expm1)
VANTORELLE_MATH_X1(log) VANTORELLE_MATH_X1(log10) VANTORELLE_MATH_X1(log1p)
VANTORELLE_MATH_X1(log2) VANTORELLE_MATH_X1(logb) VANTORELLE_MATH_X1(cbrt)
VANTORELLE_MATH_X1(fabs) VANTORELLE_MATH_X1(sqrt) VANTORELLE_MATH_X1(erf)
VANTORELLE_MATH_X1(erfc) VANTORELLE_MATH_X1(lgamma) VANTORELLE_MATH_X1(tgamma)
VANTORELLE_MATH_X1(ceil) VANTORELLE_MATH_X1(floor) VANTORELLE_MATH_X1(nearbyint)
VANTORELLE_MATH_X1(rint) VANTORELLE_MATH_X1(round) VANTORELLE_MATH_X1(trunc)
VANTORELLE_MATH_X2(atan2) VANTORELLE_MATH_X2(hypot) VANTORELLE_MATH_X2(pow)
VANTORELLE_MATH_X2(fmod) VANTORELLE_MATH_X2(remainder) VANTORELLE_MATH_X2(copysign)
VANTORELLE_MATH_X2(nextafter) VANTORELLE_MATH_X2(fdim) VANTORELLE_MATH_X2(fmax)
VANTORELLE_MATH_X2(fmin)
VANTORELLE_MATH_1(int, ilogb) VANTORELLE_MATH_1(long, lrint)
VANTORELLE_MATH_1(long long, llrint) VANTORELLE_MATH_1(long, lround)
VANTORELLE_MATH_1(long long, llround)

double fma(double, double, double);
/* Written out from here on, since the helpers cover only one or two parameters of the function's
   own type. */
float fmaf(float, float, float);
long double fmal(long double, long double, long double);
/* Splits into a fraction in [0.5, 1) and a power of two: 8.0 gives 0.5 and stores 4. */
double frexp(double, int*);
float frexpf(float, int*);
long double frexpl(long double, int*);
double ldexp(double, int);
float ldexpf(float, int);
long double ldexpl(long double, int);
/* Both parts keep the sign: -3.25 returns -0.25 and stores -3.0. */
double modf(double, double*);
float modff(float, float*);
long double modfl(long double, long double*);
double nan(const char*);
float nanf(const char*);
long double nanl(const char*);
/* The direction stays long double in all three forms; only the first parameter and the result
   vary. */
double nexttoward(double, long double);
float nexttowardf(float, long double);
long double nexttowardl(long double, long double);
/* The int receives the quotient's sign and at least its low three bits, not necessarily the whole
   quotient. */
double remquo(double, double, int*);
float remquof(float, float, int*);
long double remquol(long double, long double, int*);
double scalbn(double, int);
float scalbnf(float, int);
long double scalbnl(long double, int);
double scalbln(double, long);
float scalblnf(float, long);
long double scalblnl(long double, long);

#undef VANTORELLE_MATH_1
#undef VANTORELLE_MATH_X1
#undef VANTORELLE_MATH_X2

#ifdef __cplusplus
}
#endif
#endif
