// The strict decoder of peer text over any bytes and any output size: the
// result is always terminated inside its buffer and is well-formed UTF-8
// (checked here by a decoder of a different shape: minimal length, no
// surrogate, nothing above U+10FFFF) holding no refused code point; text
// that holds only allowed characters and fits comes back unchanged.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "launcher/netplay/peer_text.h"

namespace {

// Length of the well-formed character at s[i..n), 0 when there is none;
// its value in *cp.
size_t well_formed(const unsigned char* s, size_t i, size_t n, uint32_t* cp) {
    const unsigned char c = s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) return 0;
    uint32_t v = len == 1 ? c : c & (0x7Fu >> len);
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        v = v << 6 | (s[i + k] & 0x3Fu);
    }
    static const uint32_t k_min[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < k_min[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return len;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t out_size = 1 + data[0] * 4u;  // 1..1021
    const char* field = reinterpret_cast<const char*>(data + 1);
    const size_t field_size = size - 1;
    std::vector<char> out(out_size + 1, '\x5A');
    const size_t n = peer_text_clean(field, field_size, out.data(), out_size);
    if (out[out_size] != '\x5A') abort();  // nothing past the buffer
    if (n >= out_size || out[n] != 0 || std::strlen(out.data()) != n) abort();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(out.data());
    bool all_allowed = true;
    for (size_t i = 0; i < n;) {
        uint32_t cp = 0;
        const size_t len = well_formed(s, i, n, &cp);
        if (len == 0) abort();
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) abort();
        if (cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
            (cp >= 0x2066 && cp <= 0x2069))
            abort();
        if ((cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000) abort();
        if (cp == 0x200B || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || (cp >= 0xE0000 && cp <= 0xE007F))
            abort();
        if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFF) >= 0xFFFE) abort();
        i += len;
    }
    // The input as it was, when every character of it is allowed.
    const size_t in_len = strnlen(field, field_size);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(field);
    for (size_t i = 0; i < in_len && all_allowed;) {
        uint32_t cp = 0;
        const size_t len = well_formed(in, i, in_len, &cp);
        if (len == 0 || peer_text_refused(cp) || cp == 0xFFFD) all_allowed = false;
        i += len ? len : 1;
    }
    if (all_allowed && in_len < out_size && (n != in_len || std::memcmp(out.data(), field, n) != 0)) abort();
    return 0;
}
