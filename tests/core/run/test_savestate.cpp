// Save states: the system stream, full states, their refusals, the old
// layouts, files and the runtime block.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "apu/apu_sync-inl.h"
#include "core/cart.h"
#include "core/pads.h"
#include "core/run/savestate_internal.h"
#include "test_savestate_util.h"

using SaveState = StateFixture;

namespace {

// Sizes of the system stream's sections at the current machine, counted by
// saving into a null stream.
template <typename F>
uint64_t section_size(F f) {
    StateStream st;
    // A null buffer of capacity 0 in save mode stores nothing, yet position still advances by the
    // section's length, and that is the result.
    state_stream_memory(&st, nullptr, 0, true);
    f(&st);
    return st.position;
}

// Byte offsets of the system stream's blocks, each derived from the one before, so a changed size
// moves all that follow. The APU, PPU and cart sizes are measured and the rest are fixed numbers.
// SizesAndTheLayoutOfTheFullState compares end() with the real length.
struct Layout {
    uint64_t apu, ppu, cart;
    // 8 bytes are the tag and the version number; another 24 bytes are counted besides the APU
    // block.
    uint64_t dma_at() const { return 8 + 24 + apu; }
    uint64_t ppu_at() const { return dma_at() + 222; }
    uint64_t timing_at() const { return ppu_at() + ppu + cart; }
    uint64_t wram_at() const { return timing_at() + 96; }
    uint64_t port_at() const { return wram_at() + SNES_WRAM_SIZE; }
    uint64_t joypad_at() const { return port_at() + 4; }
    uint64_t pads_at() const { return joypad_at() + 7; }
    uint64_t nmi_at() const { return pads_at() + 58; }
    uint64_t end() const { return nmi_at() + 1; }
};

Layout layout(Snes* s) {
    Layout l;
    l.apu = section_size([&](StateStream* st) { apu_state(s->apu, st); });
    l.ppu = section_size([&](StateStream* st) { ppu_state(s->ppu, st); });
    // The cart section is measured for SAVESTATE_VERSION, so the offsets hold for streams of that
    // version, taken from the machine as it stands.
    l.cart = section_size([&](StateStream* st) { cart_state(s->cart, st, SAVESTATE_VERSION); });
    return l;
}

// The first call, with no buffer, only asks for the size; the second must fill exactly that many
// bytes, which is checked here for each caller.
std::vector<uint8_t> system_stream() {
    uint64_t n = savestate_write_buffer(nullptr, 0);
    std::vector<uint8_t> buf(static_cast<size_t>(n));
    EXPECT_EQ(savestate_write_buffer(buf.data(), buf.size()), n);
    return buf;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

}  // namespace

TEST_F(SaveState, CaptureRestoreCaptureIsByteIdentical) {
    scribble(3);
    std::vector<uint8_t> a = capture();
    // Without this second pattern a restore that did nothing would pass. The values checked below
    // carry seed 3, such as g_ram[5] = 5 * 13 + 3 = 68.
    scribble(9);  // a different machine in between
    ASSERT_EQ(savestate_restore(a.data(), a.size()), 1);
    std::vector<uint8_t> b = capture();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(masked(a), masked(b));
    EXPECT_EQ(g_ram[5], uint8_t(5 * 13 + 3));
    EXPECT_EQ(ppu_vram(s->ppu)[0x1234], 0xBEEF + 3);
    EXPECT_EQ(s->dma->channel[2].a_addr, 0x4003);
    EXPECT_EQ(g_cpu.A, 0x1111 + 3);
    EXPECT_EQ(g_cpu.ram, g_ram) << "the live work-RAM pointer stays in place";
    EXPECT_EQ(s->time, g_cpu.master) << "the beam resumes from the CPU clock";
}

TEST_F(SaveState, SizesAndTheLayoutOfTheFullState) {
    scribble(1);
    const uint64_t sys = savestate_write_buffer(nullptr, 0);
    std::vector<uint8_t> buf(static_cast<size_t>(sys));
    // The header alone takes 8 bytes, so 7 must fail. A result of 0 is the failure sign, while a
    // null buffer with capacity 0 is the size query.
    EXPECT_EQ(savestate_write_buffer(buf.data(), 7), 0u) << "capacity 7 cannot hold the header";
    EXPECT_EQ(savestate_write_buffer(buf.data(), buf.size()), sys) << "the size query is exact";
    EXPECT_EQ(std::memcmp(buf.data(), "SLTR", 4), 0);
    EXPECT_EQ(le32(&buf[4]), 10u);
    EXPECT_EQ(layout(s).end(), sys);
    uint32_t v = 0;
    EXPECT_EQ(savestate_system_size(&v), sys);
    EXPECT_EQ(v, 10u);

    std::vector<uint8_t> full = capture();
    // A full state is the system stream, a 4-byte length d for the port's extra block, that block,
    // and the runtime block at the very end. Here d is 0.
    EXPECT_EQ(full.size(), sys + 4 + RUNTIME_BLOCK_SIZE);
    EXPECT_LE(full.size(), savestate_size_bound());
    EXPECT_EQ(le32(&full[sys]), 0u) << "this port has no extra block";
    const uint8_t* rtb = &full[sys + 4];
    EXPECT_EQ(std::memcmp(rtb, "QWKT", 4), 0);
    EXPECT_EQ(le32(rtb + 4), 7u);
    EXPECT_EQ(std::memcmp(rtb + RTB_BRIDGE, "XKWP", 4), 0);
    // The system length leaves off the runtime block only, so the 4-byte d still counts towards
    // it.
    EXPECT_EQ(savestate_system_length(full.size()), full.size() - RUNTIME_BLOCK_SIZE);
    std::vector<uint8_t> small(static_cast<size_t>(sys + 100));
    EXPECT_EQ(savestate_capture(small.data(), small.size()), 0u) << "no room for the runtime block";
    // Unlike savestate_write_buffer, capture does not treat a null buffer as a size query; it
    // returns 0.
    EXPECT_EQ(savestate_capture(nullptr, 1 << 20), 0u);
}

TEST_F(SaveState, RefusedStatesLeaveTheMachineUntouched) {
    scribble(5);
    const std::vector<uint8_t> good = capture();
    const Layout l = layout(s);
    // The tail is found from the end of the state: first the runtime block, then d in the 4 bytes
    // in front of it.
    const size_t rtb = good.size() - RUNTIME_BLOCK_SIZE;
    const size_t d_at = rtb - 4;
    // The state and the machine must differ, or a refusal that had already loaded part of the
    // state would not show in the digest.
    scribble(11);  // the running machine differs from the state
    const std::string before = machine_digest();

    struct Refusal {
        const char* why;
        // Each entry builds one damaged copy from the good state. The lambdas capture nothing so
        // that they convert to this plain function pointer, and everything they need comes in as
        // arguments.
        std::vector<uint8_t> (*make)(const std::vector<uint8_t>& g, size_t rtb, size_t d_at, const Layout& l);
    };
    const Refusal k_refusals[] = {
        {"shorter than the runtime block and its size",
         [](const std::vector<uint8_t>& g, size_t, size_t, const Layout&) {
             return std::vector<uint8_t>(g.end() - SAVESTATE_TAIL, g.end());
         }},
        {"runtime block tag", [](const std::vector<uint8_t>& g, size_t r, size_t, const Layout&) {
             auto b = g; b[r] = 'X'; return b;
         }},
        {"runtime block version", [](const std::vector<uint8_t>& g, size_t r, size_t, const Layout&) {
             auto b = g; b[r + 4] = 6; return b;
         }},
        {"system stream tag", [](const std::vector<uint8_t>& g, size_t, size_t, const Layout&) {
             auto b = g; b[0] = 'Z'; return b;
         }},
        {"system stream version 5", [](const std::vector<uint8_t>& g, size_t, size_t, const Layout&) {
             auto b = g; put32(b, 4, 5); return b;
         }},
        {"system stream version 11", [](const std::vector<uint8_t>& g, size_t, size_t, const Layout&) {
             auto b = g; put32(b, 4, 11); return b;
         }},
        {"d larger than the space in front of it", [](const std::vector<uint8_t>& g, size_t, size_t d, const Layout&) {
             // Exactly d_at bytes lie in front of the field, so d_at + 1 is the smallest value
             // that cannot fit.
             auto b = g; put32(b, d, uint32_t(d + 1)); return b;
         }},
        {"d negative", [](const std::vector<uint8_t>& g, size_t, size_t d, const Layout&) {
             // As a signed 32-bit number this is -256.
             auto b = g; put32(b, d, 0xFFFFFF00u); return b;
         }},
        {"d positive without a port hook to take the block", [](const std::vector<uint8_t>& g, size_t, size_t d, const Layout&) {
             auto b = g; put32(b, d, 16); return b;
         }},
        {"system part cut short after the PPU block (loaded halfway, then fails)",
         [](const std::vector<uint8_t>& g, size_t r, size_t, const Layout& lay) {
             // Only 40 of the 96 timing bytes remain, then d and an intact runtime block follow.
             // Nothing is wrong with the tail, so the cut shows only after earlier blocks were
             // read, and the machine must still end up unchanged.
             std::vector<uint8_t> b(g.begin(), g.begin() + long(lay.timing_at()) + 40);
             b.insert(b.end(), g.begin() + long(r) - 4, g.end());
             return b;
         }},
        {"scan line beyond the frame", [](const std::vector<uint8_t>& g, size_t, size_t, const Layout& lay) {
             // Lines run from 0 to 261 and dots from 0 to 1363, so 262 here and 1364 in the next
             // case are the first values out of range.
             auto b = g; put16(b, lay.timing_at() + 2, 262); return b;
         }},
        {"dot beyond the line", [](const std::vector<uint8_t>& g, size_t, size_t, const Layout& lay) {
             auto b = g; put16(b, lay.timing_at(), 1364); return b;
         }},
        // Streams whose length still adds up but whose blocks no longer lie
        // where this version puts them: every byte must be read exactly once.
        {"bytes inserted in the system stream", [](const std::vector<uint8_t>& g, size_t, size_t, const Layout& lay) {
             // Sixteen extra bytes in front of the timing block shift everything behind it, while
             // the tail, measured from the end, remains correct.
             auto b = g; b.insert(b.begin() + long(lay.timing_at()), 16, 0); return b;
         }},
        {"garbage after the system stream", [](const std::vector<uint8_t>& g, size_t r, size_t, const Layout&) {
             auto b = g; b.insert(b.begin() + long(r) - 4, 8, 0xAA); return b;
         }},
        {"bytes deleted from the system stream", [](const std::vector<uint8_t>& g, size_t, size_t, const Layout& lay) {
             auto b = g; b.erase(b.begin() + long(lay.timing_at()), b.begin() + long(lay.timing_at()) + 16); return b;
         }},
        {"version 10 relabelled 9", [](const std::vector<uint8_t>& g, size_t, size_t, const Layout&) {
             // Streams before version 10 have no NMI flag, so the last byte would be left over.
             auto b = g; put32(b, 4, 9); return b;
         }},
        {"version 10 relabelled 6", [](const std::vector<uint8_t>& g, size_t, size_t, const Layout&) {
             auto b = g; put32(b, 4, 6); return b;
         }},
    };
    for (const Refusal& r : k_refusals) {
        std::vector<uint8_t> bad = r.make(good, rtb, d_at, l);
        EXPECT_EQ(savestate_restore(bad.data(), bad.size()), 0) << r.why;
        EXPECT_EQ(machine_digest(), before) << r.why;
    }
    EXPECT_EQ(savestate_restore(good.data(), good.size()), 1) << "the unaltered state still loads";
    EXPECT_EQ(savestate_read_buffer(good.data(), 7), 0) << "a buffer below the header";
}

TEST_F(SaveState, LoadedIndicesAreMaskedOrRefused) {
    scribble(2);
    std::vector<uint8_t> sys = system_stream();
    const Layout l = layout(s);
    put32(sys, l.port_at(), 0xFFFFFFFF);            // WMDATA address beyond 17 bits
    // Channel records are 26 bytes each, with mode at 16 and unit_index at 24. The load succeeds
    // but cuts both values down: 0xF3 comes back as 3 and 0xFE as 2.
    sys[l.dma_at() + 26 * 1 + 16] = 0xF3;           // channel 1 mode
    sys[l.dma_at() + 26 * 1 + 24] = 0xFE;           // channel 1 unit_index
    ASSERT_EQ(savestate_read_buffer(sys.data(), sys.size()), 1);
    EXPECT_EQ(s->wram_port_addr, 0x1FFFFu);
    EXPECT_EQ(s->dma->channel[1].mode, 3);
    EXPECT_EQ(s->dma->channel[1].unit_index, 2);
    EXPECT_EQ(s->cpu->e, 0) << "the emulation flag of the stale register copy is always 0";
}

// Builds a version-6/7 stream of the old layout from the live machine's
// version-10 stream: 216-byte DMA block, 40-byte timing block, no
// controller block, no NMI flag (and no serial state before 7).
static std::vector<uint8_t> old_stream(const std::vector<uint8_t>& v10, const Layout& l, uint32_t version) {
    // The tag and the blocks up to the DMA block are taken over as they are, so only the version
    // number has to be changed in this part.
    std::vector<uint8_t> b(v10.begin(), v10.begin() + long(l.dma_at()));
    put32(b, 4, version);
    std::vector<uint8_t> dma(216, 0);
    // Eight channel records of 26 bytes make 208, which both layouts share. In the old block a
    // 32-bit countdown and a busy byte follow, and the rest up to 216 stays 0.
    std::copy(v10.begin() + long(l.dma_at()), v10.begin() + long(l.dma_at()) + 208, dma.begin());
    put32(dma, 208, 0x00C0FFEE);  // countdown
    dma[212] = 9;                  // busy, any non-zero
    b.insert(b.end(), dma.begin(), dma.end());
    b.insert(b.end(), v10.begin() + long(l.ppu_at()), v10.begin() + long(l.timing_at()));
    std::vector<uint8_t> t(40, 0);
    // The first 26 timing bytes match the new block. After them the old block has its own order,
    // so the remaining fields are written by hand, the words with distinct values that would
    // expose a swap.
    std::copy(v10.begin() + long(l.timing_at()), v10.begin() + long(l.timing_at()) + 26, t.begin());
    t[26] = 1;                     // vblank
    t[27] = 1;                     // auto-joypad enable
    put16(t, 28, 0x0123);          // auto-joypad busy
    put16(t, 32, 0xBEEF);          // rdmpy
    put16(t, 34, 0x1357);          // wrdiv
    put16(t, 36, 0x2468);          // rddiv
    b.insert(b.end(), t.begin(), t.end());
    // Copies work RAM and the 4-byte port address, then stops before the joypad block, which
    // version 6 does not have.
    b.insert(b.end(), v10.begin() + long(l.wram_at()), v10.begin() + long(l.joypad_at()));
    if (version >= 7) {
        // Latch, two single bytes, then two words low byte first. 0x34, 0x12 is the 0x1234 that
        // the version-7 case expects in serial_word[0].
        const uint8_t serial[7] = {1, 3, 4, 0x34, 0x12, 0x78, 0x56};
        b.insert(b.end(), serial, serial + 7);
    }
    return b;
}

TEST_F(SaveState, OldLayoutsLandInTheRightFields) {
    scribble(4);
    const Layout l = layout(s);
    const std::vector<uint8_t> v10 = system_stream();
    struct OldCase { uint32_t version; uint8_t latch; uint16_t word0; };
    const OldCase k_old[] = {
        {7, 1, 0x1234},  // serial state present from version 7
        {6, 0, 0},       // a version-6 stream clears it
    };
    for (const OldCase& c : k_old) {
        std::vector<uint8_t> old = old_stream(v10, l, c.version);
        // The stream was made with seed 4, so seed 8 changes the machine, and the next lines set
        // fields the old layout lacks to non-zero values. A loader that left them alone would be
        // caught.
        scribble(8);
        s->irq_missed = 77;
        s->wrmpya = 0x99;
        s->hdma_deferred = 1;
        dma_set_hdma_pending(s->dma, 0xFF);
        PadsBlock* pads = pads_state_block(nullptr);
        // The opposite check: with no controller block in the stream, this value must survive the
        // load.
        pads->joy[0] = 0xABCD;
        ASSERT_EQ(savestate_read_buffer(old.data(), old.size()), 1) << c.version;
        EXPECT_EQ(s->dma->countdown, 0x00C0FFEEu) << c.version;
        // Any non-zero busy byte becomes 1; the stream holds 9.
        EXPECT_EQ(s->dma->busy, 1) << c.version;
        EXPECT_EQ(dma_get_hdma_pending(s->dma), 0) << c.version;
        EXPECT_EQ(s->dma->channel[2].a_addr, 0x4004) << "channel records from the old block";
        EXPECT_EQ(s->vline, 104) << "the first 26 timing bytes are the new block's";
        EXPECT_EQ(s->vblank, 1);
        EXPECT_EQ(s->auto_joypad_enable, 1);
        EXPECT_EQ(s->auto_joypad_busy, 0x0123);
        EXPECT_EQ(s->rdmpy, 0xBEEF);
        EXPECT_EQ(s->wrdiv, 0x1357);
        EXPECT_EQ(s->rddiv, 0x2468);
        EXPECT_EQ(s->irq_count, 0u) << "statistics the old block lacks start cleared";
        EXPECT_EQ(s->irq_missed, 0u);
        EXPECT_EQ(s->wrmpya, 0);
        EXPECT_EQ(s->hdma_deferred, 0);
        // 77 * 13 + 4 is 1005, which is 237 as a byte. Work RAM would be off by 56 bytes if the
        // loader stepped over 96 timing bytes instead of 40.
        EXPECT_EQ(g_ram[77], uint8_t(77 * 13 + 4)) << "work RAM follows the short timing block";
        EXPECT_EQ(s->joypad_latch, c.latch);
        EXPECT_EQ(s->serial_word[0], c.word0);
        EXPECT_EQ(s->nmi_flag, 0) << "versions below 10 clear the NMI flag";
        EXPECT_EQ(pads->joy[0], 0xABCD) << "no controller block before version 8";
    }

    // The same bytes marked version 8 are read with the new sizes: they no
    // longer fit, and the refusal changes nothing.
    std::vector<uint8_t> v8 = old_stream(v10, l, 7);
    put32(v8, 4, 8);
    const std::string before = machine_digest();
    EXPECT_EQ(savestate_read_buffer(v8.data(), v8.size()), 0);
    EXPECT_EQ(machine_digest(), before);
}

TEST_F(SaveState, FileRoundTripAndRefusals) {
    char dir[] = "/tmp/zep_state_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/slot.state";
    scribble(6);
    const std::string saved = digest(system_stream());
    ASSERT_TRUE(savestate_write_file(path.c_str()));
    EXPECT_NE(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1) << "the temporary file was renamed over the target";

    scribble(12);
    ASSERT_TRUE(savestate_read_file(path.c_str()));
    EXPECT_EQ(digest(system_stream()), saved);

    // A truncated copy and a file of another format are refused untouched.
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes(4 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    scribble(13);
    const std::string before = machine_digest();
    struct FileCase { const char* why; std::vector<uint8_t> content; };
    const FileCase k_files[] = {
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2))},
        {"bad magic", std::vector<uint8_t>{'V', 'E', 'D', 'Z', 10, 0, 0, 0, 1, 2, 3}},
        {"empty", {}},
    };
    for (const FileCase& c : k_files) {
        const std::string p = std::string(dir) + "/bad.state";
        FILE* o = std::fopen(p.c_str(), "wb");
        // An empty vector may give a null data pointer, so the empty case writes nothing and
        // leaves a file of length 0.
        if (!c.content.empty()) std::fwrite(c.content.data(), 1, c.content.size(), o);
        std::fclose(o);
        EXPECT_FALSE(savestate_read_file(p.c_str())) << c.why;
        EXPECT_EQ(machine_digest(), before) << c.why;
        std::remove(p.c_str());
    }
    EXPECT_FALSE(savestate_read_file((std::string(dir) + "/missing.state").c_str()));
    EXPECT_FALSE(savestate_write_file((std::string(dir) + "/no/such/dir.state").c_str()));

    // The neutral form carries an empty output ring and leaves the live one.
    const std::string npath = std::string(dir) + "/neutral.state";
    // Both markers must survive the neutral write, and reading that file back must give 0 in slot
    // 3. Loading a file does replace the ring, unlike savestate_restore, which
    // RestoreKeepsTheLiveOutputRing covers.
    dsp_live_state(apu_dsp(s->apu))->ring[3].left = 1234;
    dsp_live_state(apu_dsp(s->apu))->ring_write = 10;
    ASSERT_TRUE(savestate_write_file_neutral(npath.c_str()));
    EXPECT_EQ(dsp_live_state(apu_dsp(s->apu))->ring[3].left, 1234);
    EXPECT_EQ(dsp_live_state(apu_dsp(s->apu))->ring_write, 10u);
    ASSERT_TRUE(savestate_read_file(npath.c_str()));
    EXPECT_EQ(dsp_live_state(apu_dsp(s->apu))->ring[3].left, 0);
    std::remove(npath.c_str());
    std::remove(path.c_str());
    rmdir(dir);
}

