// Both bus paths, the access-cycle table, open bus and APU-port placement.
#include "fakes/fixture.h"
#include "core/exec_link.h"
#include "cpu/core65816/cpu_core.h"
#include "ppu/ppu.h"

struct Bus : CoreFixture {
    void SetUp() override {
        CoreFixture::SetUp();
        load(CART_LOROM, 0x100000, 0x2000);  // 1 MiB LoROM with 8 KiB battery RAM
        for (uint32_t i = 0; i < SNES_WRAM_SIZE; ++i) g_ram[i] = uint8_t(i ^ (i >> 8) ^ 0x5A);
    }
};

TEST_F(Bus, RegionTableBothPaths) {
    enum Target { WRAM, ROM, SRAM, OPEN, ZERO };
    struct Case { uint32_t addr; Target target; uint32_t index; const char* why; };
    const Case cases[] = {
        {0x7E0000, WRAM, 0x00000, "bank $7E is the first 64 KiB"},
        {0x7F1234, WRAM, 0x11234, "bank $7F is the second 64 KiB"},
        {0x001FFF, WRAM, 0x01FFF, "low mirror, bank $00"},
        {0x3F0100, WRAM, 0x00100, "low mirror, bank $3F"},
        {0x800100, WRAM, 0x00100, "low mirror, bank $80"},
        {0x008000, ROM, 0x00000, "LoROM bank 0 upper half"},
        {0x018000, ROM, 0x08000, "LoROM bank 1"},
        {0x808000, ROM, 0x00000, "bank $80 mirrors bank 0"},
        {0xC08000, ROM, 0x00000, "bank $C0 upper half"},
        {0x700000, SRAM, 0x0000, "battery RAM at $70:0000"},
        {0x702000, SRAM, 0x0000, "8 KiB mirrors within the 32 KiB page"},
        {0x710123, SRAM, 0x0123, "next page masked by the size"},
        {0xF00010, SRAM, 0x0010, "$F0 mirrors $70"},
    };
    for (const Case& c : cases) {
        uint8_t b = uint8_t(c.addr >> 16);
        uint16_t a = uint16_t(c.addr);
        uint8_t expect = c.target == WRAM ? g_ram[c.index]
                         : c.target == ROM ? rom_byte(c.index)
                                           : s->cart->sram[c.index];
        if (c.target == SRAM) s->cart->sram[c.index] = uint8_t(0xE0 + (c.index & 0xF));
        if (c.target == SRAM) expect = s->cart->sram[c.index];
        EXPECT_EQ(snes_read(s, c.addr), expect) << c.why;
        g_cpu.mdr = 0x11;
        EXPECT_EQ(bus_read8(&g_cpu, b, a), expect) << c.why;
        EXPECT_EQ(g_cpu.mdr, expect) << "the byte read becomes the open-bus byte: " << c.why;
    }
}

TEST_F(Bus, UnmappedReadsDifferByPath) {
    struct Case { uint32_t addr; uint8_t general; const char* why; };
    const Case cases[] = {
        {0x002181, 0, "WMADDL reads 0 on the general path"},
        {0x0021FF, 0, "end of the B bus"},
        {0x004000, 0, "old-style joypad area: no register"},
        {0x002100, 0xA0, "PPU port answers on the general path"},
    };
    for (const Case& c : cases) {
        g_cpu.mdr = 0x77;
        EXPECT_EQ(snes_read(s, c.addr), c.general) << c.why;
        g_cpu.mdr = 0x77;
        EXPECT_EQ(bus_read8(&g_cpu, uint8_t(c.addr >> 16), uint16_t(c.addr)), 0x77)
            << "guest reads of write-only or unmapped I/O keep the open bus: " << c.why;
    }
    g_cpu.mdr = 0x42;
    EXPECT_EQ(bus_read8(&g_cpu, 0x00, 0x6000), 0x42) << "LoROM $6000-$7FFF is open bus";
}

