// host_parse_args over argument vectors drawn from a pool of tokens (every
// option, their values, odd and long texts), and the unknown-option check
// over what it leaves.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "fuzz_quiet.h"
#include "host/host_cmdline.h"

namespace {
const std::string k_long(5000, 'p');
const std::string k_long_abs = "/" + std::string(1100, 'q');
const char* const k_pool[] = {
    "--rom", "--config", "--script", "--framedump", "--resume-state", "-h", "--help", "--launcher",
    "--no-launcher", "--paused", "--expose-coverage-mod", "--coverage-capture=on", "--coverage-capture=off",
    "--coverage-capture=", "--coverage-capture=ON", "-", "", "game.sfc", "other.smc", "--unknown", "-x",
    "rel/dir/img.sfc", "/abs/img.sfc", k_long.c_str(), k_long_abs.c_str(), "--rom=x",
};
constexpr size_t k_pool_size = sizeof k_pool / sizeof k_pool[0];
}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    const QuietStderr quiet;
    std::vector<std::string> owned;
    owned.emplace_back(size > 0 && data[0] == 0xFF ? "" : "game");
    for (size_t i = 1; i < size && owned.size() < 40; ++i) {
        // A byte with the top bit set starts a raw text of the following bytes.
        if (data[i] & 0x80) {
            const size_t len = std::min<size_t>(data[i] & 0x3F, size - i - 1);
            owned.emplace_back(reinterpret_cast<const char*>(data + i + 1), len);
            owned.back() = owned.back().c_str();  // up to an embedded NUL, as argv would hold it
            i += len;
        } else {
            owned.emplace_back(k_pool[data[i] % k_pool_size]);
        }
    }
    std::vector<char*> argv;
    for (std::string& s : owned) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::vector<char*> before = argv;
    int argc = int(argv.size()) - 1;
    char** v = argv.data();
    HostOptions o;
    const int ok = host_parse_args(&argc, &v, &o);
    if (ok) {
        if (argc < 1 || argc > int(before.size()) - 1 || v[argc] != nullptr) abort();
        for (int i = 0; i < argc; ++i) {
            bool found = false;
            for (char* p : before) found = found || p == v[i];
            if (!found) abort();
        }
        // Each path points into its own buffer or at an argument's text.
        const char* paths[] = {o.rom, o.config, o.script, o.framedump, o.resume_state};
        const char* bufs[] = {o.rom_buf, o.config_buf, o.script_buf, o.framedump_buf, o.resume_state_buf};
        for (int k = 0; k < 5; ++k) {
            if (!paths[k] || paths[k] == bufs[k]) continue;
            bool found = false;
            for (const std::string& s : owned) found = found || paths[k] == s.c_str();
            if (!found) abort();
        }
        host_check_unknown_options(argc, v, nullptr, "extra\n");
    }
    return 0;
}
