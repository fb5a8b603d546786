// Image loading: header scoring of the candidates, the board decision,
// padding by mirroring and battery RAM sizing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cart.h"
#include "core/cart_plan.h"
#include "core/shell_link.h"
#include "core/snes.h"

// The shift is done in 64 bits so that a result too big for 32 bits is caught: code 3 gives 8 KiB,
// while codes 22 to 31 give 0. Code 0 gives 1 KiB, so a zero byte in the header does not come out
// as a zero size.
static uint32_t size_code(uint8_t byte) {
    uint64_t v = uint64_t(1024) << (byte & 31);
    return v > 0xFFFFFFFFull ? 0 : uint32_t(v);
}

// `out` needs room for n + 1 bytes, as the terminator goes after the last character.
static void copy_printable(char* out, const uint8_t* in, int n) {
    for (int i = 0; i < n; ++i) out[i] = (in[i] >= 0x20 && in[i] <= 0x7E) ? char(in[i]) : '.';
    out[n] = 0;
}

// Fills `h` from one candidate position and rates how plausible it looks. The rating adds
// independent clues, so one damaged field does not rule a candidate out; the best possible total
// is 47.
void score_rom_header(const uint8_t* image, int32_t length, int32_t p, RomHeader* h) {
    std::memset(h, 0, sizeof(*h));
    h->score = -50;
    // The extended fields start 16 bytes before `p` and the vectors end 64 bytes after it, so both
    // ends must lie inside the image. Otherwise the score stays at -50 and the other fields at
    // zero.
    if (!image || p < 0x10 || int64_t(p) + 0x40 > length) return;
    const uint8_t* x = image + p;
    h->kind = x[0x1A] == 0x33 ? 3 : x[0x14] == 0 ? 2 : 1;
    copy_printable(h->name, x, 21);
    h->speed = x[0x15] >> 4;
    h->map = x[0x15] & 0xF;
    h->coproc = x[0x16] >> 4;
    h->chips = x[0x16] & 0xF;
    h->rom_size = uint32_t(uint64_t(1024) << (x[0x17] & 31));
    h->ram_size = size_code(x[0x18]);
    h->region = x[0x19];
    h->maker = x[0x1A];
    h->version = x[0x1B];
    h->complement = uint16_t(x[0x1C] | x[0x1D] << 8);
    h->checksum = uint16_t(x[0x1E] | x[0x1F] << 8);
    if (h->kind == 3) {
        copy_printable(h->maker_code, x - 0x10, 2);
        copy_printable(h->game_code, x - 0x0E, 4);
        h->flash_size = size_code(x[-4]);
        h->exram_size = size_code(x[-3]);
        h->special_version = x[-2];
    }
    if (h->kind >= 2) h->subtype = x[-1];
    h->pal = (h->region >= 2 && h->region <= 12) || h->region == 17;
    // Splits the four positions the planner tries: 0x7FC0 and 0x81C0 count as LoROM, 0xFFC0 and
    // 0x101C0 as HiROM.
    h->cart_type = p <= 0x8FFF ? CART_LOROM : CART_HIROM;

    int score = 0;
    bool good_map = h->map <= 3 || h->map == 5;
    bool fast = h->speed == 2 || h->speed == 3;
    score += fast ? (good_map ? 10 : 3) : (good_map ? 1 : -6);
    score += (h->coproc >= 6 && h->coproc <= 13) ? -2 : 5;
    static const bool k_chips_ok[16] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    score += k_chips_ok[h->chips] ? 5 : -2;
    score += h->region < 0x15 ? 5 : -2;
    // The sum is taken in 32 bits, so a pair that wraps cannot match. A checksum of $1234 needs
    // the complement $EDCB.
    score += (uint32_t(h->checksum) + h->complement == 0xFFFF) ? 8 : -6;
    uint16_t reset = uint16_t(x[0x3C] | x[0x3D] << 8);
    score += reset >= 0x8000 ? 8 : -20;
    // Turns the reset vector into an image offset relative to this candidate. For $8000 that is 0
    // when `p` is 0x7FC0, and 0x200 when `p` is 0x81C0, just past a copier header.
    int64_t o = int64_t(reset & 0x7FFF) + p - 0x7FC0;
    if (o >= length || o < 0) {
        score -= 20;
    } else {
        uint8_t op = image[o];
        // SEI or CLC is a usual first instruction of a reset routine, and JMP, JML or STZ a
        // plausible one. BRK, $FF and STP suggest that the vector points at filler or data.
        if (op == 0x78 || op == 0x18) score += 6;
        else if (op == 0x4C || op == 0x5C || op == 0x9C) score += 3;
        else if (op == 0x00 || op == 0xFF || op == 0xDB) score -= 6;
    }
    h->score = int16_t(score);
}

