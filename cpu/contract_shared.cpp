// Values that translated code shares with the runtime.
#include "cpu/routine.h"

PcHookFn pc_hook = nullptr;
