#include "vortapix.h"

int main(int argc, char** argv) { return vortapix_main(argc, argv); }
