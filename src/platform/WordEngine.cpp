#include "WordEngine.h"
