// What a picker child printed, with any status: the outcome is one of the
// three, a path comes only with 1, and it is never longer than 511 bytes.
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "launcher/launcher_pickers.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // Status word, error length, then the errors and the output.
    const int status = static_cast<int>(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24));
    const size_t err_len = (data[4] | (data[5] << 8)) % 512;
    const uint8_t* rest = data + 6;
    size_t left = size - 6;
    const size_t take = err_len < left ? err_len : left;
    const std::string errors(reinterpret_cast<const char*>(rest), take);
    const std::string output(reinterpret_cast<const char*>(rest + take), left - take);
    char out[512];
    memset(out, 'x', sizeof out);
    const PickerChildResult r =
        picker_interpret(status, output.data(), output.size() < 4095 ? output.size() : 4095, errors.c_str(), out, sizeof out);
    if (r.outcome < -1 || r.outcome > 1) abort();
    if (r.outcome == 1 && (strnlen(out, sizeof out) == sizeof out || !out[0])) abort();
    if (r.outcome == 1 && (strchr(out, '\n') || strchr(out, '\r'))) abort();
    if (r.outcome != 0 && r.outcome != 1 && !r.reason[0]) abort();
    if (strnlen(r.detail, sizeof r.detail) == sizeof r.detail) abort();
    return 0;
}
