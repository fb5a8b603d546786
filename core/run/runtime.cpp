// Port descriptor, runtime boot and reset, and the program-module registry.
#include "core/run/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu/apu.h"
#include "core/bus.h"
#include "core/cart.h"
#include "core/cart_plan.h"
#include "core/util/checksum.h"
#include "core/deadline.h"
#include "core/dma.h"
#include "core/frame_marks.h"
#include "core/snes.h"
#include "core/write_log.h"
#include "cpu/bridge.h"
#include "cpu/coverage.h"
#include "core/cpu_regs.h"
#include "cpu/dispatch.h"
#include "cpu/native_decomp.h"
#include "ppu/ppu.h"

// Boots and resets the emulated console and keeps the registry of translated program modules.
// `s_rt` is the shared state: the port descriptor, the registered modules, the current module, and
// the ROM and battery-RAM pointers that `runtime_boot` takes from the cartridge. The boot reads
// the descriptor for its on-boot callback and the current module for the coverage identity, so
// both count there only if set beforehand. Descriptors and modules are kept as pointers, not
// copies, and must outlive their use here.
static struct {
    PortDescriptor* port;
    const ProgramModule* modules[PROGRAM_MODULE_CAPACITY];
    uint32_t module_count;
    const ProgramModule* current;
    const uint8_t* rom_base;
    uint8_t* sram;
    uint32_t sram_size;
    bool atexit_done;
} s_rt;

int set_port_descriptor(PortDescriptor* port) {
    s_rt.port = port;
    coverage_set_ui_toggle(port && port->coverage_toggle ? 1 : 0);
    return msu1_init();
}

const PortDescriptor* port_descriptor() { return s_rt.port; }

// The result is never null: without a descriptor or a name it is "unknown". An empty name passes
// through unchanged.
const char* port_descriptor_name() {
    return s_rt.port && s_rt.port->name ? s_rt.port->name : "unknown";
}

const uint8_t* runtime_rom_base() { return s_rt.rom_base; }

// Hands out the cartridge's live buffer, not a copy; before the first boot it gives null and 0.
// Either argument may be null.
void runtime_battery_ram(uint8_t** sram, uint32_t* size) {
    if (sram) *sram = s_rt.sram;
    if (size) *size = s_rt.sram_size;
}

void runtime_coverage_flush() { coverage_checkpoint_now(port_descriptor_name()); }

static void coverage_flush_at_exit() { runtime_coverage_flush(); }

// Follows `snes_reset` in the boot, because the master clock as that reset left it becomes the
// start of the APU and refresh timing. The APU base may wrap as an unsigned number: with the clock
// at 0 and a reset of C cycles it is 2^64 - C, and a later time t minus that base still gives t +
// C.
void runtime_reset() {
    uint64_t m = g_cpu.master;
    frame_marks_set(0, 0);
    // The APU's clock 0 is the console's reset, before the CPU's reset
    // sequence that ends now (the base may lie before master time 0). The
    // beam, which also starts at the reset, still starts with the CPU.
    apu_sync_reset(m, m - SNES_CPU_RESET_CYCLES);
    bus_counters()->io = 0;
    bus_counters()->apu_port = 0;
    clip_mixer_stop_all();
    dram_refresh_set_state(0, m);
}

static void call_on_boot() {
    if (s_rt.port && s_rt.port->on_boot) s_rt.port->on_boot();
}

