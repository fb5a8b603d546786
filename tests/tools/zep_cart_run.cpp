// zep_cart_run: the headless runner of the test suite. It boots any
// cartridge image (any size, optional copier header, no identity check) with
// a minimal port descriptor and the empty translated family, so that all
// guest code runs on the interpreter, runs N frames through frame_entry and
// the descriptor's render step, and prints key=value digests:
//
//   hash_at=N frame_sha256=<hex> wram_sha256=<hex>   (each --hash-at frame)
//   frames=N
//   frame_sha256=<hex>   the 256x224 XRGB8888 frame, 1024-byte pitch, rows top to bottom
//   wram_sha256=<hex>    the 128 KiB of work RAM
//   master=<cycles>      the CPU's master clock after the run
//   cycles=<n>           the 65816 CPU cycles executed
//   audio_sha256=<hex>   with --wav: the PCM bytes written to the WAV file
//
// Exit status: 0 success, 2 bad arguments or an image that cannot be read or
// booted, 6 a frame abandoned by the watchdog, 7 an output file that cannot
// be written.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "core/util/audio_lock.h"
#include "apu/dsp.h"
#include "core/cart.h"
#include "core/util/checksum.h"
#include "core/util/file_io.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "core/cpu_regs.h"
#include "frontend/frontend_wire.h"
#include "ppu/ppu.h"
#include "tools/headless_runner.h"

namespace {

constexpr int k_width = 256;
constexpr int k_height = 224;
constexpr uint32_t k_pitch = 1024;

const char k_usage[] =
    "usage: zep_cart_run IMAGE [--frames N] [--hash-at N,M,...] [--dump-png FILE] [--input TAPE]\n"
    "                    [--wram-dump FILE] [--wav FILE]\n"
    "Boots IMAGE headless with every routine on the interpreter, runs N frames (default 60)\n"
    "and prints frames=, frame_sha256=, wram_sha256= and master= lines; --hash-at adds a\n"
    "hash_at= line at each listed frame. TAPE holds one little-endian 16-bit controller\n"
    "word per frame (0 after its end). The frame is whatever the picture unit drew; work\n"
    "RAM and master time are those of the emulated console. --wav writes the sound\n"
    "processor's output as a WAV file, raw at its own 32,040 Hz (stereo, signed 16-bit,\n"
    "not resampled; the output ring is drained after every frame), and adds an\n"
    "audio_sha256= line: the SHA-256 of the PCM bytes written (the data chunk).\n";

struct Options {
    const char* image = nullptr;
    long frames = 60;
    std::vector<long> hash_at;
    const char* png = nullptr;
    const char* tape = nullptr;
    const char* wram_dump = nullptr;
    const char* wav = nullptr;
};

[[noreturn]] void usage_error(const char* what, const char* arg) {
    std::fprintf(stderr, "zep_cart_run: %s%s%s (see --help)\n", what, arg ? ": " : "", arg ? arg : "");
    std::exit(2);
}

bool parse_count(const char* s, long* out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (errno || *end || v < 0 || v > 100000000) return false;
    *out = v;
    return true;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) usage_error("missing value for", name);
            return argv[++i];
        };
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(k_usage, stdout);
            std::exit(0);
        } else if (!std::strcmp(a, "--frames")) {
            const char* v = value(a);
            if (!parse_count(v, &o.frames)) usage_error("bad frame count", v);
        } else if (!std::strcmp(a, "--hash-at")) {
            const std::string list = value(a);
            size_t at = 0;
            while (at <= list.size()) {
                const size_t comma = std::min(list.find(',', at), list.size());
                const std::string item = list.substr(at, comma - at);
                long n = 0;
                if (!parse_count(item.c_str(), &n) || n == 0) usage_error("bad --hash-at frame", item.c_str());
                o.hash_at.push_back(n);
                at = comma + 1;
            }
        } else if (!std::strcmp(a, "--dump-png")) {
            o.png = value(a);
        } else if (!std::strcmp(a, "--input")) {
            o.tape = value(a);
        } else if (!std::strcmp(a, "--wram-dump")) {
            o.wram_dump = value(a);
        } else if (!std::strcmp(a, "--wav")) {
            o.wav = value(a);
        } else if (a[0] == '-' && a[1]) {
            usage_error("unknown option", a);
        } else if (o.image) {
            usage_error("more than one image", a);
        } else {
            o.image = a;
        }
    }
    if (!o.image) usage_error("no image given", nullptr);
    return o;
}

