// The double-precision functions whose results reach the tables. C libraries
// differ from each other by an ulp here and there in these, and a value near a
// 1/128-pixel boundary then lands on the other side of it; so every build
// takes them from one library, musl's libm: the native build links the
// objects of Debian's musl-dev under these names, the browser build calls its
// own C library, which is musl. The names are not the standard ones, so that
// no compiler can put its own version (a constant folded at compile time,
// exp2 for a power of two) in their place.
//
// Square root, fabs, floor, ceil, trunc and fmod are exact in every C library
// and stay the standard ones.
#pragma once

extern "C" {
double musl_exp(double x);
double musl_log(double x);
double musl_log10(double x);
double musl_pow(double x, double y);
double musl_sin(double x);
double musl_cos(double x);
double musl_tan(double x);
double musl_asin(double x);
double musl_acos(double x);
double musl_atan(double x);
double musl_sinh(double x);
double musl_cosh(double x);
double musl_tanh(double x);
double musl_asinh(double x);
double musl_acosh(double x);
double musl_atanh(double x);
}
