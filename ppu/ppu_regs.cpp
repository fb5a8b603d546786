// The PPU record's lifecycle, save blocks, output bindings and the register
// ports $2100-$213F.
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "ppu/ppu_internal.h"
#include "core/util/env_switch.h"

// Owns the PPU record: creates, resets and saves it, binds its outputs and applies reads and
// writes of the register ports to it. Many ports store straight into regs, while those that take a
// value in two writes go through latches and phase bits that later accesses depend on. Reads can
// move addresses and phases as well, so their order matters as much as that of writes. The system
// link and the VRAM hooks live in s_ppu and serve every record. ppu_state covers the registers,
// memories and port state; the OAM port's position and the sprite tracking travel separately
// through ppu_extra_state_get and ppu_extra_state_set.
uint8_t layer_mask = 0xFF;

// Port state tail behind the fixed "PPU0" block. Older streams end the block
// without it; a load then keeps the live port state.
static constexpr char k_port_tag[4] = {'P', 'P', 'U', 'P'};
static constexpr uint16_t PPU_PORT_STATE_VERSION = 1;
static constexpr uint16_t PPU_PORT_STATE_V1_SIZE = 25;

static struct {
    PpuSystemLink link;
    PpuVramWriteHook vram_hook;
    void (*vram_mark)();  // the translation patcher's VRAM-changed flag
    bool layer_mask_read;
    // VRAM as it was before a load, kept here so that ppu_state can tell whether the load changed
    // anything.
    uint16_t vram_before_load[32768];
} s_ppu;

const PpuSystemLink& ppu_link() { return s_ppu.link; }
// Keeps a copy, so the caller's struct need not outlive the call; null clears the link.
void ppu_set_system_link(const PpuSystemLink* link) { s_ppu.link = link ? *link : PpuSystemLink{}; }

// --- lifecycle -------------------------------------------------------------

Ppu* ppu_create() {
    // No constructor runs, so the record has to be valid with every byte zero, apart from the
    // fields set below.
    void* mem = std::calloc(1, sizeof(Ppu));
    if (!mem) return nullptr;
    Ppu* p = static_cast<Ppu*>(mem);
    // -1 stands for no line tracked, since 0 could be taken for a line number.
    p->obj_track_line = -1;
    return p;
}

void ppu_free(Ppu* ppu) {
    // The link is dropped before the memory goes, so that it does not keep pointing at a freed
    // record.
    if (s_ppu.link.ppu == ppu) s_ppu.link = PpuSystemLink{};
    std::free(ppu);
}

// Clears the whole record but carries the output, HD surface and plane bindings across. The rest
// goes to zero, including the wide-line hook, the HUD regions and the VRAM change count.
void ppu_reset(Ppu* ppu) {
    if (!ppu) return;
    uint32_t* out_pixels = ppu->out_pixels;
    uint32_t out_pitch = ppu->out_pitch;
    uint32_t output_flags = ppu->output_flags;
    uint32_t* hd_pixels = ppu->hd_pixels;
    uint64_t hd_pitch = ppu->hd_pitch;
    uint32_t hd_width = ppu->hd_width, hd_height = ppu->hd_height, hd_factor = ppu->hd_factor;
    uint32_t* plane_pixels[5];
    uint32_t plane_stride[5];
    std::memcpy(plane_pixels, ppu->plane_pixels, sizeof plane_pixels);
    std::memcpy(plane_stride, ppu->plane_stride, sizeof plane_stride);

    std::memset(static_cast<void*>(ppu), 0, sizeof(Ppu));

    ppu->out_pixels = out_pixels;
    ppu->out_pitch = out_pitch;
    ppu->output_flags = output_flags;
    ppu->hd_pixels = hd_pixels;
    ppu->hd_pitch = hd_pitch;
    ppu->hd_width = hd_width;
    ppu->hd_height = hd_height;
    ppu->hd_factor = hd_factor;
    std::memcpy(ppu->plane_pixels, plane_pixels, sizeof plane_pixels);
    std::memcpy(ppu->plane_stride, plane_stride, sizeof plane_stride);
    // A step of 0 would leave the VRAM address standing still after each access; 1 is what a zero
    // write to $2115 selects.
    ppu->vram_step = 1;
    ppu->obj_track_line = -1;
}