// Regular files only, at most `max` bytes: a FIFO or an oversized file is
// refused before anything is read.
bool read_file(const char* path, uint64_t max, std::vector<uint8_t>* out) {
    size_t n = 0;
    uint8_t* bytes = file_read_all(path, max, &n, nullptr, 0);
    if (!bytes) return false;
    out->assign(bytes, bytes + n);
    std::free(bytes);
    return true;
}

bool write_file(const char* path, const void* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool write_png(const char* path, const uint32_t* pixels) {
    std::vector<uint8_t> rgb(size_t(k_width) * k_height * 3);
    for (int i = 0; i < k_width * k_height; ++i) {
        rgb[size_t(i) * 3 + 0] = uint8_t(pixels[i] >> 16);
        rgb[size_t(i) * 3 + 1] = uint8_t(pixels[i] >> 8);
        rgb[size_t(i) * 3 + 2] = uint8_t(pixels[i]);
    }
    return stbi_write_png(path, k_width, k_height, 3, rgb.data(), k_width * 3) != 0;
}

// SHA-256 fed piece by piece: the samples arrive a frame at a time and a long
// run's audio is never held whole.
struct Sha256Stream {
    uint32_t state[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                         0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    uint8_t block[64] = {};
    size_t used = 0;
    uint64_t length = 0;  // bytes

    void add(const uint8_t* p, size_t n) {
        length += n;
        while (n > 0) {
            const size_t take = std::min(n, sizeof block - used);
            std::memcpy(block + used, p, take);
            used += take;
            p += take;
            n -= take;
            if (used == sizeof block) {
                sha256_compress(state, block);
                used = 0;
            }
        }
    }
    // The 0x80 marker, zeros, and the bit length in the last 8 bytes.
    void finish(uint8_t out[32]) {
        const uint64_t bits = length * 8u;
        const uint8_t marker = 0x80;
        add(&marker, 1);
        const uint8_t zero = 0;
        while (used != 56) add(&zero, 1);
        uint8_t len_be[8];
        for (int k = 0; k < 8; ++k) len_be[k] = uint8_t(bits >> (56 - 8 * k));
        add(len_be, 8);
        for (int k = 0; k < 8; ++k)
            for (int b = 0; b < 4; ++b) out[4 * k + b] = uint8_t(state[k] >> (24 - 8 * b));
    }
};

// The sound processor's output as a PCM WAV: stereo, signed 16-bit
// little-endian, at the output ring's own rate. The two size fields are
// written when the run is over.
constexpr uint32_t k_wav_header = 44;
constexpr uint64_t k_wav_max_data = 0xFFFFFFFFull - (k_wav_header - 8);  // RIFF sizes are 32-bit

struct WavOut {
    FILE* f = nullptr;
    bool ok = true;        // every byte so far reached the file
    bool too_long = false; // the run made more audio than a WAV can hold
    uint64_t data_bytes = 0;
    Sha256Stream sha;
};

void put_le(uint8_t* p, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) p[k] = uint8_t(v >> (8 * k));
}

void wav_header(uint8_t h[k_wav_header], uint32_t data_bytes) {
    const uint32_t channels = 2, bits = 16, block = channels * bits / 8;
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, data_bytes + (k_wav_header - 8), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);  // fmt chunk size
    put_le(h + 20, 1, 2);   // PCM
    put_le(h + 22, channels, 2);
    put_le(h + 24, DSP_OUTPUT_HZ, 4);
    put_le(h + 28, DSP_OUTPUT_HZ * block, 4);
    put_le(h + 32, block, 2);
    put_le(h + 34, bits, 2);
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, data_bytes, 4);
}

void wav_open(WavOut* w, const char* path) {
    w->f = std::fopen(path, "wb");
    uint8_t h[k_wav_header];
    wav_header(h, 0);
    w->ok = w->f && std::fwrite(h, 1, sizeof h, w->f) == sizeof h;
}

