#include "automation.h"