// The order of the calls is the stream layout and serves both directions, so moving or inserting
// one makes existing streams load into the wrong fields.
static void state_regs(PpuRegs* r, StateStream* s) {
    state_u8(s, &r->inidisp);
    state_u8(s, &r->obsel);
    state_u8(s, &r->oamaddl);
    state_u8(s, &r->oamaddh);
    state_u8(s, &r->bgmode);
    state_u8(s, &r->mosaic);
    state_bytes(s, r->bgsc, 4);
    state_u8(s, &r->bg12nba);
    state_u8(s, &r->bg34nba);
    state_u8(s, &r->m7sel);
    state_u8(s, &r->setini);
    for (uint16_t& v : r->bg_hofs) state_u16(s, &v);
    for (uint16_t& v : r->bg_vofs) state_u16(s, &v);
    // The matrix values are signed, so they pass as two raw bytes and not through state_u16, which
    // takes unsigned fields.
    for (int16_t* v : {&r->m7a, &r->m7b, &r->m7c, &r->m7d}) state_bytes(s, v, 2);
    state_u16(s, &r->m7x);
    state_u16(s, &r->m7y);
    state_u16(s, &r->m7hofs);
    state_u16(s, &r->m7vofs);
    state_u16(s, &r->coldata);
    state_u8(s, &r->w12sel);
    state_u8(s, &r->w34sel);
    state_u8(s, &r->wobjsel);
    state_u8(s, &r->wsel_zero);
    state_bytes(s, r->wh, 4);
    state_u8(s, &r->wbglog);
    state_u8(s, &r->wobjlog);
    state_u8(s, &r->tm);
    state_u8(s, &r->ts);
    state_u8(s, &r->tmw);
    state_u8(s, &r->tsw);
    state_u8(s, &r->cgadsub);
    state_u8(s, &r->cgwsel);
}

// The port state the tail carries, version 1 (25 bytes in the stream).
struct PortState {
    uint16_t vram_addr;
    uint8_t vram_inc_on_high, vram_remap, vram_step;
    uint16_t vram_prefetch;
    uint8_t cgram_addr, cgram_phase, cgram_latch;
    uint8_t bgofs_latch, hofs_latch, m7_latch, mosaic_start, field;
    uint8_t time_over, range_over;
    uint16_t hcounter_latch, vcounter_latch;
    uint8_t hcounter_phase, vcounter_phase, counters_latched;
};

// One list drives the copy out, the copy back and the stream, so the three cannot drift apart. Its
// order is also the order in the stream.
#define PPU_PORT_FIELDS(X)                                                                 \
    X(vram_addr) X(vram_inc_on_high) X(vram_remap) X(vram_step) X(vram_prefetch)             \
    X(cgram_addr) X(cgram_phase) X(cgram_latch) X(bgofs_latch) X(hofs_latch) X(m7_latch)     \
    X(mosaic_start) X(field) X(time_over) X(range_over) X(hcounter_latch) X(vcounter_latch) \
    X(hcounter_phase) X(vcounter_phase) X(counters_latched)

static void port_get(const Ppu* p, PortState* o) {
#define X(f) o->f = p->f;
    PPU_PORT_FIELDS(X)
#undef X
}

static void port_put(Ppu* p, const PortState* o) {
#define X(f) p->f = o->f;
    PPU_PORT_FIELDS(X)
#undef X
}

static void state_port_v1(PortState* o, StateStream* s) {
// Each field goes by its own size, so padding inside PortState never reaches the stream.
#define X(f) state_bytes(s, &o->f, sizeof o->f);
    PPU_PORT_FIELDS(X)
#undef X
}

// Loaded values come from outside: keep every one in its range.
static void clamp_port_state(PortState* p) {
    // Only the steps that $2115 can select are accepted; any other value falls back to 1.
    if (p->vram_step != 1 && p->vram_step != 32 && p->vram_step != 128) p->vram_step = 1;
    p->vram_inc_on_high &= 1;
    p->vram_remap &= 3;
    p->cgram_phase &= 1;
    p->field &= 1;
    p->time_over &= 1;
    p->range_over &= 1;
    p->hcounter_phase &= 1;
    p->vcounter_phase &= 1;
    p->counters_latched &= 1;
    // The counters have nine bits, and the read ports return bit 8 as the second byte.
    p->hcounter_latch &= 0x1FF;
    p->vcounter_latch &= 0x1FF;
}

