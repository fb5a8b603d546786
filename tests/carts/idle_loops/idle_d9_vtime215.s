; The D9 cart with its timer one line early: the fast path must not run.
WAIT_VTIME = 215
.include "idle_d9.s"
