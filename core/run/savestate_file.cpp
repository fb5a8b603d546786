// File forms of the system stream, the neutral variants, and the audio ring
// access of run-ahead.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "apu/apu.h"
#include "coproc/cx4.h"
#include "core/util/audio_lock.h"
#include "core/cart.h"
#include "core/util/checksum.h"
#include "core/util/file_io.h"
#include "core/run/runtime.h"
#include "core/run/savestate_internal.h"
#include "core/snes.h"

// Largest file a load reads into memory.
static constexpr uint64_t SAVESTATE_FILE_MAX = 0x3FFFFFF;
// savestate_read_file compares the first eight bytes with this mark; a file that carries it skips
// the plain header check and goes straight to savestate_read_buffer.
static const uint8_t k_guard_magic[8] = {'K', 'V', 'G', 'U', 'A', 'R', 'D', 0x01};

// Null without a machine or without its APU. The callers take that as nothing to do, so the ring
// functions may be called with no game loaded.
static Dsp* live_dsp() { return g_snes && g_snes->apu ? apu_dsp(g_snes->apu) : nullptr; }

// --- neutral ring --------------------------------------------------------------

void neutral_ring_begin(NeutralRing* r) {
    // Cleared before the early return, because the struct gives it no initial value and
    // neutral_ring_end relies on it.
    r->active = false;
    Dsp* dsp = live_dsp();
    if (!dsp) return;
    r->saved.assign(sizeof(DspRingSnapshot), 0);
    std::vector<uint8_t> empty(sizeof(DspRingSnapshot), 0);
    // Copy and swap happen under one hold of the lock. If it were released between them, another
    // holder could move the ring and the saved copy would be stale.
    audio_lock();
    dsp_ring_save(dsp, reinterpret_cast<DspRingSnapshot*>(r->saved.data()));
    dsp_ring_load(dsp, reinterpret_cast<const DspRingSnapshot*>(empty.data()));
    audio_unlock();
    r->active = true;
}

// Needs the same NeutralRing that neutral_ring_begin filled. Clearing the flag at the end makes a
// second call do nothing, so an old copy can't overwrite newer audio.
void neutral_ring_end(NeutralRing* r) {
    Dsp* dsp = live_dsp();
    if (!r->active || !dsp) return;
    audio_lock();
    dsp_ring_load(dsp, reinterpret_cast<const DspRingSnapshot*>(r->saved.data()));
    audio_unlock();
    r->active = false;
}

bool runtime_block_cx4_clock(StateStream* s) {
    Cx4* cx4 = g_snes && g_snes->cart ? g_snes->cart->cx4 : nullptr;
    if (cx4) {
        cx4_state_clock(cx4, s);
    } else {
        // Keeps the layout the same length with or without the chip. The bytes are a local array,
        // so a stream that reads has somewhere to put them and they are then dropped.
        uint8_t zero[8] = {};
        state_bytes(s, zero, sizeof zero);
    }
    return state_ok(s);
}

uint32_t audio_ring_write_pos() {
    Dsp* dsp = live_dsp();
    if (!dsp) return 0;
    audio_lock();
    uint32_t v = dsp_ring_write_index(dsp);
    audio_unlock();
    return v;
}

// Takes an index from audio_ring_write_pos. Without a DSP that call gives 0 and this one does
// nothing, so the pair needs no check by the caller.
void audio_ring_rewind(uint32_t index) {
    Dsp* dsp = live_dsp();
    if (!dsp) return;
    audio_lock();
    dsp_ring_set_write_index(dsp, index);
    audio_unlock();
}

// --- writing -------------------------------------------------------------------------

