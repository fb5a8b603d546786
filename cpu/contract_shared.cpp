// Values that translated code shares with the runtime, and the write-log
// halt's post-mortem slot that the second static initialiser fills.
#include "cpu/routine.h"

PcHookFn pc_hook = nullptr;

namespace {
struct ContractShared {
    PostmortemFn postmortem = nullptr;
};
ContractShared s_cs;
}  // namespace

void wlog_set_postmortem_hook(PostmortemFn fn) { s_cs.postmortem = fn; }
PostmortemFn wlog_postmortem_hook() { return s_cs.postmortem; }
