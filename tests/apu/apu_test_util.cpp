/*
 * Starts each TestApu from known state by resetting the global fake host and the g_apu_sync fields
 * before it creates the APU, so building a second one also resets the shared state of a first that
 * is still alive. MemStream serves both directions through one transfer callback, which its own
 * saving flag steers.
 */
#include "apu_test_util.h"

#include <cstring>

TestApu::TestApu(bool unmap_ipl) {
    g_fake_host = FakeApuHost{};
    g_apu_sync.time_base = 0;
    g_apu_sync.touch_last_counter = 0;
    apu_sync_set_last_master(0);
    g_apu_sync.last_touch_ms = 0;
    g_apu_sync.ring_seen = 0;
    g_apu_sync.ring_last_read = 0;
    g_apu_sync.ring_change_ms = 0;
    apu = apu_create();
    apu_reset(apu);
    if (unmap_ipl) apu->ipl_mapped = 0;
}

TestApu::~TestApu() { apu_free(apu); }

void TestApu::poke(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) apu->aram[at++] = b;
}

void TestApu::program(uint16_t at, std::initializer_list<uint8_t> bytes) {
    poke(at, bytes);
    apu->spc->PC = at;
}

void TestApu::steps(uint64_t n) {
    for (uint64_t i = 0; i < n; i++) apu_step(apu);
}

static void mem_transfer(StateStream* s, void* p, size_t n) {
    // The cast back to MemStream holds only while s stays its first member.
    MemStream* m = reinterpret_cast<MemStream*>(s);
    if (m->saving) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m->bytes.insert(m->bytes.end(), b, b + n);
    } else {
        // A read past the end fails the stream and leaves p and pos as they were.
        if (m->pos + n > m->bytes.size()) {
            s->failed = 1;
            return;
        }
        memcpy(p, m->bytes.data() + m->pos, n);
        m->pos += n;
    }
}

MemStream::MemStream() {
    s.transfer = mem_transfer;
    s.saving = 1;
}

MemStream MemStream::loader(const std::vector<uint8_t>& data) {
    MemStream m;
    m.bytes = data;
    m.saving = false;
    m.s.saving = 0;
    return m;
}