// Reads and drops n bytes in pieces of up to 64: 150 goes as 64, 64 and 22. It stops as soon as
// the stream fails, so a huge length cannot keep it looping.
static void skip_bytes(StateStream* s, uint32_t n) {
    uint8_t scratch[64];
    while (n > 0 && state_ok(s)) {
        uint32_t k = n < sizeof scratch ? n : uint32_t(sizeof scratch);
        state_bytes(s, scratch, k);
        n -= k;
    }
}

static void state_port_tail(Ppu* p, StateStream* s) {
    if (!s->saving) {
        char tag[4] = {};
        // The tag is looked at without being consumed, because without the tail these bytes belong
        // to whatever comes next in the stream. A stream that cannot peek counts as having no
        // tail.
        if (!s->peek || !s->peek(s, 0, tag, 4) || std::memcmp(tag, k_port_tag, 4) != 0) return;
    }
    char tag[4];
    std::memcpy(tag, k_port_tag, 4);
    uint16_t version = PPU_PORT_STATE_VERSION;
    uint16_t size = PPU_PORT_STATE_V1_SIZE;
    state_bytes(s, tag, 4);
    state_u16(s, &version);
    state_u16(s, &size);
    PortState ps;
    // On a save this is the data to write; on a load the stream overwrites it, and the live record
    // is untouched until port_put.
    port_get(p, &ps);
    if (s->saving) {
        state_port_v1(&ps, s);
        return;
    }
    if (!state_ok(s)) return;
    if (version < 1 || size < PPU_PORT_STATE_V1_SIZE) {
        skip_bytes(s, size);
        return;
    }
    state_port_v1(&ps, s);
    skip_bytes(s, uint32_t(size - PPU_PORT_STATE_V1_SIZE)); // fields of later versions
    if (!state_ok(s)) return; // a short stream leaves the live port state alone
    clamp_port_state(&ps);
    port_put(p, &ps);
}

int ppu_state(Ppu* ppu, StateStream* s) {
    char tag[4] = {'P', 'P', 'U', '0'};
    // The bytes that follow the tag and size: 64 of registers, 512 of CGRAM, 512 + 32 of OAM and
    // 65536 of VRAM make 66656. The port tail is not counted.
    uint32_t size = 66656;
    const bool loading = !s->saving;
    if (loading) std::memcpy(s_ppu.vram_before_load, ppu->vram, sizeof ppu->vram);
    // On load the tag and size are consumed, not compared: the system
    // stream's version check guards the layout.
    state_bytes(s, tag, 4);
    state_u32(s, &size);
    state_regs(&ppu->regs, s);
    for (uint16_t& w : ppu->cgram) state_u16(s, &w);
    for (uint16_t& w : ppu->oam_low) state_u16(s, &w);
    state_bytes(s, ppu->oam_high, sizeof ppu->oam_high);
    state_bytes(s, ppu->vram, sizeof ppu->vram);
    state_port_tail(ppu, s);
    // The counter moves only if the contents differ, so loading a state with the same VRAM does
    // not look like a change.
    if (loading && std::memcmp(s_ppu.vram_before_load, ppu->vram, sizeof ppu->vram) != 0)
        ppu->vram_changes++;
    return state_ok(s) ? 1 : 0;
}

// Forgets the sprite history without touching registers or memory.
void ppu_reset_tracking(Ppu* ppu) {
    if (!ppu) return;
    ppu->obj_track_line = -1;
    std::memset(ppu->obj_track_x, 0, sizeof ppu->obj_track_x);
    std::memset(ppu->obj_track_attr, 0, sizeof ppu->obj_track_attr);
    std::memset(ppu->obj_track_seen, 0, sizeof ppu->obj_track_seen);
    std::memset(ppu->obj_track_stable, 0, sizeof ppu->obj_track_stable);
}

