// Shared helpers for the audio tests: a fresh APU, programs in audio RAM and
// an in-memory state stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "apu/apu.h"
#include "apu/apu_internal.h"  // the audio unit's own tests see its record
#include "apu/spc700.h"
#include "apu_fake_host.h"
#include "core/util/state_stream.h"

// A reset APU with a clean fake host; the IPL ROM stays mapped unless
// `unmap_ipl`, and the SPC700 is not started anywhere in particular.
struct TestApu {
    Apu* apu;
    explicit TestApu(bool unmap_ipl = true);
    ~TestApu();
    TestApu(const TestApu&) = delete;
    TestApu& operator=(const TestApu&) = delete;
    Spc700* spc() const { return apu->spc; }
    // Copies bytes to `at` and points the SPC700 there.
    void program(uint16_t at, std::initializer_list<uint8_t> bytes);
    void poke(uint16_t at, std::initializer_list<uint8_t> bytes);
    void steps(uint64_t n);
};

// In-memory stream: saving appends, loading reads back in order.
struct MemStream {
    StateStream s{};
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    bool saving = true;
    MemStream();
    static MemStream loader(const std::vector<uint8_t>& data);
};
