/*
 * Turns controller words into the serial bits and registers the guest reads. Setters fill the seat
 * words, a latch or automatic read copies them to a latched set, and later serial reads step
 * through that copy with one position per plain port or multitap pair. While both multitaps are
 * off, Snes::pad is the source and overwrites seats 0 and 1 at a capture. All state sits in one
 * static block, which pads_state handles whole.
 */
#include "core/pads.h"

#include <cstring>

#include "core/snes.h"

static PadsBlock s_pads;

static bool any_multitap() { return s_pads.multitap[0] || s_pads.multitap[1]; }

static uint32_t layout_seats() {
    // A multitap puts four seats where a port had one, so each adds three: one gives 5, both give
    // 8.
    return 2u + (s_pads.multitap[0] ? 3u : 0u) + (s_pads.multitap[1] ? 3u : 0u);
}

static void mark_layout_present() {
    uint32_t n = layout_seats();
    for (uint32_t i = 0; i < n; ++i) s_pads.seat_present[i] = 1;
}

// First seat of a port: port 2 follows port 1's one or four seats.
static uint32_t port_base(uint32_t port) {
    if (port == 0) return 0;
    return s_pads.multitap[0] ? 4u : 1u;
}

// Seats answering data lines 1 and 2 of a multitap port for the current
// select line: line high selects the first pair, low the second.
static void multitap_pair(uint32_t port, uint32_t* first, uint32_t* pos_index) {
    uint8_t line = port == 0 ? s_pads.io6 : s_pads.io7;
    // With both multitaps on, port index 1 with its line low has base 4, which gives seats 6 and 7
    // and position slot 3.
    uint32_t base = port_base(port);
    *first = line ? base : base + 2;
    *pos_index = port * 2 + (line ? 0 : 1);
}

static void take_live_words(Snes* s) {
    if (any_multitap() || !s) return;
    s_pads.seat_word[0] = s->pad[0] & 0xFFF;
    s_pads.seat_word[1] = s->pad[1] & 0xFFF;
}

static void capture(Snes* s) {
    take_live_words(s);
    std::memcpy(s_pads.latched, s_pads.seat_word, sizeof(s_pads.latched));
    std::memset(s_pads.bit_pos, 0, sizeof(s_pads.bit_pos));
    if (s) {
        s->serial_word[0] = s_pads.seat_word[0];
        s->serial_word[1] = s_pads.seat_word[1];
    }
}

void snes_set_pad(uint32_t seat, uint16_t word) {
    if (seat < 8) s_pads.seat_word[seat] = word & 0xFFF;
}
uint16_t snes_get_pad(uint32_t seat) { return seat < 8 ? s_pads.seat_word[seat] : 0; }
void snes_set_pad_present(uint32_t seat, bool present) {
    if (seat < 8) s_pads.seat_present[seat] = present ? 1 : 0;
}
bool snes_pad_present(uint32_t seat) { return seat < 8 && s_pads.seat_present[seat]; }

void snes_set_multitap(uint32_t port, bool on) {
    if (port > 1) return;
    uint8_t v = on ? 1 : 0;
    // Repeating the current setting must change nothing, or seats the caller marked absent would
    // come back as present.
    if (s_pads.multitap[port] == v) return;
    s_pads.multitap[port] = v;
    mark_layout_present();  // never clears a seat
}
bool snes_multitap_enabled(uint32_t port) { return port < 2 && s_pads.multitap[port]; }
uint32_t pads_player_count() { return layout_seats(); }

void pads_reset() {
    uint8_t mt0 = s_pads.multitap[0], mt1 = s_pads.multitap[1];
    std::memset(&s_pads, 0, sizeof(s_pads));
    s_pads.multitap[0] = mt0;
    s_pads.multitap[1] = mt1;
    mark_layout_present();
}

void pads_latch(Snes* s, uint8_t value) {
    // Capture while the latch is or was high; the falling edge keeps the words.
    if ((value & 1) || s->joypad_latch) {
        capture(s);
        s->serial_count[0] = s->serial_count[1] = 0;
    }
    // Stored last because the test above needs the old level: writing 1 then 0 captures twice, a
    // further 0 not at all.
    s->joypad_latch = value & 1;
}

static uint8_t next_bit(uint8_t* pos, uint16_t word, uint8_t present) {
    uint8_t p = *pos;
    uint8_t bit = p < 16 ? (word >> p) & 1 : p == 16 ? present : 1;
    // Stopping at 255 keeps the byte from wrapping to 0 and sending the word again.
    if (p < 255) *pos = p + 1;
    return bit;
}