void ppu_extra_state_get(const Ppu* ppu, PpuExtraState* out) {
    if (!ppu || !out) return;
    // Clears the padding too, so that equal states give equal bytes.
    std::memset(out, 0, sizeof *out);
    out->oam_addr = ppu->oam_addr;
    out->oam_high_table = ppu->oam_high_table;
    out->oam_phase = ppu->oam_phase;
    out->oam_latch = ppu->oam_latch;
    out->obj_track_line = ppu->obj_track_line;
    std::memcpy(out->obj_track_x, ppu->obj_track_x, sizeof out->obj_track_x);
    std::memcpy(out->obj_track_attr, ppu->obj_track_attr, sizeof out->obj_track_attr);
    std::memcpy(out->obj_track_seen, ppu->obj_track_seen, sizeof out->obj_track_seen);
    std::memcpy(out->obj_track_stable, ppu->obj_track_stable, sizeof out->obj_track_stable);
}

void ppu_extra_state_set(Ppu* ppu, const PpuExtraState* in) {
    if (!ppu || !in) return;
    ppu->oam_addr = in->oam_addr;
    // The flags are brought to 0 or 1 because oam_phase is ORed into the OAM byte index and
    // toggled with XOR, where another value would go wrong.
    ppu->oam_high_table = in->oam_high_table ? 1 : 0;
    ppu->oam_phase = in->oam_phase ? 1 : 0;
    ppu->oam_latch = in->oam_latch;
    ppu->obj_track_line = in->obj_track_line;
    std::memcpy(ppu->obj_track_x, in->obj_track_x, sizeof ppu->obj_track_x);
    std::memcpy(ppu->obj_track_attr, in->obj_track_attr, sizeof ppu->obj_track_attr);
    std::memcpy(ppu->obj_track_seen, in->obj_track_seen, sizeof ppu->obj_track_seen);
    std::memcpy(ppu->obj_track_stable, in->obj_track_stable, sizeof ppu->obj_track_stable);
}

void ppu_vblank_reload(Ppu* ppu) {
    // The OAM address is reloaded only while the screen is on; during forced blank (INIDISP bit 7)
    // the port keeps its position.
    if (!ppu || (ppu->regs.inidisp & 0x80)) return;
    // Puts the port back where the last writes to $2102 and $2103 set it, at the first byte of a
    // pair.
    ppu->oam_addr = ppu->regs.oamaddl;
    ppu->oam_phase = 0;
    ppu->oam_high_table = ppu->regs.oamaddh & 1;
}

// --- outputs ---------------------------------------------------------------

static void read_layer_mask_env() {
    const char* v = ppu_env_layer_mask();
    // Base 0 accepts decimal, 0x and octal forms, and the cast keeps the low eight bits. An unset
    // or empty variable leaves the mask at 0xFF.
    if (v && *v) layer_mask = uint8_t(std::strtoul(v, nullptr, 0));
}

void ppu_set_output(Ppu* ppu, uint32_t* pixels, uint32_t pitch_bytes, uint32_t flags) {
    // The environment is read on the first call only, even if that call passes a null record.
    if (!s_ppu.layer_mask_read) {
        s_ppu.layer_mask_read = true;
        read_layer_mask_env();
    }
    if (!ppu) return;
    ppu->out_pixels = pixels;
    ppu->out_pitch = pitch_bytes;
    ppu->output_flags = flags;
}

bool ppu_bind_hd_surface(Ppu* ppu, uint32_t* pixels, uint64_t size_bytes, uint64_t pitch_bytes,
                         uint32_t width, uint32_t height, uint32_t factor) {
    if (!ppu) return false;
    // Null pixels remove the binding, which counts as success whatever the other arguments are.
    if (!pixels) {
        ppu->hd_pixels = nullptr;
        ppu->hd_pitch = 0;
        ppu->hd_width = ppu->hd_height = ppu->hd_factor = 0;
        return true;
    }
    if (width < 256 || width > 800 || (width & 1)) return false;
    if (height < 1 || height > 240) return false;
    if (factor < 1 || factor > 4) return false;
    // Pixels are written as 32-bit values, so both the start and the distance between rows must be
    // multiples of 4.
    if ((reinterpret_cast<uintptr_t>(pixels) & 3) || (pitch_bytes & 3)) return false;
    // The sum is done in 64 bits. Width 256 at factor 4 needs a pitch of at least 4096 bytes.
    if (pitch_bytes < uint64_t(width) * factor * 4) return false;
    uint64_t rows = uint64_t(height) * factor;
    // Checked by division before the multiplication below, which could otherwise wrap and let a
    // small buffer pass.
    if (pitch_bytes != 0 && rows > UINT64_MAX / pitch_bytes) return false;
    // Size 256 by 224 at factor 2 with a pitch of 2048 has 448 rows and needs 917504 bytes.
    if (size_bytes < rows * pitch_bytes) return false;
    // The fields are set only after every check has passed, so a refused call leaves the earlier
    // surface bound.
    ppu->hd_pixels = pixels;
    ppu->hd_pitch = pitch_bytes;
    ppu->hd_width = width;
    ppu->hd_height = height;
    ppu->hd_factor = factor;
    return true;
}

