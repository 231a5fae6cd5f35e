#include "uStr.h"