static uint8_t serial_read(Snes* s, uint32_t port, bool both_lines) {
    port &= 1;
    if (s_pads.multitap[port]) {
        if (s->joypad_latch) return both_lines ? 2 : 0;
        uint32_t first, idx;
        multitap_pair(port, &first, &idx);
        uint8_t p = s_pads.bit_pos[idx];
        uint8_t d1 = p < 16 ? (s_pads.latched[first] >> p) & 1 : p == 16 ? s_pads.seat_present[first] : 1;
        uint8_t d2 = p < 16 ? (s_pads.latched[first + 1] >> p) & 1
                            : p == 16 ? s_pads.seat_present[first + 1] : 1;
        if (p < 255) s_pads.bit_pos[idx] = p + 1;
        return both_lines ? uint8_t(d1 | d2 << 1) : d1;
    }
    uint32_t seat = port == 0 ? 0 : port_base(1);
    if (s->joypad_latch) {
        uint16_t live = any_multitap() ? s_pads.seat_word[seat] : s->pad[port];
        return live & 1;
    }
    uint8_t* pos = &s_pads.bit_pos[port * 2];
    uint8_t bit = next_bit(pos, s_pads.latched[seat], 1);
    s->serial_count[port] = *pos < 16 ? *pos : 16;
    return bit;
}

uint8_t pads_serial_read(Snes* s, uint32_t port) { return serial_read(s, port, true); }
uint8_t pads_serial_read_d1(Snes* s, uint32_t port) { return serial_read(s, port, false); }

void pads_write_wrio(Snes*, uint8_t value) {
    s_pads.io7 = (value >> 7) & 1;
    s_pads.io6 = (value >> 6) & 1;
}
uint8_t pads_read_rdio() { return uint8_t(s_pads.io7 << 7 | s_pads.io6 << 6); }

void pads_auto_read(Snes* s) {
    capture(s);
    for (uint32_t port = 0; port < 2; ++port) {
        uint16_t d1, d2 = 0;
        if (s_pads.multitap[port]) {
            uint32_t first, idx;
            multitap_pair(port, &first, &idx);
            d1 = pad_bit_reverse(s_pads.latched[first]);
            d2 = pad_bit_reverse(s_pads.latched[first + 1]);
            // Only the selected pair counts as read. The other stays at 0, so flipping the select
            // line lets the guest read its 16 bits serially.
            s_pads.bit_pos[idx] = 16;
        } else {
            d1 = pad_bit_reverse(s_pads.latched[port_base(port)]);
            s_pads.bit_pos[port * 2] = 16;
        }
        s_pads.joy[port] = d1;      // JOY1 / JOY2
        s_pads.joy[port + 2] = d2;  // JOY3 / JOY4
    }
    if (s) s->serial_count[0] = s->serial_count[1] = 16;
    s_pads.joy_valid = 1;
}

uint8_t pads_read_joy_register(Snes* s, uint16_t addr) {
    if (addr < 0x4218 || addr > 0x421F) return 0;
    uint32_t idx = (addr - 0x4218) >> 1;
    uint16_t word;
    if (any_multitap()) {
        if (!s_pads.joy_valid) return 0;
        word = s_pads.joy[idx];
    } else {
        // Without a multitap the registers follow the live pad words and ignore joy and joy_valid;
        // JOY3 and JOY4 read 0.
        if (idx > 1 || !s) return 0;
        word = pad_bit_reverse(s->pad[idx]);
    }
    return (addr & 1) ? uint8_t(word >> 8) : uint8_t(word);
}

uint16_t pad_bit_reverse(uint16_t word) {
    uint16_t r = 0;
    // B moves from bit 0 to bit 15: 0x0001 becomes 0x8000, and Start, 0x0008, becomes 0x1000.
    for (int i = 0; i < 16; ++i) r |= uint16_t(((word >> i) & 1) << (15 - i));
    return r;
}

uint16_t pad_bit_reverse_sel(uint16_t word, uint32_t flag) {
    if (!(flag & 1)) return pad_bit_reverse(word);
    // The high byte is dropped: 0x0301 gives 0x0080.
    uint8_t lo = uint8_t(word), r = 0;
    for (int i = 0; i < 8; ++i) r |= uint8_t(((lo >> i) & 1) << (7 - i));
    return r;
}

int pads_state(StateStream* s) {
    state_bytes(s, &s_pads, sizeof(s_pads));
    for (uint8_t& p : s_pads.seat_present) p = p ? 1 : 0;
    s_pads.multitap[0] = s_pads.multitap[0] ? 1 : 0;
    s_pads.multitap[1] = s_pads.multitap[1] ? 1 : 0;
    s_pads.io6 &= 1;
    s_pads.io7 &= 1;
    return state_ok(s);
}

PadsBlock* pads_state_block(size_t* size) {
    if (size) *size = sizeof(s_pads);
    return &s_pads;
}