void ppu_set_wide_line_hook(Ppu* ppu, PpuWideLineHook hook, void* user) {
    if (!ppu) return;
    ppu->wide_line_hook = hook;
    ppu->wide_line_hook_user = hook ? user : nullptr;
}

// One hook serves all records and is called after the word is stored; null turns it off.
void ppu_set_vram_write_hook(PpuVramWriteHook hook) { s_ppu.vram_hook = hook; }
void ppu_set_vram_mark_hook(void (*mark)()) { s_ppu.vram_mark = mark; }

void ppu_set_hud_regions(Ppu* ppu, const PpuHudRegion* regions, uint32_t count) {
    if (!ppu) return;
    // Only the pointer is kept, so the array must stay alive and in place while it is set. A null
    // array forces the count to 0.
    ppu->hud_regions = regions;
    ppu->hud_region_count = regions ? count : 0;
}

// --- write path ------------------------------------------------------------

static void vram_byte_write(Ppu* p, bool high, uint8_t value) {
    uint16_t w = ppu_vram_remap(p->vram_addr, p->vram_remap);
    uint16_t word = p->vram[w];
    // The other byte of the word is kept, since each port changes one half.
    word = high ? uint16_t((word & 0x00FF) | value << 8) : uint16_t((word & 0xFF00) | value);
    p->vram[w] = word;
    p->vram_changes++;
    if (s_ppu.vram_hook) s_ppu.vram_hook(uint16_t(w * 2 + (high ? 1 : 0)), value, w);
    if (s_ppu.vram_mark) s_ppu.vram_mark();
    ws_world_vram_write(w, word);
    // The address moves after only one of the two ports, the one VMAIN bit 7 names, so a low and
    // high pair fills one word before stepping.
    if (bool(p->vram_inc_on_high) == high) p->vram_addr = uint16_t(p->vram_addr + p->vram_step);
}

// Shortcut for a low and high byte written together. It returns false and changes nothing when the
// address is remapped or steps after the low byte; the caller then has to write the bytes singly.
bool ppu_vram_write_word(Ppu* p, uint16_t value) {
    if (p->vram_remap != 0 || !p->vram_inc_on_high) return false;
    // VRAM has 32768 words, so bit 15 of the address is dropped for the access while vram_addr
    // itself keeps it.
    const uint16_t w = p->vram_addr & 0x7FFF;
    p->vram[w] = value;
    p->vram_changes++;
    if (s_ppu.vram_hook) {
        // Both calls come after the whole word is stored, so a hook that looks at VRAM during the
        // low byte already sees the new high byte.
        s_ppu.vram_hook(uint16_t(w * 2), uint8_t(value), w);
        s_ppu.vram_hook(uint16_t(w * 2 + 1), uint8_t(value >> 8), w);
    }
    if (s_ppu.vram_mark) s_ppu.vram_mark();
    ws_world_vram_write(w, value);
    p->vram_addr = uint16_t(p->vram_addr + p->vram_step);
    return true;
}

