// Host-side SPC program upload: the stream is read from the cartridge's ROM,
// every read bounded by the end of the ROM, and copied into ARAM under the
// audio lock; then the program is started directly or through the IPL.
#include "apu/spc_upload/spc_upload.h"

#include <cstdio>

#include "apu/apu.h"
#include "apu/apu_internal.h"
#include "core/util/audio_lock.h"
#include "apu/audio_trace.h"
#include "apu/spc700.h"
#include "core/cart.h"
#include "core/cpu_regs.h"
#include "core/snes.h"

namespace {

// The cap handed to apu_drain_port_events; running into it fails the upload before any of the
// stream is copied.
constexpr uint32_t DRAIN_LIMIT = 4194304;
// Counted in apu_step calls and applied separately to the ready wait and the execute command, so a
// sound program that never answers ends in a failure instead of a hang with the audio lock held.
constexpr uint32_t IPL_LIMIT = 1048576;
constexpr uint32_t MAX_HEADERS = 513;  // 512 data blocks and the terminator

// Scope guard, so that the early failure returns release the audio lock too. Copying is deleted
// because a second copy would unlock twice.
struct Lock {
    Lock() { audio_lock(); }
    ~Lock() { audio_unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

void bad_stream(uint32_t addr24) {
    fprintf(stderr, "[apu] bad SPC upload stream at %02X:%04X\n", (addr24 >> 16) & 0xFF, addr24 & 0xFFFF);
}

// Host bytes of ROM at a guest address and in `avail` how many follow it up
// to the end of the ROM; null where no ROM answers (no cartridge, an
// unmapped address, coprocessor RAM).
const uint8_t* rom_span(uint32_t addr24, uint32_t* avail) {
    Cartridge* c = g_snes ? g_snes->cart : nullptr;
    if (!c || !c->rom || c->rom_size == 0) return nullptr;
    const uint8_t* p = cart_rom_pointer(c, static_cast<uint8_t>(addr24 >> 16), static_cast<uint16_t>(addr24));
    const uintptr_t base = reinterpret_cast<uintptr_t>(c->rom);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    // Compared as integers because the pointer may belong to a buffer other than the ROM. Testing
    // `at < base` first keeps the subtraction from wrapping.
    if (!p || at < base || at - base >= c->rom_size) return nullptr;
    *avail = static_cast<uint32_t>(c->rom_size - (at - base));
    return p;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Copies the blocks; on success `entry` is the terminator's address.
bool copy_blocks(Apu* a, const uint8_t* rom, uint32_t avail, uint16_t* entry) {
    uint64_t off = 0;
    for (uint32_t n = 0; n < MAX_HEADERS; ++n) {
        if (off + 4 > avail) return false;  // the header would lie past the ROM's end
        const uint16_t len = le16(rom + off);
        const uint16_t dest = le16(rom + off + 2);
        off += 4;
        if (len == 0) {
            *entry = dest;
            return true;
        }
        // Tested before the copy, so a block that overruns the ROM writes none of its bytes,
        // though earlier blocks stay in ARAM.
        if (off + len > avail) return false;
        // The destination wraps at 64 KiB: 4 bytes sent to $FFFE land at $FFFE, $FFFF, $0000 and
        // $0001.
        for (uint32_t i = 0; i < len; ++i) a->aram[static_cast<uint16_t>(dest + i)] = rom[off + i];
        off += len;
    }
    return false;  // 513 data blocks
}

}  // namespace

bool apu_wait_ipl_ready(Apu* a, uint8_t port, uint8_t value, uint32_t limit) {
    apu_set_in_port(a, port & 3, value);
    for (uint32_t i = 0;; ++i) {
        if (a->out_ports[0] == 0xAA && a->out_ports[1] == 0xBB) return true;
        // Checked after the signature, so a limit of 0 still tests the ports once without stepping
        // the APU.
        if (i == limit) return false;
        apu_step(a);
    }
}

bool apu_ipl_jump(Apu* a, uint16_t entry, uint32_t limit) {
    apu_set_in_port(a, 2, static_cast<uint8_t>(entry));
    apu_set_in_port(a, 3, static_cast<uint8_t>(entry >> 8));
    apu_set_in_port(a, 1, 0);
    // Port 0 goes last because the IPL watches it for the command; the address and the zero on
    // port 1 must already be in place.
    apu_set_in_port(a, 0, 0xCC);
    bool echoed = false;
    for (uint32_t i = 0;; ++i) {
        if (a->out_ports[0] == 0xCC) {
            echoed = true;
            break;
        }
        if (i == limit) break;
        apu_step(a);
    }
    if (!echoed) return false;
    for (uint8_t p = 0; p < 4; ++p) apu_set_in_port(a, p, 0);
    return true;
}

uint8_t spc_upload_stream(CpuRegs* regs, uint8_t finish, uint8_t handshake) {
    Apu* a = apu_current();
    if (!regs || !regs->ram || !a) {
        fprintf(stderr, "[apu] SPC upload without a console\n");
        return 0;
    }
    const uint8_t* wram = regs->ram;
    // The low 16 bits wrap within the first 64 KiB of work RAM: with D = $FFFF the three bytes
    // come from $FFFF, $0000 and $0001.
    const uint32_t addr = static_cast<uint32_t>(wram[regs->D]) |
                          static_cast<uint32_t>(wram[static_cast<uint16_t>(regs->D + 1)]) << 8 |
                          static_cast<uint32_t>(wram[static_cast<uint16_t>(regs->D + 2)]) << 16;
    uint32_t avail = 0;
    const uint8_t* rom = rom_span(addr, &avail);
    if (!rom) avail = 0;

    Lock lock;
    // This and port 1 are sampled before the drain, so the choices below follow the state at entry
    // whatever the drain changes.
    const bool ipl_was_mapped = a->ipl_mapped != 0;
    const uint8_t port1 = a->in_ports[1];
    if (!apu_drain_port_events(a, DRAIN_LIMIT)) {
        fprintf(stderr, "[apu] queued port events did not reach upload boundary\n");
        return 0;
    }
    if (!ipl_was_mapped && handshake && !apu_wait_ipl_ready(a, 1, port1, IPL_LIMIT)) {
        const Spc700* s = a->spc;
        fprintf(stderr,
                "[apu] SPC transfer-ready timeout pc=%04x stopped=%d in=%02x%02x out=%02x%02x edge=%02x%02x "
                "buf=%02x%02x\n",
                s->PC, s->halted, a->in_ports[0], a->in_ports[1], a->out_ports[0], a->out_ports[1], a->aram[0],
                a->aram[1], a->aram[4], a->aram[5]);
        return 0;
    }
    apu_port_queue_reset(a);
    uint16_t entry = 0;
    if (!rom || !copy_blocks(a, rom, avail, &entry)) {
        bad_stream(addr);
        return 0;
    }
    // Takes precedence over `handshake`: with the boot ROM still mapped, the program is started
    // directly even if a handshake was asked for.
    if (ipl_was_mapped) {
        audio_trace_spc_port_read(1, port1);
        for (uint8_t p = 0; p < 4; ++p) {
            a->in_ports[p] = 0;
            a->out_ports[p] = 0;
        }
        a->ipl_mapped = 0;
        if (double* owed = apu_host_apu_owed()) *owed = 0.0;
        a->cycles_left = 0;
        // An entry of 0 leaves the SPC700's registers alone, yet the upload still counts as a
        // success.
        if (entry) {
            Spc700* s = a->spc;
            s->A = s->X = s->Y = 0;
            // $EF is the stack pointer the IPL itself sets up; a nonzero one is kept.
            if (s->SP == 0) s->SP = 0xEF;
            s->PC = entry;
        }
    } else if (handshake) {
        if (!apu_ipl_jump(a, entry, IPL_LIMIT)) {
            fprintf(stderr, "[apu] SPC transfer terminator timed out\n");
            return 0;
        }
    } else {
        // The SPC700 keeps running from its current PC here, and `entry` is not used.
        for (uint8_t p = 0; p < 4; ++p) {
            a->in_ports[p] = 0;
            a->out_ports[p] = 0;
        }
    }
    // The transfer took no guest time: the touch pacing starts afresh here.
    g_apu_sync.touch_last_counter = apu_host_touch_counter();
    apu_sync_set_last_master(regs->master);

    if (finish) {
        // Only the low byte is cleared, so $12FF becomes $1200.
        regs->A &= 0xFF00;
        regs->X = 0;
        regs->Y = 0;
        regs->n = 0;
        regs->z = 1;
        // The N and Z flags are held both as fields and as bits of P, so both must agree: P = $B1
        // becomes $33.
        regs->P = static_cast<uint8_t>((regs->P & ~0x80) | 0x02);
    }
    return 1;
}

uint8_t spc_upload(CpuRegs* regs) { return spc_upload_stream(regs, 0, 0); }
uint8_t spc_upload_handshake(CpuRegs* regs) { return spc_upload_stream(regs, 0, 1); }
uint8_t spc_upload_return(CpuRegs* regs) { return spc_upload_stream(regs, 1, 0); }