// A link planted at "<slot>.tmp" is removed, not followed: following it
// overwrote the victim and renamed the link over the slot.
TEST_F(SaveState, LinkPlantedAtTheTemporaryNameIsNotFollowed) {
    char dir[] = "/tmp/zep_state_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/slot.state";
    const std::string victim = std::string(dir) + "/victim.txt";
    FILE* v = std::fopen(victim.c_str(), "wb");
    std::fputs("keep me", v);
    std::fclose(v);
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    ASSERT_TRUE(savestate_write_file(path.c_str()));
    struct stat st;
    // lstat looks at the name itself. stat would follow a link and report the victim as a regular
    // file, hiding the failure.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the slot became a link";
    EXPECT_EQ(lstat((path + ".tmp").c_str(), &st), -1);
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 7) << "the victim was overwritten";
    std::remove(victim.c_str());
    std::remove(path.c_str());
    rmdir(dir);
}

TEST_F(SaveState, RestoreKeepsTheLiveOutputRing) {
    dsp_live_state(apu_dsp(s->apu))->ring[0].left = 111;
    std::vector<uint8_t> a = capture();
    dsp_live_state(apu_dsp(s->apu))->ring[0].left = 222;
    ASSERT_EQ(savestate_restore(a.data(), a.size()), 1);
    EXPECT_EQ(dsp_live_state(apu_dsp(s->apu))->ring[0].left, 222) << "queued sound is not replaced by the state's ring";

    std::vector<uint8_t> n(static_cast<size_t>(savestate_size_bound()));
    // The buffer is sized by the upper bound and cut to the bytes written. A failed capture
    // returns 0, leaves the vector empty and stops at the assertion.
    n.resize(size_t(savestate_capture_neutral(n.data(), n.size())));
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(dsp_live_state(apu_dsp(s->apu))->ring[0].left, 222);
}

