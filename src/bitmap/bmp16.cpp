#include "bmp16.h"
