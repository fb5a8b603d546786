// The translation patcher's hooks into the running console.
#pragma once

// Called after every byte written through the VRAM data ports. The first
// call sets the patcher up, disabled; afterwards it flags VRAM as changed
// while the patcher is enabled. Never fails.
void xlate_mark_vram_dirty();
