// toml_quote and toml_read_string: any bytes survive the round trip, also
// as the value of a scanned line with a comment after it.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "mods/mods_toml.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string quoted = toml_quote(text);
    std::string back;
    if (!toml_read_string(quoted, &back) || back != text) std::abort();

    const std::string line = "key = " + quoted + " # note\n";
    TomlScanner s;
    toml_scan_begin(&s, line);
    TomlLine l;
    if (!toml_scan_next(&s, &l) || l.kind != TOML_KEY_VALUE) std::abort();
    if (!toml_read_string(l.value, &back) || back != text) std::abort();

    // The raw bytes as a value must not crash any reader.
    int64_t i;
    uint32_t u;
    bool b;
    toml_read_integer(text, &i);
    toml_read_u32(text, &u);
    toml_read_bool(text, &b);
    toml_read_string(text, &back);
    return 0;
}