static void oam_byte_write(Ppu* p, uint8_t value) {
    if (p->oam_high_table) {
        // The 32 bytes repeat through the address range: address 17 gives 34 & 0x1E = 2, so it
        // reaches bytes 2 and 3.
        p->oam_high[((p->oam_addr * 2) & 0x1E) | p->oam_phase] = value;
        if (p->oam_phase) {
            p->oam_addr++;
            // The 8-bit address wraps at the end of the range, and the port then goes on in the
            // low table.
            if (p->oam_addr == 0) p->oam_high_table = 0;
        }
    } else if (p->oam_phase == 0) {
        // In the low table the first byte only waits in the latch; memory changes with the second,
        // so half a pair leaves the word as it was.
        p->oam_latch = value;
    } else {
        p->oam_low[p->oam_addr] = uint16_t(value << 8 | p->oam_latch);
        p->oam_addr++;
        if (p->oam_addr == 0) p->oam_high_table = 1;
    }
    p->oam_phase ^= 1;
}

static void bg_hofs_write(Ppu* p, int n, uint8_t value) {
    p->regs.bg_hofs[n] =
        uint16_t((value << 8 | (p->bgofs_latch & 0xF8) | (p->hofs_latch & 7)) & 0x3FF);
    p->bgofs_latch = value;
    p->hofs_latch = value;
}

static void bg_vofs_write(Ppu* p, int n, uint8_t value) {
    p->regs.bg_vofs[n] = uint16_t((value << 8 | p->bgofs_latch) & 0x3FF);
    p->bgofs_latch = value;
}

// Pairs the new byte with the last one written to any port that uses this latch, the new one on
// top: 0x80 then 0x01 gives 0x0180. Each write yields a value, so the register holds a mixed one
// until the second write.
static uint16_t m7_word(Ppu* p, uint8_t value) {
    uint16_t v = uint16_t(value << 8 | p->m7_latch);
    p->m7_latch = value;
    return v;
}

