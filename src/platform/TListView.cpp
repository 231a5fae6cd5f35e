#include "TListView.h"
