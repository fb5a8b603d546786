// The network settings file from any bytes: the fields stay terminated
// within their widths, and what is written is what is read back.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "launcher/fuzz_dir.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/network_settings.h"

namespace {

template <size_t N>
void check_terminated(const char (&f)[N]) {
    if (std::memchr(f, 0, N) == nullptr) std::abort();
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::string d = fuzz_scratch_dir();
        if (chdir(d.c_str()) != 0) std::abort();
        std::system("mkdir -p saves/netplay");
        return d;
    }();
    (void)dir;
    fuzz_write_file(NETWORK_SETTINGS_PATH, data, size);
    static LauncherModel m, again;
    std::memset(&m, 0, sizeof m);
    network_settings_read(&m);
    check_terminated(m.lobby_url);
    check_terminated(m.lobby_address);
    check_terminated(m.preferred_ip);
    check_terminated(m.host_port);
    if (network_settings_write(&m) != 0) std::abort();
    std::memset(&again, 0, sizeof again);
    network_settings_read(&again);
    // A value cut at a control byte on writing reads back as that cut; a
    // value made empty by the cut is not read at all.
    auto cut = [](const char* v) {
        std::string s;
        for (; *v && static_cast<unsigned char>(*v) >= 0x20 && *v != 0x7F; ++v) s += *v;
        return s;
    };
    if (cut(m.lobby_url) != again.lobby_url) std::abort();
    if (cut(m.host_port) != again.host_port) std::abort();
    const std::string ip = cut(m.preferred_ip[0] ? m.preferred_ip : m.lobby_address);
    if (ip != again.preferred_ip) std::abort();
    return 0;
}
