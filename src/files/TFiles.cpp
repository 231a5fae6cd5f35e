#include "TFiles.h"
