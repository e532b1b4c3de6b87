/*
 * Ignores its arguments and returns 1 at once, touching no file.
 */
#include "vortapix.h"

int vortapix_main(int, char**) { return 1; }