Snes* runtime_boot(const uint8_t* image, uint32_t size) {
    // Decide the board before building anything: a refused image leaves no
    // system object behind.
    CartPlan plan;
    if (size != 0) {
        // The size is limited because the loader takes it as a signed 32-bit number, where
        // 0x80000000 would turn negative. `plan` is filled only here and read only in the
        // cartridge branch below.
        if (!image || size > 0x7FFFFFFFu || !cart_plan_image(image, int32_t(size), &plan)) return nullptr;
    }

    Snes* s = snes_create(g_ram);
    g_snes = s;
    snes_set_dma_time_hook(dma_time_charge);
    snes_set_wram_write_hook(wlog_addr_hook);
    wlog_addr_init();
    cpu_regs_init(&g_cpu, g_ram);
    cart_set_clock(s->cart, &g_cpu.sync);
    audio_trace_set_port_hook(beam_position);
    // Deadline tests compare against this; it must not wait for a port's
    // on-boot callback to reach the hardware log's set-up.
    int64_t threshold = lle_apu_flush_threshold();
    apu_flush_threshold = threshold > 0 ? uint64_t(threshold) : 0;

    // A size of 0 boots without an image: 2,048 zeroed bytes replace the cartridge's battery RAM,
    // and only the PPU and DMA are reset. If the allocation fails the size becomes 0 too, so
    // pointer and size agree.
    if (size == 0) {
        Cartridge* c = s->cart;
        std::free(c->sram);
        c->sram = static_cast<uint8_t*>(std::calloc(1, 2048));
        c->sram_size = c->sram ? 2048 : 0;
        call_on_boot();
        ppu_reset(s->ppu);
        dma_reset(s->dma);
    } else {
        cart_apply_plan(s->cart, &plan);
        s_rt.rom_base = s->cart->rom;
        coverage_set_entry_lookup_hook(dispatch_fallback_reason);
        coverage_set_flush_hook(runtime_coverage_flush);
        // `atexit` adds a registration at each call, so the flag keeps a second boot from flushing
        // twice at exit.
        if (!s_rt.atexit_done) {
            s_rt.atexit_done = true;
            std::atexit(coverage_flush_at_exit);
        }
        coverage_end_capture();

        uint8_t digest[32];
        char hex[65];
        sha256(s->cart->rom, s->cart->rom_size, digest);
        digest_hex(digest, 32, hex);
        const ProgramModule* m = s_rt.current ? s_rt.current : find_program_module("main");
        coverage_begin_capture(hex, m && m->id ? m->id : "main", m && m->program_digest ? m->program_digest : "",
                               cart_type_name(s->cart->type));
        coverage_set_generation_digest(m && m->generation_digest ? m->generation_digest : "");

        call_on_boot();
        snes_reset(s, true);
        runtime_reset();
        s->time = g_cpu.master;
        cpu_regfile_native_start(s->cpu);
    }
    // Taken last, because either branch may have replaced the cartridge's battery RAM and an
    // earlier pointer could be stale.
    s_rt.sram = s->cart->sram;
    s_rt.sram_size = s->cart->sram_size;
    bus_set_battery_view(s_rt.sram, s_rt.sram_size);
    return s;
}

// --- program modules ---------------------------------------------------------

bool register_program_module(const ProgramModule* module) {
    if (!module || !module->id || !module->id[0]) {
        std::fprintf(stderr, "[program-module] refusing a module with no id\n");
        return false;
    }
    if (find_program_module(module->id)) {
        std::fprintf(stderr,
                     "[program-module] duplicate module id '%s' -- two generated trees claim the same identity; the "
                     "second is ignored\n",
                     module->id);
        return false;
    }
    // Duplicates are tested first, so a known id is reported as a duplicate even when all 16
    // places are taken.
    if (s_rt.module_count >= PROGRAM_MODULE_CAPACITY) {
        std::fprintf(stderr, "[program-module] registry full (%u); module '%s' dropped\n", PROGRAM_MODULE_CAPACITY,
                     module->id);
        return false;
    }
    s_rt.modules[s_rt.module_count++] = module;
    return true;
}

uint32_t program_module_count() { return s_rt.module_count; }

const ProgramModule* program_module_at(uint32_t index) {
    return index < s_rt.module_count ? s_rt.modules[index] : nullptr;
}

const ProgramModule* find_program_module(const char* id) {
    if (!id) return nullptr;
    for (uint32_t i = 0; i < s_rt.module_count; ++i) {
        if (s_rt.modules[i]->id && std::strcmp(s_rt.modules[i]->id, id) == 0) return s_rt.modules[i];
    }
    return nullptr;
}

// A wrong length is refused without hashing; an expected size of 0 leaves the decision to the
// SHA-256 alone.
bool module_image_matches(const ProgramModule* module, const uint8_t* data, uint64_t size) {
    if (!module || !data || size == 0) return false;
    if (module->image_size != 0 && module->image_size != size) return false;
    uint8_t digest[32];
    sha256(data, size_t(size), digest);
    return std::memcmp(digest, module->image_sha256, 32) == 0;
}

// Null installs empty dispatch tables, so no rows of the previous module stay in use.
void set_current_module(const ProgramModule* module) {
    s_rt.current = module;
    if (module) {
        dispatch_install_tables(module->dispatch, module->dispatch_count, module->guards, module->guard_count);
    } else {
        dispatch_install_tables(nullptr, 0, nullptr, 0);
    }
}

const ProgramModule* current_module() { return s_rt.current; }

void port_on_boot() {
    native_decomp_install();
    hwlog_init();
}