TEST_F(Bus, GuestWritesToRomAreDroppedAndSramIsMasked) {
    uint8_t before = s->cart->rom[0];
    bus_write8(&g_cpu, 0x00, 0x8000, uint8_t(before + 1));
    EXPECT_EQ(s->cart->rom[0], before);
    bus_write8(&g_cpu, 0x70, 0x0000, 0x12);
    EXPECT_EQ(s->cart->sram[0], 0x12);
    bus_write8(&g_cpu, 0x71, 0x0000, 0x34);
    EXPECT_EQ(s->cart->sram[0], 0x34) << "32 KiB pages masked by the 8 KiB size";
    // One bank set for all three paths: a guest write reads back through the
    // general path and a general write through the guest path.
    snes_write(s, 0xF00005, 0x56);
    EXPECT_EQ(bus_read8(&g_cpu, 0x70, 0x0005), 0x56);
    bus_write8(&g_cpu, 0xFD, 0x0006, 0x57);
    EXPECT_EQ(snes_read(s, 0x7D0006), 0x57);
    EXPECT_NE(snes_read(s, 0xFE0006), 0x57) << "$FE is ROM, not battery RAM";
}

TEST_F(Bus, WordAccessWrapsInTheBank) {
    g_ram[0xFFFF] = 0x34;
    g_ram[0x0000] = 0x12;
    g_ram[0x10000] = 0x99;
    EXPECT_EQ(bus_read16(&g_cpu, 0x7E, 0xFFFF), 0x1234) << "high byte from $7E:0000, not $7F:0000";
    EXPECT_EQ(g_cpu.mdr, 0x12) << "the high byte is left on the bus";
    bus_write16(&g_cpu, 0x7E, 0xFFFF, 0xBEEF);
    EXPECT_EQ(g_ram[0xFFFF], 0xEF);
    EXPECT_EQ(g_ram[0x0000], 0xBE);
    EXPECT_EQ(g_ram[0x10000], 0x99);
    // ROM: the last byte of the buffer and a bank's $FFFF stay inside the bank.
    uint8_t last_bank = 0x1F;  // 1 MiB LoROM: $1F:FFFF is the last ROM byte
    uint16_t w = bus_read16(&g_cpu, last_bank, 0xFFFF);
    EXPECT_EQ(w & 0xFF, rom_byte(0xFFFFF));
    EXPECT_EQ(w >> 8, g_ram[0]) << "$1F:FFFF + 1 is $1F:0000, the low work-RAM mirror";
    w = bus_read16(&g_cpu, 0xC0, 0xFFFF);
    EXPECT_EQ(w >> 8, rom_byte(0)) << "bank $C0 wraps to $C0:0000 (ROM)";
}

TEST_F(Bus, WmdataWrapsAndIsMasked) {
    s->wram_port_addr = 0x1FFFF;
    g_ram[0x1FFFF] = 0xAB;
    g_ram[0] = 0xCD;
    EXPECT_EQ(snes_read(s, 0x002180), 0xAB);
    EXPECT_EQ(s->wram_port_addr, 0u);
    EXPECT_EQ(snes_read(s, 0x002180), 0xCD);
    s->wram_port_addr = 0xFFFFFFFF;  // as a damaged state could carry
    snes_write(s, 0x002180, 0x66);
    EXPECT_EQ(g_ram[0x1FFFF], 0x66);
    EXPECT_EQ(s->wram_port_addr, 0u);
    snes_write(s, 0x002181, 0x34);
    snes_write(s, 0x002182, 0x12);
    snes_write(s, 0x002183, 0xFF);
    EXPECT_EQ(s->wram_port_addr, 0x11234u) << "WMADDH keeps only bit 0";
}

TEST_F(Bus, AccessCycleTable) {
    struct Case { uint32_t addr; uint32_t slow; uint32_t fast; };
    const Case cases[] = {
        {0x400000, 8, 8}, {0x7FFFFF, 8, 8},   // banks $40-$7F never speed up
        {0xC00000, 8, 6}, {0xFFFFFF, 8, 6},   // $C0-$FF follow MEMSEL
        {0x808000, 8, 6}, {0xBFFFFF, 8, 6},   // $80-$BF upper half follows MEMSEL
        {0x008000, 8, 8},                     // $00-$3F upper half always slow
        {0x001FFF, 8, 8}, {0x802000, 6, 6}, {0x003FFF, 6, 6},
        {0x004000, 12, 12}, {0x0041FF, 12, 12},  // old joypad registers: extra slow
        {0x004200, 6, 6}, {0x005FFF, 6, 6}, {0x006000, 8, 8}, {0x807FFF, 8, 8},
    };
    for (const Case& c : cases) {
        bus_set_memsel(0);
        EXPECT_EQ(snes_access_cycles(c.addr), c.slow) << std::hex << c.addr;
    }
    bus_write8(&g_cpu, 0x00, 0x420D, 1);  // the guest write sets MEMSEL
    for (const Case& c : cases) EXPECT_EQ(snes_access_cycles(c.addr), c.fast) << std::hex << c.addr;
}