TEST_F(SaveState, RuntimeBlockStreamForm) {
    scribble(7);
    std::vector<uint8_t> buf(RUNTIME_BLOCK_SIZE + 64, 0);
    StateStream st;
    state_stream_memory(&st, buf.data(), buf.size(), true);
    runtime_block_write_stream(&st);
    ASSERT_TRUE(state_ok(&st));
    // The stream form is a 4-byte length, the block, and 8 more bytes. The buffer has 52 bytes
    // beyond that, so only the position shows the true length.
    EXPECT_EQ(st.position, 4u + RUNTIME_BLOCK_SIZE + 8u);
    EXPECT_EQ(le32(buf.data()), RUNTIME_BLOCK_SIZE);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[4 + RTB_CPU_RAM_PTR + size_t(i)], 0) << "no host pointer in a stream";

    const uint16_t a_saved = g_cpu.A;
    // Cleared so that the later checks can separate the two stages: reading must leave A at 0, and
    // only applying brings the saved value back.
    g_cpu.A = 0;
    state_stream_memory(&st, buf.data(), buf.size(), false);
    ASSERT_TRUE(runtime_block_read_stream(&st));
    EXPECT_EQ(g_cpu.A, 0) << "read into a pending copy only";
    EXPECT_TRUE(runtime_block_apply_pending());
    EXPECT_EQ(g_cpu.A, a_saved);
    EXPECT_EQ(g_cpu.ram, g_ram);
    EXPECT_FALSE(runtime_block_apply_pending()) << "applied once";

    struct BlockCase { uint32_t length; uint32_t version; bool ok; const char* why; };
    const BlockCase k_blocks[] = {
        {RUNTIME_BLOCK_SIZE, 7, true, "current block"},
        {RUNTIME_BLOCK_V6_SIZE, 6, true, "short version-6 block"},
        {RUNTIME_BLOCK_V6_SIZE, 7, true, "short block tagged 7"},
        {RUNTIME_BLOCK_SIZE, 6, false, "version 6 needs the short length"},
        {RUNTIME_BLOCK_SIZE, 8, false, "unknown version"},
        {1000, 7, false, "unknown length"},
    };
    for (const BlockCase& c : k_blocks) {
        // The buffer always has room for a full block, so a refusal comes from the length and
        // version pair and not from running out of bytes. Accepted blocks are not applied here, so
        // their zeros never reach the machine.
        std::vector<uint8_t> b(4 + RUNTIME_BLOCK_SIZE + 8, 0);
        put32(b, 0, c.length);
        std::memcpy(&b[4], "QWKT", 4);
        put32(b, 8, c.version);
        state_stream_memory(&st, b.data(), b.size(), false);
        EXPECT_EQ(runtime_block_read_stream(&st), c.ok) << c.why;
    }
}

