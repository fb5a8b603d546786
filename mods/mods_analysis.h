// Conflict analysis of the enabled features, the status of one outside
// resource, and the whole-file reader and ROM digest they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mods/mods.h"

// Whole-file reads refuse anything larger, ROMs included.
constexpr uint64_t MOD_READ_MAX_BYTES = 256ull << 20;
// A resource with a declared digest may be at most this large.
constexpr uint64_t MOD_ROM_MAX_BYTES = 64ull << 20;

// A file's bytes (one NUL after them, not counted).
struct ModBytes {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data;
    size_t size = 0;
    const uint8_t* begin() const { return data.get(); }
    std::string_view view() const { return {reinterpret_cast<const char*>(data.get()), size}; }
};

struct ModAnalysis {
    bool ok = true;                           // no conflict found
    std::vector<ModConflict> conflicts;       // in the order found
    std::vector<ModPluginBinding> bindings;   // ascending plugin id
};

// Every enabled feature of every package's selected manifest: its target,
// its required resources and its trusted plugins. Changes nothing but the
// states that reads create and the paths stored under shared keys.
ModAnalysis mods_analyse_conflicts(ModRuntime& rt);

// The status text of one resource with the chosen path; true when it may
// be used. A declared digest is recomputed only when the file's size or
// last-write time changed since the last check of that path.
bool mods_resource_status(const ModResource& r, const std::string& path, std::string* status);

// SHA-256 as 64 lower-case hex digits, without a 512-byte copier header
// (a file of at least 512 bytes whose length mod 32 KiB is 512).
bool mods_rom_sha256(const std::string& path, std::string* digest, std::string* error);

// The whole file. "cannot open <path>", "archive is too large" (over
// 256 MiB) or "cannot read <path>" (also for anything not a regular file).
bool mods_read_file(const std::string& path, ModBytes* out, std::string* error);
