// The strict UTF-8 decoder behind every outside text the launcher draws.
#include "launcher/netplay/peer_text.h"

#include <cstring>

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;

// One decoded character: its code point (REPLACEMENT for a malformed
// sequence) and the bytes it spans. A malformed sequence spans its longest
// valid-looking start (at least one byte), so that the byte that broke it
// is read again as the start of the next character.
struct Decoded {
    uint32_t cp;
    size_t len;
};

bool in(uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; }

Decoded decode(const uint8_t* b, size_t n) {
    const uint8_t c = b[0];
    if (c < 0x80) return {c, 1};
    size_t want = 0;
    uint32_t cp = 0;
    // The second byte's range rules out overlong forms, surrogates and
    // values above U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (in(c, 0xC2, 0xDF)) {
        want = 2;
        cp = c & 0x1Fu;
    } else if (in(c, 0xE0, 0xEF)) {
        want = 3;
        cp = c & 0x0Fu;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (in(c, 0xF0, 0xF4)) {
        want = 4;
        cp = c & 0x07u;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return {REPLACEMENT, 1};  // a continuation byte, C0, C1 or F5..FF
    }
    size_t i = 1;
    for (; i < want; ++i) {
        if (i >= n) return {REPLACEMENT, i};
        const uint8_t d = b[i];
        if (i == 1 ? !in(d, lo, hi) : !in(d, 0x80, 0xBF)) return {REPLACEMENT, i};
        cp = (cp << 6) | (d & 0x3Fu);
    }
    return {cp, want};
}

}  // namespace

bool peer_text_refused(uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;  // C0, DEL, C1
    if (cp == 0x061C || cp == 0x200E || cp == 0x200F) return true;  // bidi marks
    if (cp >= 0x202A && cp <= 0x202E) return true;  // embeddings and overrides
    if (cp >= 0x2066 && cp <= 0x2069) return true;  // isolates
    // Invisible or line-breaking without a control's look: a zero-width
    // space, the line and paragraph separators, a byte-order mark.
    if (cp == 0x200B || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return true;
    if (cp >= 0xE0000 && cp <= 0xE007F) return true;  // tag characters, drawn as nothing
    // Noncharacters: never text, only ever some program's private marks.
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFEu) == 0xFFFEu) return true;
    if (cp >= 0xE000 && cp <= 0xF8FF) return true;  // private use, BMP
    if (cp >= 0xF0000) return true;                 // private use planes 15 and 16
    return false;
}

size_t peer_text_clean(const char* field, size_t field_size, char* out, size_t out_size) {
    if (!out || out_size == 0) return 0;
    size_t o = 0;
    const size_t n = field ? strnlen(field, field_size) : 0;
    const uint8_t* in_bytes = reinterpret_cast<const uint8_t*>(field);
    for (size_t i = 0; i < n;) {
        const Decoded d = decode(in_bytes + i, n - i);
        const bool replace = d.cp == REPLACEMENT || peer_text_refused(d.cp);
        const size_t need = replace ? 3 : d.len;
        if (o + need >= out_size) break;
        if (replace) {
            out[o++] = char(0xEF);
            out[o++] = char(0xBF);
            out[o++] = char(0xBD);
        } else {
            std::memcpy(out + o, in_bytes + i, d.len);
            o += d.len;
        }
        i += d.len;
    }
    out[o] = 0;
    return o;
}
