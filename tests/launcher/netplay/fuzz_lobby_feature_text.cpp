// lobby_feature_list_text and lobby_clean over any bytes: the list text
// never holds a control byte, and a cleaned field is terminated, within its
// buffer and never ends inside a character.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_page.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string list = lobby_feature_list_text(nullptr, text.c_str());
    for (unsigned char c : list)
        if (c < 0x20 || c == 0x7F) abort();
    char out[67];
    for (size_t cap : {size_t(1), size_t(4), size_t(17), sizeof out}) {
        std::memset(out, 'Z', sizeof out);
        lobby_clean(text.data(), size, out, cap);
        const size_t n = strnlen(out, cap);
        if (n >= cap) abort();
        // Never ends inside a character: a trailing lead byte has all
        // the continuation bytes it announces.
        size_t k = n;
        while (k > 0 && (static_cast<unsigned char>(out[k - 1]) & 0xC0) == 0x80) --k;
        if (k > 0) {
            const unsigned char lead = static_cast<unsigned char>(out[k - 1]);
            const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (n - (k - 1) < want) abort();
        }
        for (size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(out[i]) < 0x20 || out[i] == 0x7F) abort();
    }
    return 0;
}