// Takes everything the output ring holds, so the next frame starts with an
// empty ring and no frame is ever dropped for want of room.
void wav_drain(WavOut* w) {
    DspFrame frames[1024];
    uint8_t bytes[sizeof frames];
    audio_lock();
    for (;;) {
        const int n = dsp_ring_read(frames, int(std::size(frames)));
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
            put_le(bytes + 4 * i, uint16_t(frames[i].left), 2);
            put_le(bytes + 4 * i + 2, uint16_t(frames[i].right), 2);
        }
        const size_t len = size_t(n) * 4;
        w->sha.add(bytes, len);
        if (w->data_bytes + len > k_wav_max_data) w->too_long = true;
        if (!w->ok || w->too_long) continue;
        w->ok = std::fwrite(bytes, 1, len, w->f) == len;
        w->data_bytes += len;
    }
    audio_unlock();
}

// True when the file is complete and closed.
bool wav_finish(WavOut* w) {
    if (!w->f) return false;
    bool ok = w->ok && !w->too_long;
    uint8_t h[k_wav_header];
    wav_header(h, uint32_t(w->data_bytes));
    if (ok) ok = std::fseek(w->f, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, w->f) == sizeof h;
    if (std::fclose(w->f) != 0) ok = false;
    w->f = nullptr;
    return ok;
}

PortDescriptor s_port = headless_port("zep_cart_run");

alignas(16) uint32_t s_frame[k_width * k_height];

}  // namespace

int main(int argc, char** argv) {
    console_wire();
    const Options o = parse(argc, argv);

    std::vector<uint8_t> image;
    if (!read_file(o.image, CART_IMAGE_MAX, &image) || image.empty()) usage_error("cannot read image", o.image);
    std::vector<uint8_t> tape;
    if (o.tape && !read_file(o.tape, 64u << 20, &tape)) usage_error("cannot read input tape", o.tape);

    set_port_descriptor(&s_port);
    Snes* s = runtime_boot(image.data(), uint32_t(image.size()));
    if (!s) usage_error("image refused by the cartridge loader", o.image);

    WavOut wav;
    if (o.wav) wav_open(&wav, o.wav);

    for (long f = 1; f <= o.frames; ++f) {
        uint32_t pad = 0;
        const size_t at = size_t(f - 1) * 2;
        if (at + 1 < tape.size()) pad = uint32_t(tape[at] | tape[at + 1] << 8);
        frame_entry(pad);
        if (o.wav) wav_drain(&wav);
        ppu_set_output(s->ppu, s_frame, k_pitch, 1);
        if (s_port.render_frame) s_port.render_frame();
        for (long h : o.hash_at) {
            if (h != f) continue;
            cart_print_hash_at(f, s_frame, sizeof s_frame, g_ram, SNES_WRAM_SIZE);
            break;
        }
    }
    cart_print_summary(o.frames, s_frame, sizeof s_frame, g_ram, SNES_WRAM_SIZE, g_cpu.master);
    std::printf("cycles=%llu\n", (unsigned long long)g_cpu.cycles);
    if (o.wav) {
        uint8_t d[32];
        char audio_hex[65];
        wav.sha.finish(d);
        digest_hex(d, 32, audio_hex);
        std::printf("audio_sha256=%s\n", audio_hex);
    }
    std::fflush(stdout);

    int code = 0;
    if (o.png && !write_png(o.png, s_frame)) {
        std::fprintf(stderr, "zep_cart_run: cannot write %s\n", o.png);
        code = 7;
    }
    if (o.wram_dump && !write_file(o.wram_dump, g_ram, SNES_WRAM_SIZE)) {
        std::fprintf(stderr, "zep_cart_run: cannot write %s\n", o.wram_dump);
        code = 7;
    }
    if (o.wav && !wav_finish(&wav)) {
        std::fprintf(stderr, "zep_cart_run: cannot write %s%s\n", o.wav,
                     wav.too_long ? " (more audio than a WAV file can hold)" : "");
        code = 7;
    }
    if (g_fail && code == 0) {
        std::fprintf(stderr, "zep_cart_run: a frame was abandoned by the watchdog\n");
        code = 6;
    }
    return code;
}
