#include "preview_cli.h"

int main(int argc, char** argv) { return preview_main(argc, argv); }
