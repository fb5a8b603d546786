// The halt's post-mortem slot, apart from the logs themselves: the static
// initialiser that fills it must not pull the bus into programs that never
// write to it.
#include "core/write_log.h"

namespace {
PostmortemFn s_postmortem = nullptr;
}  // namespace

void wlog_set_postmortem_hook(PostmortemFn fn) { s_postmortem = fn; }
PostmortemFn wlog_postmortem_hook() { return s_postmortem; }
