// path_to_file_uri over any bytes: a "file:" URI whose every byte is one of
// the kept characters or a percent escape with two upper-case hex digits.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "launcher/launcher_picker.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    std::string path(reinterpret_cast<const char*>(data), size);
    path = path.c_str();  // a C text ends at its first NUL
    const std::string uri = path_to_file_uri(path.c_str());
    if (uri.compare(0, 5, "file:") != 0) abort();
    for (size_t i = 5; i < uri.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        if (c == '%') {
            if (i + 2 >= uri.size()) abort();
            for (int k = 1; k <= 2; ++k) {
                const char h = uri[i + static_cast<size_t>(k)];
                if (!((h >= '0' && h <= '9') || (h >= 'A' && h <= 'F'))) abort();
            }
            i += 2;
            continue;
        }
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
        if (!kept) abort();
    }
    return 0;
}
