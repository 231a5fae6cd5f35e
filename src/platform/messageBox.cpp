#include "messageBox.h"
