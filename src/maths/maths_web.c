/* The browser build's C library is musl: its functions under the names the
   evaluator calls. Built with -fno-builtin, so that each call reaches the
   library and the compiler puts none of its own in its place. */
#include <math.h>

#define MATHS_FUNCTION(name, parameters, arguments) \
  double musl_##name parameters { return name arguments; }
#include "maths_functions.def"
#undef MATHS_FUNCTION
