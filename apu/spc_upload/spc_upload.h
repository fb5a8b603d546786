// Host-side SPC program upload: reads a game's upload stream (the one its
// 65816 routine would feed to the IPL boot ROM byte by byte) straight from
// cartridge ROM into audio RAM and starts the program, either by setting
// the SPC700's registers (still in the boot ROM) or through the IPL's own
// execute command. Game code above the board: it reads the stream from the
// loaded cartridge by name. Not entered by this build's start-up.
//
// Stream: blocks of u16 length, u16 ARAM destination, then the data, all
// little-endian; a block of length 0 ends it and names the entry address.
// At most 512 data blocks. Its 24-bit address sits in work RAM at the
// 65816 direct page (D, D+1, D+2).
#pragma once

#include <cstdint>

struct Apu;
struct CpuRegs;

// 1 on success, 0 on failure (one "[apu]" line on stderr, the 65816
// registers untouched; ARAM may hold part of the stream). Only cartridge ROM
// holds a stream: without a cartridge, or at an address that is work RAM,
// I/O or coprocessor memory, the upload is refused. With `finish` the
// registers are left as the replaced routine leaves them; with `handshake`
// an APU already out of its boot ROM is met through the IPL protocol.
uint8_t spc_upload_stream(CpuRegs* regs, uint8_t finish, uint8_t handshake);
uint8_t spc_upload(CpuRegs* regs);            // finish 0, handshake 0
uint8_t spc_upload_handshake(CpuRegs* regs);  // finish 0, handshake 1
uint8_t spc_upload_return(CpuRegs* regs);     // finish 1, handshake 0

// Runs the APU (at most `limit` steps) until its output ports 0-1 show the
// IPL's ready signature $AA $BB, holding input port `port` at `value`.
bool apu_wait_ipl_ready(Apu* apu, uint8_t port, uint8_t value, uint32_t limit);
// The IPL's execute command: `entry` on ports 2-3, 0 on port 1, $CC on
// port 0; runs the APU until port 0 echoes $CC, then clears the input ports.
bool apu_ipl_jump(Apu* apu, uint16_t entry, uint32_t limit);