TEST_F(Bus, ApuPortAccessIsPlacedInsideTheInstruction) {
    struct Case { int width; bool write; uint32_t cost; uint64_t offset; };
    const Case cases[] = {
        {8, false, 20, 16},   // read: the last of the instruction's cycles
        {16, false, 20, 10},  // word read: the low byte's cycle
        {8, true, 20, 20},    // write: the whole cost
        {16, true, 20, 14},
        {8, false, 3, 0},     // too short to move
    };
    for (const Case& c : cases) {
        g_fake.apu.clear();
        g_cpu.master = 100000;
        insn_bus_cost = c.cost;
        if (c.write && c.width == 8) bus_write8(&g_cpu, 0x00, 0x2140, 0x5A);
        else if (c.write) bus_write16(&g_cpu, 0x00, 0x2140, 0x1234);
        else if (c.width == 8) bus_read8(&g_cpu, 0x00, 0x2141);
        else bus_read16(&g_cpu, 0x00, 0x2141);
        ASSERT_FALSE(g_fake.apu.empty());
        for (const FakeApuCall& call : g_fake.apu) {
            EXPECT_EQ(call.master, 100000 + c.offset) << c.width << (c.write ? " write" : " read");
            EXPECT_EQ(call.beam_time, 100000 + c.offset) << "the console is caught up to that point";
        }
        EXPECT_EQ(g_cpu.master, 100000u) << "the clock is put back";
    }
    insn_bus_cost = 0;
    g_fake.apu.clear();
    bus_write16(&g_cpu, 0x00, 0x2140, 0x1234);
    ASSERT_EQ(g_fake.apu.size(), 2u);
    EXPECT_EQ(g_fake.apu[0].addr, 0x2141) << "word writes to APU ports send the high byte first";
    EXPECT_EQ(g_fake.apu[0].value, 0x12);
    EXPECT_EQ(g_fake.apu[1].addr, 0x2140);
}

TEST_F(Bus, InterpreterTimedAccessesAreNotMoved) {
    g_fake.bus_timing_active = 1;
    insn_bus_cost = 20;
    g_cpu.master = 5000;
    bus_read8(&g_cpu, 0x00, 0x2140);
    ASSERT_FALSE(g_fake.apu.empty());
    EXPECT_EQ(g_fake.apu.back().master, 5000u);
    insn_bus_cost = 0;
}

TEST_F(Bus, IoAccessCatchesUpAndCounts) {
    BusCounters before = *bus_counters();
    g_cpu.master = 3000;
    bus_read8(&g_cpu, 0x00, 0x4210);
    EXPECT_EQ(s->time, 3000u);
    EXPECT_EQ(bus_counters()->io - before.io, 256u);
    bus_read8(&g_cpu, 0x00, 0x2140);
    EXPECT_EQ(bus_counters()->apu_port - before.apu_port, 256u);
    g_cpu.master = 9000;
    bus_read8(&g_cpu, 0x7E, 0x0000);
    bus_read8(&g_cpu, 0x00, 0x8000);
    EXPECT_EQ(s->time, 3000u) << "no catch-up before WRAM or ROM";
}

TEST_F(Bus, PeekLeavesIoAndOpenBusAlone) {
    g_ram[0x2140] = 0x99;
    g_cpu.mdr = 0x31;
    EXPECT_EQ(bus_peek8(&g_cpu, 0x002140), 0);
    EXPECT_TRUE(g_fake.apu.empty()) << "no APU catch-up";
    EXPECT_EQ(bus_peek8(&g_cpu, 0x7E2140), 0x99);
    EXPECT_EQ(bus_peek8(&g_cpu, 0x008000), rom_byte(0));
    EXPECT_EQ(g_cpu.mdr, 0x31);
}

TEST_F(Bus, JoypadHookRunsBeforeGuestReads) {
    static int calls;
    calls = 0;
    bus_set_joypad_read_hook([] { ++calls; });
    bus_read8(&g_cpu, 0x00, 0x4218);
    bus_read16(&g_cpu, 0x00, 0x4218);
    snes_read(s, 0x004218);
    EXPECT_EQ(calls, 2) << "the general path does not feed the hook";
    g_fake.bus_timing_active = 1;
    bus_read8(&g_cpu, 0x00, 0x4218);
    EXPECT_EQ(calls, 2) << "not inside an interpreted instruction";
    bus_set_joypad_read_hook(nullptr);
}

