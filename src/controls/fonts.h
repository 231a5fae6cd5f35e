#pragma once

// The fonts the windows were designed with.

#include <QFont>

// The designed fonts, or the nearest this machine has, at 8 point (11 px).
QFont tahomaFont();
QFont msSansSerifFont();
