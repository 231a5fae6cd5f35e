#include "FakeWord.h"
