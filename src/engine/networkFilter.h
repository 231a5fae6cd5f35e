#pragma once

// The system-call filter the engine runs under: no internet or packet
// socket, so a document can never reach another host.

#include <linux/filter.h>

// For prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ...) in the forked child;
// a constant, so reading it there is async-signal-safe.
extern const sock_fprog networkFilterProgram;
