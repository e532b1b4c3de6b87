#include "evald.h"
