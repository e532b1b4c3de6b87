// The double-precision functions whose results reach the tables. C libraries
// differ from each other by an ulp here and there in these, and a value near a
// 1/128-pixel boundary then lands on the other side of it; so every build
// takes them from one library, musl's libm: the native build links the
// objects of Debian's musl-dev under these names, the browser build calls its
// own C library, which is musl. The names are not the standard ones, so that
// no compiler can put its own version (a constant folded at compile time,
// exp2 for a power of two) in their place. maths_functions.def lists them.
//
// Square root, fabs, floor, ceil, trunc and fmod are exact in every C library
// and stay the standard ones.
#pragma once

extern "C" {
#define MATHS_FUNCTION(name, parameters, arguments) double musl_##name parameters;
#include "maths_functions.def"
#undef MATHS_FUNCTION
}