void ppu_write_register(Ppu* p, uint8_t reg, uint8_t value) {
    // The data ports for OAM, VRAM and CGRAM are left out of the trace, but the replay record
    // below gets them.
    if (reg <= 0x33 && reg != 0x04 && reg != 0x18 && reg != 0x19 && reg != 0x22)
        reg_trace_record(uint16_t(0x2100 | reg), value);
    if (reg >= 0x34) return;
    // Only the linked record is recorded, and before the value takes effect.
    if (p == s_ppu.link.ppu) ppu_replay_record(uint16_t(0x2100 | reg), ppu_link_vline(), value);

    PpuRegs& r = p->regs;
    switch (reg) {
    case 0x00: r.inidisp = value; break;
    case 0x01: r.obsel = value; break;
    case 0x02:
        r.oamaddl = value;
        // Either address port reloads the whole position from both stored halves and starts a new
        // byte pair.
        p->oam_addr = value;
        p->oam_phase = 0;
        p->oam_high_table = r.oamaddh & 1;
        break;
    case 0x03:
        r.oamaddh = value;
        p->oam_high_table = value & 1;
        p->oam_addr = r.oamaddl;
        p->oam_phase = 0;
        break;
    case 0x04: oam_byte_write(p, value); break;
    case 0x05: r.bgmode = value; break;
    case 0x06:
        r.mosaic = value;
        p->mosaic_start = 0;
        break;
    case 0x07: case 0x08: case 0x09: case 0x0A: r.bgsc[reg - 7] = value; break;
    case 0x0B: r.bg12nba = value; break;
    case 0x0C: r.bg34nba = value; break;
    case 0x0D:
        // This port feeds two registers through separate latches: the 13-bit Mode 7 scroll and the
        // 10-bit BG1 scroll.
        r.m7hofs = m7_word(p, value) & 0x1FFF;
        bg_hofs_write(p, 0, value);
        break;
    case 0x0E:
        r.m7vofs = m7_word(p, value) & 0x1FFF;
        bg_vofs_write(p, 0, value);
        break;
    // Maps $210F, $2111 and $2113 to backgrounds 1, 2 and 3, counted from 0.
    case 0x0F: case 0x11: case 0x13: bg_hofs_write(p, (reg - 0x0D) >> 1, value); break;
    case 0x10: case 0x12: case 0x14: bg_vofs_write(p, (reg - 0x0E) >> 1, value); break;
    case 0x15: {
        static constexpr uint8_t k_step[4] = {1, 32, 128, 128};
        p->vram_step = k_step[value & 3];
        p->vram_remap = (value >> 2) & 3;
        p->vram_inc_on_high = value >> 7;
        break;
    }
    case 0x16:
        p->vram_addr = uint16_t((p->vram_addr & 0xFF00) | value);
        // Setting the address fills the prefetch without moving on, so the first read returns the
        // word at that address.
        p->vram_prefetch = p->vram[ppu_vram_remap(p->vram_addr, p->vram_remap)];
        break;
    case 0x17:
        p->vram_addr = uint16_t((p->vram_addr & 0x00FF) | value << 8);
        p->vram_prefetch = p->vram[ppu_vram_remap(p->vram_addr, p->vram_remap)];
        break;
    case 0x18: vram_byte_write(p, false, value); break;
    case 0x19: vram_byte_write(p, true, value); break;
    case 0x1A: r.m7sel = value; break;
    case 0x1B: r.m7a = int16_t(m7_word(p, value)); break;
    case 0x1C: r.m7b = int16_t(m7_word(p, value)); break;
    case 0x1D: r.m7c = int16_t(m7_word(p, value)); break;
    case 0x1E: r.m7d = int16_t(m7_word(p, value)); break;
    case 0x1F: r.m7x = m7_word(p, value) & 0x1FFF; break;
    case 0x20: r.m7y = m7_word(p, value) & 0x1FFF; break;
    case 0x21:
        p->cgram_addr = value;
        p->cgram_phase = 0;
        break;
    case 0x22:
        if (p->cgram_phase == 0) {
            // The first byte waits in the latch, so a colour never appears half written.
            p->cgram_latch = value;
            p->cgram_phase = 1;
        } else {
            p->cgram[p->cgram_addr] = uint16_t(value << 8 | p->cgram_latch);
            p->cgram_addr++;
            p->cgram_phase = 0;
        }
        break;
    case 0x23: r.w12sel = value; break;
    case 0x24: r.w34sel = value; break;
    case 0x25: r.wobjsel = value; break;
    case 0x26: case 0x27: case 0x28: case 0x29: r.wh[reg - 0x26] = value; break;
    case 0x2A: r.wbglog = value; break;
    case 0x2B: r.wobjlog = value; break;
    case 0x2C: r.tm = value; break;
    case 0x2D: r.ts = value; break;
    case 0x2E: r.tmw = value; break;
    case 0x2F: r.tsw = value; break;
    case 0x30: r.cgwsel = value; break;
    case 0x31: r.cgadsub = value; break;
    case 0x32: {
        uint16_t c = value & 0x1F;
        // Bits 5, 6 and 7 choose red, green and blue, and several can be set at once. 0x2F sets
        // red to 15 and leaves the others; 0xFF sets all three to 31.
        if (value & 0x80) r.coldata = uint16_t((r.coldata & ~(0x1F << 10)) | c << 10);
        if (value & 0x40) r.coldata = uint16_t((r.coldata & ~(0x1F << 5)) | c << 5);
        if (value & 0x20) r.coldata = uint16_t((r.coldata & ~0x1F) | c);
        break;
    }
    case 0x33: r.setini = value; break;
    default: break;
    }
}

// --- read path -------------------------------------------------------------

static uint8_t oam_byte_read(Ppu* p) {
    uint8_t v;
    if (p->oam_high_table) {
        v = p->oam_high[((p->oam_addr * 2) & 0x1E) | p->oam_phase];
        if (p->oam_phase) {
            p->oam_addr++;
            if (p->oam_addr == 0) p->oam_high_table = 0;
        }
    } else if (p->oam_phase == 0) {
        v = uint8_t(p->oam_low[p->oam_addr]);
    } else {
        v = uint8_t(p->oam_low[p->oam_addr] >> 8);
        p->oam_addr++;
        if (p->oam_addr == 0) p->oam_high_table = 1;
    }
    p->oam_phase ^= 1;
    return v;
}

static void vram_read_step(Ppu* p) {
    // The prefetch is loaded before the address moves, so reads lag by one. After setting address
    // 100 with step 1, successive word reads return words 100, 100 and 101.
    p->vram_prefetch = p->vram[ppu_vram_remap(p->vram_addr, p->vram_remap)];
    p->vram_addr = uint16_t(p->vram_addr + p->vram_step);
}