// Through the crash-safe writer: the old slot stays whole until the new one
// has reached the disk, and a link planted at the temporary name is removed,
// never followed.
static bool write_file(const char* path) {
    const PortDescriptor* port = port_descriptor();
    if (!path || !g_snes) return false;
    // Asked before any file is opened, so a refusal leaves the disk as it was.
    if (port && port->gate && !port->gate(path, 0)) return false;

    const char* guard = port && port->guard_name ? port->guard_name() : nullptr;
    char why[128] = "";
    // With a guard name the whole state is built in memory and written in one go; otherwise it is
    // streamed into the temporary file further down.
    if (guard) {
        // The null buffer only asks for the length. The second call fills the buffer, and its own
        // result, not this size, decides how many bytes reach the file.
        uint64_t size = savestate_write_buffer(nullptr, 0);
        if (size == 0) return false;
        std::vector<uint8_t> buf(size_t(size), 0);
        uint64_t got = savestate_write_buffer(buf.data(), size);
        if (got == 0) return false;
        if (!file_write_atomic(path, buf.data(), size_t(got), why, sizeof why)) {
            std::printf("Save write error: %s: %s\n", path, why);
            return false;
        }
        return true;
    }

    AtomicFile out;
    if (!atomic_file_open(&out, path, why, sizeof why)) {
        std::printf("Failed fopen for save: %s: %s\n", path, why);
        return false;
    }
    uint8_t header[8] = {'S', 'L', 'T', 'R'};
    // The version follows the four letters in little-endian order, so 10 is stored as 0A 00 00 00.
    put_le32(header + 4, SAVESTATE_VERSION);
    StateStream st;
    state_stream_file(&st, out.f, true);
    state_bytes(&st, header, sizeof header);
    if (state_ok(&st)) {
        audio_lock();
        // snes_serialize uses the version last set, so it must be set to the one in the header.
        // The lock is held until the port's extra block is written too, so both parts show the
        // same moment.
        state_set_version(SAVESTATE_VERSION);
        snes_serialize(g_snes, &st);
        if (port && port->save_extra) port->save_extra(&st);
        audio_unlock();
    }
    if (!state_ok(&st)) std::printf("Save write error: %s\n", path);
    // Reached after a stream error as well: the flag tells the commit whether the new file may
    // replace the old one.
    return atomic_file_commit(&out, state_ok(&st), why, sizeof why);
}

bool savestate_write_file(const char* path) { return write_file(path); }

bool savestate_write_file_neutral(const char* path) {
    NeutralRing ring;
    neutral_ring_begin(&ring);
    bool ok = write_file(path);
    // Runs whether or not the write worked, since write_file reports failure by returning. An
    // early return above this line would leave the game with the empty ring.
    neutral_ring_end(&ring);
    return ok;
}

// --- reading -------------------------------------------------------------------------

bool savestate_read_file(const char* path) {
    const PortDescriptor* port = port_descriptor();
    if (!path || !g_snes) return false;
    if (port && port->gate && !port->gate(path, 0)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    bool read_ok = true;
    // Failures from here on only clear read_ok, so that the file is closed in one place.
    if (std::fseek(f, 0, SEEK_END) != 0) read_ok = false;
    long end = read_ok ? std::ftell(f) : -1;
    if (end < 0 || uint64_t(end) > SAVESTATE_FILE_MAX || std::fseek(f, 0, SEEK_SET) != 0) read_ok = false;
    if (read_ok) {
        data.resize(size_t(end));
        read_ok = std::fread(data.data(), 1, data.size(), f) == data.size();
    }
    std::fclose(f);

    // A guard mark, or a port with a guard name or a pre_load hook, means the bytes need not start
    // with the plain header, so judging them is left to savestate_read_buffer.
    const bool plain = !(data.size() >= 8 && std::memcmp(data.data(), k_guard_magic, 8) == 0) &&
                       !(port && (port->guard_name || port->pre_load));
    if (plain) {
        // A plain file is the system stream itself: say why it is refused.
        uint32_t v = data.size() >= 8 ? le32(data.data() + 4) : 0;
        // The length test comes first so that a short file is never compared past its end. A port
        // can raise the lowest version: with a minimum of 8, a version 7 file is refused although
        // 6 to 10 are otherwise accepted.
        bool header_ok = data.size() >= 8 && std::memcmp(data.data(), "SLTR", 4) == 0 &&
                         v >= SAVESTATE_MIN_VERSION && v <= SAVESTATE_VERSION &&
                         !(port && v < port->min_state_version);
        if (!header_ok) {
            std::printf("Save file %s: bad magic/version (legacy VedizEderazer format no longer supported)\n",
                        path);
            return false;
        }
    }
    // The load works from the complete copy in memory, so a short read is refused before the
    // machine is touched.
    if (!read_ok || !savestate_read_buffer(data.data(), data.size())) {
        if (plain) std::printf("Save read error: %s\n", path);
        return false;
    }
    return true;
}
