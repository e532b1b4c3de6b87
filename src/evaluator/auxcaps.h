// The evaluator's own built-in helpers, beside the standard maths functions.
#pragma once

double ed_sgn(double x);
double ed_sqrt(double x);  // sets the evaluator's error to "Math Error" for x < 0
double ed_rnd(double x);   // one of the run's draws: uniform in [-x/2, x/2]
double ed_sec(double x);
double ed_csc(double x);
double ed_cot(double x);