static bool name_starts(const char* name, const char* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

static uint32_t bounded_sram(int64_t n) {
    if (n <= 0 || n > 0x7FFFFFFF) return 0;  // not a signed 32-bit count: none
    return n > CART_SRAM_MAX ? CART_SRAM_MAX : uint32_t(n);
}

// Allocates nothing, but `plan->data` points into `image`, so the image must stay alive until
// cart_apply_plan has copied it.
bool cart_plan_image(const uint8_t* image, int32_t length, CartPlan* plan) {
    std::memset(plan, 0, sizeof(*plan));
    if (!image || length < 32768) {
        std::printf("Failed to load rom: rom to small (%d bytes)\n", length);
        return false;
    }
    // No board maps more; a larger image would also overflow the padding
    // to a power of two below.
    if (uint32_t(length) > CART_IMAGE_MAX) {
        std::printf("Failed to load rom: rom too large (%d bytes, at most %u)\n", length, unsigned(CART_IMAGE_MAX));
        return false;
    }
    // Each odd entry is the one before it moved up by 512 bytes for a copier header. `k_min` keeps
    // a candidate out unless the image reaches past its bank, so dropping the header still leaves
    // at least 32 KiB.
    static const int32_t k_pos[4] = {0x7FC0, 0x81C0, 0xFFC0, 0x101C0};
    static const int32_t k_min[4] = {0, 0x81FF, 0xFFFF, 0x101FF};
    RomHeader h[4];
    for (int i = 0; i < 4; ++i) {
        if (i == 0 || length > k_min[i]) {
            score_rom_header(image, length, k_pos[i], &h[i]);
        } else {
            std::memset(&h[i], 0, sizeof(h[i]));
            h[i].score = -50;
        }
    }
    int best = 0;
    // A negative first score counts as 0, so the plain LoROM position is the fallback when no
    // candidate scores above zero. The comparisons are strict, so a tie goes to the earlier
    // candidate.
    int best_score = h[0].score < 0 ? 0 : h[0].score;
    for (int i = 1; i < 3; ++i) {
        if (h[i].score > best_score) {
            best = i;
            best_score = h[i].score;
        }
    }
    if (h[3].score > best_score) best = 3;
    const RomHeader& hd = h[best];
    plan->header = hd;
    plan->copier = best == 1 || best == 3;
    plan->data = image + (plan->copier ? 512 : 0);
    plan->length = plan->copier ? length - 512 : length;

    uint8_t type = best <= 1 ? CART_LOROM : CART_HIROM;
    if (hd.coproc == 1) {
        type = CART_SUPERFX;
    } else if (hd.coproc == 3) {
        type = CART_SA1;
    } else if (hd.coproc == 0xF) {
        if (hd.subtype == 0x10) {
            type = CART_CX4;
        } else {
            std::printf("Warning! Unmodelled custom coprocessor ($FFBF sub-type %02x) — its register window is "
                        "unbacked; expect off-rails reads.\n",
                        hd.subtype);
        }
    } else if (hd.coproc == 0 && (hd.chips == 3 || hd.chips == 5)) {
        bool ok = false;
        if (hd.speed == 2) {
            if (hd.chips == 3 && hd.map == 0) {
                type = CART_DSP1;
                ok = true;
            }
        } else if (std::strcmp(hd.name, "SUPER MARIO KART     ") == 0 && hd.speed == 3 && hd.map == 1 &&
                   hd.chips == 5) {
            type = CART_DSP1_HIROM;
            ok = true;
        }
        if (!ok) {
            std::printf("Failed to load rom: unsupported NEC DSP board (map=%x, cartridge type=%02x)\n",
                        unsigned(hd.speed << 4 | hd.map), unsigned(hd.chips));
            return false;
        }
    } else if (hd.coproc == 4 && (hd.chips == 3 || hd.chips == 5) && hd.maker == 0x33) {
        type = CART_SDD1;
    }
    // Matching by title comes after the chipset tests and overrides their choice.
    if (name_starts(hd.name, "STAR OCEAN") || name_starts(hd.name, "STREET FIGHTER ALPHA2") ||
        name_starts(hd.name, "STREET FIGHTER ZERO2")) {
        type = CART_SDD1;
    }
    std::printf("[snes_load] name=%s coproc=%d chips=%d maker=%02x -> cartType=%d\n", hd.name, hd.coproc, hd.chips,
                hd.maker, type);
    plan->type = type;

    // The size limit above keeps this doubling from overflowing: the largest result is 16 MiB, for
    // an image just over 8 MiB with no copier header dropped.
    uint32_t padded = 32768;
    while (padded < uint32_t(plan->length)) padded <<= 1;
    plan->padded_size = padded;

    int64_t mod = core_mods_requested_sram_size();
    int64_t n;
    // RAM code 0 decodes to 1 KiB, so the coprocessor boards treat only sizes above 1024 as a real
    // request. The plain boards go by `chips` instead, where 0 means that the header's RAM byte is
    // ignored.
    switch (type) {
    case CART_SUPERFX:
        if (hd.kind == 3 && hd.exram_size > 1024 && hd.exram_size <= 262144) n = hd.exram_size;
        else if (hd.ram_size > 1024) n = hd.ram_size;
        else n = 65536;
        break;
    case CART_CX4:
        n = mod;
        break;
    case CART_DSP1:
    case CART_DSP1_HIROM:
    case CART_SA1:
    case CART_SDD1:
        n = hd.ram_size > 1024 ? hd.ram_size : mod;
        break;
    default:
        n = hd.chips == 0 ? mod : (hd.ram_size ? hd.ram_size : mod);
        break;
    }
    plan->sram_size = bounded_sram(n);
    return true;
}

// The plan must come from a cart_plan_image call that returned true, since the padding below needs
// a nonzero length and a power-of-two size.
void cart_apply_plan(Cartridge* c, const CartPlan* plan) {
    uint32_t s_size = plan->padded_size;
    uint8_t* buf = static_cast<uint8_t*>(std::calloc(1, s_size));
    if (!buf) {
        std::fprintf(stderr, "fatal: %s\n", "out of memory");
        std::exit(1);
    }
    uint32_t e = uint32_t(plan->length);
    std::memcpy(buf, plan->data, e);
    // Fill up to the power of two by repeating the image's last partial
    // block: a 3 MiB image becomes 4 MiB whose last MiB repeats the third.
    while (e < s_size) {
        // `b` is the lowest set bit of `e`, so each pass carries into the next power of two and
        // cannot overshoot. From 2.5 MiB it copies 512 KiB to reach 3 MiB, then 1 MiB to reach 4
        // MiB.
        uint32_t b = e & (~e + 1);
        std::memcpy(buf + e, buf + e - b, b);
        e += b;
    }
    cart_load(c, plan->type, buf, s_size, plan->sram_size);
    // cart_load is given only the padded size, so the true length is stored separately after it.
    c->image_length = plan->length;
    std::free(buf);
}

// A refused image returns before `s->cart` is touched.
bool snes_load(Snes* s, const uint8_t* image, int32_t length) {
    CartPlan plan;
    if (!cart_plan_image(image, length, &plan)) return false;
    cart_apply_plan(s->cart, &plan);
    return true;
}
