// The console board's environment switches. Each is read once, on first use,
// through core/env_switch.h; the form says how the value is taken.
//
//   ORVIK_REG_TRACE          flag     NMITIMEN and MDMAEN writes on stderr (cpu_io.cpp)
//   ORVIK_DMA_DEBUG          present  every general-DMA channel on stderr (dma.cpp)
//   ORVIK_OFFRAILS_STDERR    flag     report a ROM pointer that fell off the map (rom_pointer.cpp)
//   ORVIK_PHASE_MS           present  time the frame's phases (frame_runner.cpp)
//   ORVIK_FPS                present  print the frame rate once a second (frame_runner.cpp)
//   ORVIK_WRAM_TRACE_FILE    path     per-frame work-RAM changes appended here (frame_runner.cpp)
//   ORVIK_APURAM_TRACE_FILE  path     per-frame audio-RAM changes (frame_runner.cpp)
//   ORVIK_DSPREG_TRACE_FILE  path     per-frame S-DSP register changes (frame_runner.cpp)
//   ORVIK_DSPOUT             path     the S-DSP's raw stereo output (frame_runner.cpp)
//   SNES_MULTITAP            text     off|none|0, port1|1, port2|2, both|8 (frame_runner.cpp)
//   ZEP_HWLOG                path     the hardware log (hwlog.cpp)
//   ZEP_HWLOG_FROM           number   first frame the hardware log writes (hwlog.cpp)
//   ZEP_HWLOG_FLUSH          present  also log the bridge's APU flushes (hwlog.cpp)
//   ORVIK_WLOG               path     the routine write log (write_log.cpp)
//   ORVIK_WLOG_MAXCALLS      number   routines it frames, default 3 (write_log.cpp)
//   ORVIK_WLOG_ADDR          text     "lo:hi:path" the address write log, read at boot (write_log.cpp)
//   ORVIK_WLOG_ADDR_CAP      number   lines it writes, default 2,000,000 (strtol base 0)
//   ORVIK_WLOG_STATE         present  registers and direct-page values on each line
//   ORVIK_WLOG_ADDR_HALT     text     "addr:min" hex: exit 42 when that WRAM byte gets min or more
//   ORVIK_PACELOG            present  one line per pace-logged access (pace_log.cpp)
//
// Hot paths test a bool copied once from these; nothing here is read before
// main has applied the command line.
#include "core/env_switch.h"
