#include "TIntArray.h"
