// The diagnostics' readers of outside text: the interpreter-target file,
// the coverage switches' boolean values, the address write log's
// "lo:hi:path" and the single interpreter target, each through the entry
// point that reads it. The first byte picks the reader.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/write_log.h"
#include "cpu/coverage.h"
#include "cpu/coverage_internal.h"
#include "cpu/interp_diag.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0] % 5;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    // The environment and sscanf see C strings: the bytes up to the first NUL.
    const std::string text(rest, n);
    const std::string cstr = text.substr(0, text.find('\0'));
    switch (pick) {
    case 0: {
        FILE* in = n ? fmemopen(const_cast<char*>(rest), n, "r") : nullptr;
        size_t count = 0;
        uint32_t* list = lle_targets_read(in, &count);
        for (size_t i = 1; i < count; ++i)
            if (list[i - 1] > list[i] || list[i] > 0xFFFFFF) std::abort();
        std::free(list);
        if (in) std::fclose(in);
        break;
    }
    case 1: {
        char lowered[8];
        const int32_t b = coverage_parse_bool(cstr.c_str(), lowered);
        if (b < -2 || b > 1) std::abort();
        break;
    }
    case 2: {
        uint16_t lo = 0, hi = 0;
        char path[512];
        if (wlog_parse_addr_spec(cstr.c_str(), &lo, &hi, path) && !path[0]) std::abort();
        break;
    }
    case 3:
        setenv("ORVIK_TIER2_CAPTURE", cstr.c_str(), 1);
        coverage_reset_for_test();
        if (coverage_enabled() < 0) std::abort();
        unsetenv("ORVIK_TIER2_CAPTURE");
        coverage_reset_for_test();
        break;
    default:
        setenv("ORVIK_LLE_INTERP_TARGET", cstr.c_str(), 1);
        lle_targets_reset_for_test();
        (void)lle_is_interp_target(0xC08000);
        unsetenv("ORVIK_LLE_INTERP_TARGET");
        lle_targets_reset_for_test();
        break;
    }
    return 0;
}
