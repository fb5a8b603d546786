/*
 * Turns a byte string into a run of the widescreen renderer: each step takes an opcode byte,
 * reduced modulo 12, and its operands from one Reader. The fixture, the image copy and the list of
 * line changes are shared by the steps, so a step acts on what earlier ones left. Line changes
 * wait in the list until a frame is drawn with them. Two closing frames and one hook call per
 * listed address follow, and the renderer then loses its image.
 */
#include "widescreen_mutation.h"

#include <cstring>
#include <vector>

#include "widescreen_fixture.h"

namespace {

// Past the end every read gives 0, so an operand cut short still has a value; more() is only asked
// between steps.
struct Reader {
    const uint8_t* p;
    size_t n, i = 0;
    bool more() const { return i < n; }
    uint8_t u8() { return i < n ? p[i++] : 0; }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    uint32_t u24() { return uint32_t(u16()) | uint32_t(u8()) << 16; }
};

struct LineChange {
    uint8_t line, reg, value;
};

constexpr uint32_t k_pcs[] = {0xA727, 0xA7AE, 0xA033, 0xB915, 0xA5C2, 0xA5CF, 0xB618, 0xB69F, 0xBB98};
constexpr uint32_t k_vars[] = {WS_CAMERA_X, WS_CAMERA_Y, WS_CAMERA_LO, WS_CAMERA_HI,
                               WS_LEVEL_NUMBER, WS_SPAWN_X, WS_SPAWN_GATE};

// Register bytes a line may change (index into PpuRegs' bytes), biased to
// the ones the renderer reads.
void apply_change(Ppu* p, const LineChange& c) {
    uint8_t* regs = reinterpret_cast<uint8_t*>(&p->regs);
    // Entries are byte offsets, so moving a field in PpuRegs changes what they hit. There are 34:
    // reg 52 takes entry 18, byte 46.
    static constexpr uint8_t k_fields[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 22, 23,
                                           46, 48, 49, 50, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    regs[k_fields[c.reg % sizeof k_fields]] = c.value;
}

}  // namespace

void ws_mutation_drive(const uint8_t* data, size_t size, const WsMutationCompose& compose) {
    WsFixture f;
    f.ppu_level_mode();
    f.fill_view();
    std::vector<uint8_t> image(f.image());
    widescreen_set_rom(image.data(), image.size());
    widescreen_set_enabled(true);
    Reader in{data, size};
    std::vector<LineChange> changes;
    auto run = [&] {
        f.run_frame([&](Ppu* p, int line) {
            for (const LineChange& c : changes)
                if (c.line == line % 256) apply_change(p, c);
            if ((line & 31) == 0) p->vram_changes++;
        });
        if (compose) compose(in.u16(), in.u8());
    };
    auto hook = [&](uint32_t pc) {
        CpuRegs r{};
        r.ram = f.wram();
        r.D = in.u16();
        r.DB = in.u8();
        const uint8_t flags = in.u8();
        r.m = flags & 1;
        r.x = (flags >> 1) & 1;
        r.A = in.u16();
        // Case 8 has set these bank bits already; for the bare addresses of the closing loop the
        // flags decide them.
        widescreen_object_hook(&r, pc | uint32_t(flags & 0xC0) << 16);
    };
    int steps = 0;
    while (in.more() && steps++ < 400) {
        const uint8_t op = in.u8();
        switch (op % 12) {
        case 0: {
            const uint8_t where = in.u8();
            uint32_t o = 0;
            switch (where & 3) {
            case 0: o = 855 + in.u8() % 60; break;
            case 1: o = f.spec().header + in.u8() % 50; break;
            case 2: o = f.spec().tile_table + in.u16() % 400; break;
            default: o = in.u24(); break;
            }
            const uint8_t v = in.u8();
            // Case 7 may have shortened the image, even to nothing, so offsets are checked against
            // its present size.
            if (o < image.size()) image[o] = v;
            break;
        }
        case 1: {
            const uint32_t o = 855 + 3 * (in.u8() % 20), v = in.u24();
            for (uint32_t k = 0; k < 3; ++k)
                if (o + k < image.size()) image[o + k] = uint8_t(v >> (8 * k));
            break;
        }
        case 2: f.wram16(k_vars[in.u8() % 7], in.u16()); break;
        case 3: f.wram()[WS_LEVEL_MAP + in.u16()] = in.u8(); break;
        case 4: f.wram()[in.u16() & 0x1FFF] = in.u8(); break;
        case 5: f.ppu()->vram[in.u16() & 0x7FFF] = in.u16(); break;
        case 6:
            // A full list leaves the three operand bytes unread, and the next step takes the first
            // of them as its opcode.
            if (changes.size() < 32) changes.push_back({in.u8(), in.u8(), in.u8()});
            break;
        case 7: {
            // A shorter image in a buffer of exactly that size, so a read
            // past its end is one past the allocation.
            const size_t n = in.u16() % (image.size() + 1);
            // This frees the old buffer, so widescreen_set_rom must follow before another frame or
            // hook.
            image = std::vector<uint8_t>(image.begin(), image.begin() + ptrdiff_t(n));
            widescreen_set_rom(n ? image.data() : nullptr, n);
            break;
        }
        case 8: hook(0xC00000 | k_pcs[in.u8() % 9]); break;
        case 9: run(); break;
        case 10: {
            const uint8_t v = in.u8();
            // 0x81 switches on and 0x80 off; below 0x80 the margin runs from -16 to 111.
            if (v & 0x80) widescreen_set_enabled(v & 1);
            else widescreen_set_enemy_margin(int(v) - 16);
            break;
        }
        default: widescreen_set_camera_shift(int16_t(in.u16())); break;
        }
    }
    run();
    run();
    for (uint32_t pc : k_pcs) hook(pc);
    // image dies with this function, so its pointer is withdrawn first.
    widescreen_set_rom(nullptr, 0);
}

void ws_mutation_compose(uint16_t width_seed, uint8_t flags) {
    const int width = 256 + 2 * (width_seed % 385);
    std::vector<uint32_t> out(size_t(width) * 224);
    widescreen_compose(out.data(), width, flags & 1);
}
