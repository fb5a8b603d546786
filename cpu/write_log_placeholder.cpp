// Placeholder until the routine write log and the interpreter's post-mortem
// dump are built: no log is open, so no routine call is logged, and a halt
// has nothing to dump.
#include <cstdio>

#include "cpu/routine.h"

bool wlog_wants_call() { return false; }
void wlog_call_begin(const char*) {}
void wlog_call_end() {}
void interp_postmortem_dump(int, FILE*) {}