// The WRAM watch names the writer by the opcode the 65816 core fetched
// last, whichever core that was; the board reads it from the core itself.
TEST_F(Bus, WramWatchNamesTheLastFetchedOpcode) {
    static std::vector<uint32_t> pcs;
    pcs.clear();
    bus_set_wram_watch_hook([](uint16_t, uint32_t pc24, uint32_t) { pcs.push_back(pc24); });
    cpu_opcode_pc24 = 0xC0ABCD;
    bus_write8(&g_cpu, 0x7E, 0x1E72, 1);
    cpu_opcode_pc24 = 0x808000;
    bus_write16(&g_cpu, 0x00, 0x1E74, 0x0202);
    bus_write8(&g_cpu, 0x7E, 0x1E80, 3);  // outside the watched bytes
    bus_set_wram_watch_hook(nullptr);
    EXPECT_EQ(pcs, (std::vector<uint32_t>{0xC0ABCD, 0x808000}));
}

TEST_F(Bus, PointerAtMapsLowMirrorOnlyInSystemBanks) {
    EXPECT_EQ(snes_pointer_at(0x7E0000, 0x10), &g_ram[0x10]);
    EXPECT_EQ(snes_pointer_at(0x7F0000, 0x10), &g_ram[0x10010]);
    EXPECT_EQ(snes_pointer_at(0x010000, 0x10), &g_ram[0x10]) << "bank $01 mirrors $7E, not $7F";
    EXPECT_EQ(snes_pointer_at(0x810100, 0), &g_ram[0x100]);
    EXPECT_EQ(snes_pointer_at(0x008000, 2), s->cart->rom + 2);
    EXPECT_EQ(snes_pointer_at(0x7EFFFF, 1), &g_ram[0x10000]) << "base + offset crosses into the next bank";
}

// A 16-bit store to $2118 is one VRAM word only where the PPU says it equals
// the two byte writes; otherwise both bytes go through the ports, low first.
// (Where the bytes land for each VMAIN is checked on the real PPU in
// test_bus_vram.cpp.)
TEST_F(Bus, VramWordStoreTakesThePpuWordPathOnlyWhenOffered) {
    for (bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "the PPU takes the word" : "the PPU refuses the word");
        fake_reset();
        g_fake.ppu_takes_vram_words = takes;
        bus_write16(&g_cpu, 0x00, 0x2118, 0xCAFE);
        if (takes) {
            EXPECT_EQ(g_fake.ppu_vram_words, std::vector<uint16_t>{0xCAFE});
            EXPECT_TRUE(g_fake.ppu_writes.empty());
        } else {
            EXPECT_TRUE(g_fake.ppu_vram_words.empty());
            const std::vector<std::pair<uint8_t, uint8_t>> want = {{0x18, 0xFE}, {0x19, 0xCA}};
            EXPECT_EQ(g_fake.ppu_writes, want);
        }
    }
}

// The guest path caches direct ROM pages; a cartridge loaded afterwards (another
// board, another image) must never be read through the old pages.
TEST_F(Bus, RomPagesFollowACartridgeReload) {
    struct Read { uint32_t addr; uint32_t lorom_index; uint32_t hirom_index; const char* why; };
    const Read reads[] = {
        {0x008000, 0x00000, 0x08000, "bank 0 upper half: LoROM offset 0, HiROM offset $8000"},
        {0x018123, 0x08123, 0x18123, "bank 1 differs by the bank size of each board"},
        {0x80FFFF, 0x07FFF, 0x0FFFF, "FastROM mirror, last byte of the bank"},
    };
    auto check = [&](bool hirom) {
        for (const Read& r : reads) {
            const uint8_t v = bus_read8(&g_cpu, uint8_t(r.addr >> 16), uint16_t(r.addr));
            EXPECT_EQ(v, rom_byte(hirom ? r.hirom_index : r.lorom_index)) << r.why << (hirom ? " (HiROM)" : " (LoROM)");
        }
    };
    // Loaded without a new battery view, which would also empty the pages:
    // only the pages' own key can notice the new board.
    std::vector<uint8_t> rom(0x100000);
    for (uint32_t i = 0; i < rom.size(); ++i) rom[i] = rom_byte(i);
    load(CART_LOROM, 0x100000, 0);
    check(false);
    check(false);  // now through the filled pages
    cart_load(s->cart, CART_HIROM, rom.data(), uint32_t(rom.size()), 0);
    check(true);
    cart_load(s->cart, CART_LOROM, rom.data(), uint32_t(rom.size()), 0);
    check(false);
}
