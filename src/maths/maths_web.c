/* The browser build's C library is musl: its functions under the names the
   evaluator calls. Built with -fno-builtin, so that each call reaches the
   library and the compiler puts none of its own in its place. */
#include <math.h>

double musl_exp(double x) { return exp(x); }
double musl_log(double x) { return log(x); }
double musl_log10(double x) { return log10(x); }
double musl_pow(double x, double y) { return pow(x, y); }
double musl_sin(double x) { return sin(x); }
double musl_cos(double x) { return cos(x); }
double musl_tan(double x) { return tan(x); }
double musl_asin(double x) { return asin(x); }
double musl_acos(double x) { return acos(x); }
double musl_atan(double x) { return atan(x); }
double musl_sinh(double x) { return sinh(x); }
double musl_cosh(double x) { return cosh(x); }
double musl_tanh(double x) { return tanh(x); }
double musl_asinh(double x) { return asinh(x); }
double musl_acosh(double x) { return acosh(x); }
double musl_atanh(double x) { return atanh(x); }