uint8_t ppu_read_register(Ppu* p, uint8_t reg) {
    switch (reg) {
    case 0x34: case 0x35: case 0x36: {
        // Signed 16-bit by signed 8-bit, using the high byte of m7b; the three ports give the
        // 24-bit product from the low byte up. 0x0100 times 2 is 0x000200, read as 0x00, 0x02,
        // 0x00.
        int32_t prod = int32_t(p->regs.m7a) * int32_t(int8_t(uint16_t(p->regs.m7b) >> 8));
        return uint8_t(uint32_t(prod) >> (8 * (reg - 0x34)));
    }
    case 0x37:
        // Four master clocks make one dot, so the position is stored in dots. Clearing both phases
        // makes the next counter reads start with the low byte.
        p->hcounter_latch = uint16_t(ppu_link_hpos() / 4);
        p->vcounter_latch = ppu_link_vline();
        p->hcounter_phase = 0;
        p->vcounter_phase = 0;
        p->counters_latched = 1;
        return 0;
    case 0x38: return oam_byte_read(p);
    case 0x39: {
        // The byte is taken before the step, which replaces the prefetch.
        uint8_t v = uint8_t(p->vram_prefetch);
        if (!p->vram_inc_on_high) vram_read_step(p);
        return v;
    }
    case 0x3A: {
        uint8_t v = uint8_t(p->vram_prefetch >> 8);
        if (p->vram_inc_on_high) vram_read_step(p);
        return v;
    }
    case 0x3B: {
        uint16_t c = p->cgram[p->cgram_addr];
        if (p->cgram_phase == 0) {
            p->cgram_phase = 1;
            return uint8_t(c);
        }
        p->cgram_addr++;
        p->cgram_phase = 0;
        // Colours have 15 bits, so the top bit of the second byte reads as 0.
        return uint8_t(c >> 8) & 0x7F;
    }
    case 0x3C: {
        // Low eight bits first, then bit 8: a latched 300 reads as 0x2C and then 1.
        uint8_t v = p->hcounter_phase ? uint8_t((p->hcounter_latch >> 8) & 1) : uint8_t(p->hcounter_latch);
        p->hcounter_phase ^= 1;
        return v;
    }
    case 0x3D: {
        uint8_t v = p->vcounter_phase ? uint8_t((p->vcounter_latch >> 8) & 1) : uint8_t(p->vcounter_latch);
        p->vcounter_phase ^= 1;
        return v;
    }
    case 0x3E: return uint8_t(p->time_over << 7 | p->range_over << 6 | 1);
    case 0x3F: {
        // The status is put together before the flag is cleared, so a latch is reported by one
        // read only.
        uint8_t v = uint8_t(p->field << 7 | p->counters_latched << 6 | 3);
        p->counters_latched = 0;
        p->hcounter_phase = 0;
        p->vcounter_phase = 0;
        return v;
    }
    default: return 0;
    }
}

// --- accessors -----------------------------------------------------------

PpuRegs* ppu_regs(Ppu* ppu) { return &ppu->regs; }
const PpuRegs* ppu_regs(const Ppu* ppu) { return &ppu->regs; }
bool ppu_interlace(const Ppu* ppu) { return (ppu->regs.setini & 1) != 0; }
// Writes through this pointer bypass the change counter and the hooks, so a caller that changes
// VRAM this way has to notify their users itself.
uint16_t* ppu_vram(Ppu* ppu) { return ppu->vram; }
const uint16_t* ppu_vram(const Ppu* ppu) { return ppu->vram; }
uint16_t* ppu_cgram(Ppu* ppu) { return ppu->cgram; }
const uint16_t* ppu_cgram(const Ppu* ppu) { return ppu->cgram; }
void ppu_copy_oam(const Ppu* ppu, uint8_t out[PPU_OAM_BYTES]) {
    // The 512 bytes of the low table come first and the 32 of the high table after them, 544 in
    // all.
    memcpy(out, ppu->oam_low, 512);
    memcpy(out + 512, ppu->oam_high, 32);
}
uint16_t ppu_vram_address(const Ppu* ppu) { return ppu->vram_addr; }
// Good for seeing that something changed, not how much: a byte write, a word write and a load with
// different contents each add one.
uint32_t ppu_vram_changes(const Ppu* ppu) { return ppu->vram_changes; }
