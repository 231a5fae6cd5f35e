#include "TDirectoryListBox.h"
