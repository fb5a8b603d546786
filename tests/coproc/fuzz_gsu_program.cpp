// Any ROM bytes run as a GSU program: the input's head sets the screen
// mode, plot options, clock, configuration, PBR, screen base, start PC and
// the sixteen registers, its tail is ROM from $00:8000 (and its mirror at
// $00:0000). A bounded catch-up runs it, with a redirecting PC hook and
// widescreen settings from input bytes; the S-CPU's window and RPIX are
// then poked. Nothing may leave ROM, RAM, the cache or the side buffers.
// (Private and shadow runs and the replay run to a STOP under a guard of
// 20,000,000 steps; the unit tests cover them.)
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coproc/gsu_internal.h"
#include "fuzz/fuzz_entry.h"

namespace {

constexpr size_t HEAD = 9 + 32;

void count_hook(Gsu* g, uint32_t, void* user, uint16_t) {
    if (++*static_cast<int*>(user) & 1) gsu_hook_redirect(g, uint16_t(gsu_hook_get_register(g, 15) + 3));
    (void)gsu_hook_ram_read(g, gsu_hook_get_register(g, 1));
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size < HEAD) return 0;
    static std::vector<uint8_t> rom(0x10000), ram(0x4000);
    std::fill(rom.begin(), rom.end(), 0);
    std::fill(ram.begin(), ram.end(), 0);
    const size_t prog = size - HEAD < rom.size() ? size - HEAD : rom.size();
    std::memcpy(rom.data(), data + HEAD, prog);
    Gsu* g = gsu_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
    if (!g) std::abort();
    gsu_write_register(g, 0x303A, data[0]);
    gsu_write_register(g, 0x3039, data[2]);
    gsu_write_register(g, 0x3037, data[3]);
    gsu_write_register(g, 0x3038, data[7]);
    g->st.por = data[1] & 0x1F;
    for (uint32_t i = 0; i < 15; ++i) {
        gsu_write_register(g, uint16_t(0x3000 + 2 * i), data[9 + 2 * i]);
        gsu_write_register(g, uint16_t(0x3001 + 2 * i), data[10 + 2 * i]);
    }
    const uint8_t flags = data[8];
    int hook_calls = 0;
    gsu_set_extension_mode(g, flags & 3);
    if (flags & 4) gsu_set_pc_hook(g, uint32_t(data[6]) << 16 | data[5] << 8 | data[4], count_hook, &hook_calls);
    if (flags & 8) {
        // Configuration only: a replay of a job that never stops would run
        // its full guard on every input.
        gsu_configure_widescreen(g, uint32_t(data[39]) << 2, data[6], uint16_t(data[4] | data[5] << 8),
                                 uint16_t(data[9] | data[10] << 8), uint16_t(data[11] | data[12] << 8), data[40]);
        const uint16_t clears[3] = {uint16_t(data[13] | data[14] << 8), 0xFFFF, 0x3FFF};
        gsu_set_replay_clears(g, clears, data[15] % 4u);
        gsu_set_extension_mode(g, 0);
    }
    gsu_write_register(g, 0x3034, data[6]);
    gsu_write_register(g, 0x301E, data[4]);
    gsu_write_register(g, 0x301F, data[5]);
    gsu_catch_up(g, 0);
    gsu_catch_up(g, 300000);
    for (size_t i = 0; i + 1 < prog && i < 64; i += 2) {
        const uint16_t a = uint16_t(0x3000 + ((data[HEAD + i] | data[HEAD + i + 1] << 8) % 0x300));
        if (data[HEAD + i] & 1) (void)gsu_read_register(g, a);
        else if (a != 0x301F) gsu_write_register(g, a, data[HEAD + i + 1]);
        (void)gsu_snes_rom_read(g, uint32_t(data[HEAD + i]) << 12 | data[HEAD + i + 1]);
        (void)gsu_snes_ram_read(g, uint32_t(data[HEAD + i]) << 10 | data[HEAD + i + 1], 0xAA);
    }
    g->st.sfr |= GSU_SFR_ALT1;
    gsu_execute(g, 0x4C);
    const GsuState& s = g->st;
    if (s.src > 15 || s.dst > 15 || s.pbr > 0x7F || s.rombr > 0x7F || s.rambr > 1 || s.scmr > 0x3F) std::abort();
    gsu_free(g);
    return 0;
}