// The APU's clock-sync words sit at fixed offsets of the runtime block and
// come back into the record on a load; a version-6 block, which ends before
// the frame targets, must leave the live targets alone.
TEST_F(SaveState, ClockSyncWordsRoundTripThroughTheRuntimeBlock) {
    auto u64_at = [](const uint8_t* b, size_t at) {
        uint64_t v;
        std::memcpy(&v, b + at, 8);
        return v;
    };
    // Distinct values, so that two swapped words cannot pass.
    const ApuSyncState saved = {0x1111000011110001ull, 0x2222, 0x3333000033330003ull, 0x4444, 0x5555, 0x6666};
    const ApuSyncState live = {7, 8, 9, 10, 11, 12};
    apu_sync_load(&saved);
    RuntimeStateBlock block;
    runtime_block_capture(&block);
    // Offsets are checked one by one, because a round trip alone would also pass if capture and
    // restore agreed on a wrong place.
    struct Word { size_t at; uint64_t expect; const char* why; };
    const Word k_words[] = {
        {RTB_APU_TOUCH_MASTER, saved.last_sync_master, "the last sync's master time"},
        {RTB_APU_TOUCH_COUNTER, saved.touch_last_counter, "the touch counter"},
        {RTB_FRAME_START, saved.frame_start, "the frame's start"},
        {RTB_APU_TARGETS + 0, saved.frame_start, "the targets repeat the frame's start"},
        {RTB_APU_TARGETS + 8, saved.frame_apu_base, "the APU clock at the frame's start"},
        {RTB_APU_TARGETS + 16, saved.frame_target, "the frame's target"},
        {RTB_APU_TARGETS + 24, saved.frame_clocks, "the frame's clocks"},
    };
    for (const Word& w : k_words) EXPECT_EQ(u64_at(block.bytes, w.at), w.expect) << w.why;

    // The live values go in between capture and restore, so each saved value found afterwards must
    // have come from the block.
    apu_sync_load(&live);
    runtime_block_restore(&block);
    ApuSyncState got{};
    apu_sync_save(&got);
    EXPECT_EQ(got.last_sync_master, saved.last_sync_master);
    EXPECT_EQ(apu_sync_last_master(), saved.last_sync_master) << "the inline read sees the load";
    EXPECT_EQ(got.touch_last_counter, saved.touch_last_counter);
    EXPECT_EQ(got.frame_start, saved.frame_start);
    EXPECT_EQ(got.frame_apu_base, saved.frame_apu_base);
    EXPECT_EQ(got.frame_target, saved.frame_target);
    EXPECT_EQ(got.frame_clocks, saved.frame_clocks);

    // The same block cut to version 6: the words before the targets load,
    // the targets keep the live values.
    std::vector<uint8_t> b(4 + RUNTIME_BLOCK_V6_SIZE + 8, 0);
    put32(b, 0, RUNTIME_BLOCK_V6_SIZE);
    std::memcpy(&b[4], block.bytes, RUNTIME_BLOCK_V6_SIZE);
    // The version sits 4 bytes into the block, which itself starts after the 4-byte length, so
    // this patches byte 8.
    put32(b, 4 + 4, 6);
    apu_sync_load(&live);
    StateStream st;
    state_stream_memory(&st, b.data(), b.size(), false);
    ASSERT_TRUE(runtime_block_read_stream(&st));
    ASSERT_TRUE(runtime_block_apply_pending());
    apu_sync_save(&got);
    EXPECT_EQ(got.last_sync_master, saved.last_sync_master);
    EXPECT_EQ(got.touch_last_counter, saved.touch_last_counter);
    // The frame's start is held twice in the block. The copy at RTB_FRAME_START lies within the
    // short form, so it loads even though the one in the targets is cut off.
    EXPECT_EQ(got.frame_start, saved.frame_start);
    EXPECT_EQ(got.frame_apu_base, live.frame_apu_base);
    EXPECT_EQ(got.frame_target, live.frame_target);
    EXPECT_EQ(got.frame_clocks, live.frame_clocks);
}

TEST_F(SaveState, ALoadRebasesTheRegisterWriteLog) {
    // A frame's log recorded before the load must not be drawn afterwards:
    // the next pass starts from the loaded registers.
    ppu_regs(s->ppu)->bgmode = 3;
    std::vector<uint8_t> a = capture();
    ppu_replay_reset();
    ppu_replay_arm(s->ppu);
    ppu_regs(s->ppu)->bgmode = 5;
    ppu_replay_finish_frame();  // a completed log whose base says mode 5
    ASSERT_EQ(savestate_restore(a.data(), a.size()), 1);
    ppu_replay_begin(s->ppu);
    EXPECT_EQ(ppu_regs(s->ppu)->bgmode, 3);
    ppu_replay_to_line(s->ppu, 223);
    ppu_replay_end(s->ppu);
    EXPECT_EQ(ppu_regs(s->ppu)->bgmode, 3);
    ppu_replay_reset();
}
