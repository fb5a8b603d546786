; The D9 cart polling $DA: one byte off the probed loop.
WAIT_FLAG = $DA
.include "idle_d9.s"
