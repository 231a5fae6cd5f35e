#include "fixMxArrayBug.h"
