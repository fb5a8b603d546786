// Arbitrary bytes as an MSU-1 track file, streamed for many blocks at
// several host rates, with and without repeat and at changing volumes:
// every read stays inside the track file's frames and the source buffer,
// and a loop point anywhere (past the end too) ends rather than spins.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apu/audio_output.h"
#include "apu/msu1.h"
#include "fuzz/fuzz_entry.h"

namespace {

const std::string& pack_base() {
    static std::string base = [] {
        char tmpl[] = "/tmp/zep_fuzz_msu1_XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d) + "/t";
    }();
    return base;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    // The first byte picks the rate, repeat and block sizes; the rest is
    // the file.
    const uint8_t ctl = size ? data[0] : 0;
    const std::string path = pack_base() + "-1.pcm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    static const int rates[8] = {8000, 22050, 32000, 44100, 48000, 88200, 96000, 192000};
    audio_set_output_rate(rates[ctl & 7]);
    setenv("ORVIK_MSU1", pack_base().c_str(), 1);
    msu1_init();
    msu1_write(0x2004, 1);
    msu1_write(0x2005, 0);
    msu1_write(0x2006, static_cast<uint8_t>(ctl * 37));
    msu1_write(0x2007, (ctl & 8) ? 3 : 1);
    std::vector<int16_t> block(2 * 2048);
    for (int b = 0; b < 64; ++b) {
        const int frames = 1 + ((ctl >> 4) * 131 + b * 57) % 2048;
        msu1_stream(block.data(), frames);
        if (b == 20) msu1_write(0x2006, 0);
        if (b == 30) msu1_write(0x2006, 255);
    }
    (void)msu1_read(0x2000);
    return 0;
}
