// Addressing-mode edges: where each mode wraps (16 bits in bank 0 for direct
// page, stack and bank-0 pointers; carry into the bank for data-bank and
// long addresses; within PB for the program counter), the cycle extras for
// direct page and index carries, and the 16-bit hook protocol.
#include "tests/cpu/core65816/cpu_test_util.h"

namespace {

Regs R(uint8_t p, uint16_t a = 0, uint16_t x = 0, uint16_t y = 0, uint16_t dp = 0, uint8_t db = 0) {
    Regs r;
    r.p = p;
    r.a = a;
    r.x = x;
    r.y = y;
    r.dp = dp;
    r.db = db;
    return r;
}

Regs emu(Regs r) {
    r.e = 1;
    r.p |= PM | PX;
    return r;
}

const std::vector<StepCase> k_wraps = {
    // Direct page: the sum wraps at 16 bits and stays in bank 0.
    {"dp sum wraps to bank 0 low", {0xA5, 0x20}, R(PM | PX, 0, 0, 0, 0xFFF0), {{0x000010, {0x5A}}},
     {.a = 0x5A, .pc = 0x8002}, {}, 4},
    {"dp word straddles $FFFF", {0xA5, 0x00}, R(PX, 0, 0, 0, 0xFFFF), {{0x00FFFF, {0x34}}, {0x000000, {0x12}}},
     {.a = 0x1234, .pc = 0x8002}, {}, 5},
    {"dp,X wraps at 16 bits", {0xB5, 0x10}, R(PM, 0, 0xFFF8, 0, 0x0000), {{0x000008, {0x77}}},
     {.a = 0x77, .pc = 0x8002}, {}, 4},
    // Emulation mode: direct page does not wrap within its page.
    {"dp,X in emulation crosses the page", {0xB5, 0xF0}, emu(R(0, 0, 0x20)), {{0x000110, {0x66}}},
     {.a = 0x66, .pc = 0x8002}, {}, 4},
    {"dp,Y wraps at 16 bits", {0xB6, 0x00}, R(PM, 0, 0, 0x0001, 0xFFFF), {{0x000000, {0x01, 0x02}}},
     {.x = 0x0201, .pc = 0x8002}, {}, 6},
    // Stack relative: 16-bit wrap in bank 0.
    {"sr wraps", {0xA3, 0x20}, [] { Regs r = R(PM | PX); r.sp = 0xFFF0; return r; }(), {{0x000010, {0x44}}},
     {.a = 0x44, .pc = 0x8002}, {}, 4},
    // Absolute: the high byte carries into the next bank.
    {"abs word at $FFFF carries into the bank", {0xAD, 0xFF, 0xFF}, R(PX, 0, 0, 0, 0, 0x12),
     {{0x12FFFF, {0xCD}}, {0x130000, {0xAB}}}, {.a = 0xABCD, .pc = 0x8003, .p = PX | PN}, {}, 5},
    {"abs,X carries into the bank", {0xBD, 0xF0, 0xFF}, R(PM | PX, 0, 0x20, 0, 0, 0x12), {{0x130010, {0x11}}},
     {.a = 0x11, .pc = 0x8003}, {}, 5},
    {"abs,Y 16-bit index across banks", {0xB9, 0x00, 0x80}, R(PM, 0, 0, 0x9000, 0, 0x7E), {{0x7F1000, {0x22}}},
     {.a = 0x22, .pc = 0x8003}, {}, 5},
    {"abs,X store at bank $FF wraps to 0", {0x9D, 0xFF, 0xFF}, R(PX, 0x1234, 0x01, 0, 0, 0xFF), {},
     {.pc = 0x8003}, {{0x000000, {0x34, 0x12}}}, 6},
    // Long: 24-bit wrap.
    {"long,X wraps past $FFFFFF", {0xBF, 0xF0, 0xFF, 0xFF}, R(PM | PX, 0, 0x20), {{0x000010, {0x99}}},
     {.a = 0x99, .pc = 0x8004, .p = PM | PX | PN}, {}, 5},
    {"long word carries into the bank", {0xAF, 0xFF, 0xFF, 0x20}, R(PX), {{0x20FFFF, {0x01}}, {0x210000, {0x02}}},
     {.a = 0x0201, .pc = 0x8004}, {}, 6},
    // Pointers: bank-0 words wrap at 16 bits.
    {"(dp) pointer word straddles $FFFF", {0xB2, 0x00}, R(PM | PX, 0, 0, 0, 0xFFFF, 0x05),
     {{0x00FFFF, {0x00}}, {0x000000, {0x30}}, {0x053000, {0x3C}}}, {.a = 0x3C, .pc = 0x8002}, {}, 6},
    {"(dp,X) pointer wraps", {0xA1, 0x00}, R(PM, 0, 0xFFFE, 0, 0x0001, 0x01),
     {{0x00FFFF, {0x00}}, {0x000000, {0x40}}, {0x014000, {0x55}}}, {.a = 0x55, .pc = 0x8002}, {}, 7},
    {"(dp),Y carries into the bank", {0xB1, 0x10}, R(PM | PX, 0, 0, 0x20, 0, 0x12),
     {{0x000010, {0xF0, 0xFF}}, {0x130010, {0x88}}}, {.a = 0x88, .pc = 0x8002, .p = PM | PX | PN}, {}, 6},
    {"[dp] pointer at $FFFE takes its bank from $0000", {0xA7, 0x00}, R(PM | PX, 0, 0, 0, 0xFFFE),
     {{0x00FFFE, {0x00, 0x60}}, {0x000000, {0x09}}, {0x096000, {0x5E}}}, {.a = 0x5E, .pc = 0x8002}, {}, 7},
    {"[dp],Y wraps past $FFFFFF", {0xB7, 0x10}, R(PM | PX, 0, 0, 0x20),
     {{0x000010, {0xF0, 0xFF, 0xFF}}}, {.a = 0xF0, .pc = 0x8002, .p = PM | PX | PN}, {}, 6},
    {"(sr),Y carries into the bank", {0xB3, 0x01}, R(PM | PX, 0, 0, 0x10, 0, 0x12),
     {{0x000200, {0xF8, 0xFF}}, {0x130008, {0x01}}}, {.a = 0x01, .pc = 0x8002}, {}, 7},
    // The program counter wraps within PB for operand and immediate bytes.
    {"immediate high byte at PB:$0000", {}, [] { Regs r = R(PX); r.pb = 0x05; r.pc = 0xFFFE; return r; }(),
     {{0x05FFFE, {0xA9, 0x34}}, {0x050000, {0x12}}, {0x060000, {0xEE}}}, {.a = 0x1234, .pc = 0x0001}, {}, 3},
    {"operand after an opcode at $FFFF", {}, [] { Regs r = R(PM | PX); r.pb = 0x05; r.pc = 0xFFFF; return r; }(),
     {{0x05FFFF, {0xA9}}, {0x050000, {0x42}}}, {.a = 0x42, .pc = 0x0001}, {}, 2},
    // JMP (abs,X) reads its pointer in PB with a 16-bit wrap.
    {"JMP (abs,X) pointer wraps in PB", {}, [] { Regs r = R(PX, 0, 0x0002); r.pb = 0x03; r.pc = 0x9000; return r; }(),
     {{0x039000, {0x7C, 0xFF, 0xFF}}, {0x030001, {0x00, 0xA0}}}, {.pc = 0xA000}, {}, 6},
    {"JML [abs] bank byte wraps in bank 0", {0xDC, 0xFE, 0xFF}, R(PM | PX),
     {{0x00FFFE, {0x00, 0xC0}}, {0x000000, {0x7E}}}, {.pb = 0x7E, .pc = 0xC000}, {}, 6},
    {"JMP (abs) pointer is in bank 0", {}, [] { Regs r = R(PM | PX); r.pb = 0x03; return r; }(),
     {{0x038000, {0x6C, 0x00, 0x10}}, {0x001000, {0x34, 0x92}}, {0x031000, {0xEE, 0xEE}}},
     {.pc = 0x9234}, {}, 5},
};

const std::vector<StepCase> k_extras = {
    // Direct page not aligned costs a cycle in every direct-page mode.
    {"dp with D low byte set", {0xA5, 0x10}, R(PM | PX, 0, 0, 0, 0x0001), {{0x000011, {1}}},
     {.a = 1, .pc = 0x8002}, {}, 4},
    {"(dp),Y with D low byte set", {0xB1, 0x10}, R(PM | PX, 0, 0, 0, 0x0101, 0),
     {{0x000111, {0x00, 0x20}}, {0x002000, {3}}}, {.a = 3, .pc = 0x8002}, {}, 6},
    {"STA [dp],Y with D low byte set", {0x97, 0x00}, R(PM | PX, 0x42, 0, 1, 0x00FF),
     {{0x0000FF, {0x00, 0x30, 0x7E}}}, {.pc = 0x8002}, {{0x7E3001, {0x42}}}, 7},
    {"ASL dp,X 16 with D low byte set", {0x16, 0x00}, R(PX, 0, 1, 0, 0x0010),
     {{0x000011, {0x01, 0x00}}}, {.pc = 0x8002}, {{0x000011, {0x02, 0x00}}}, 9},
    {"PEI with D low byte set", {0xD4, 0x00}, R(PM | PX, 0, 0, 0, 0x0080), {{0x000080, {0xCD, 0xAB}}},
     {.sp = 0x01FD, .pc = 0x8002}, {{0x0001FE, {0xCD, 0xAB}}}, 7},
    // Index carries: reads pay, stores and RMW do not; a 16-bit index always pays.
    {"LDA abs,X no carry", {0xBD, 0x10, 0x20}, R(PM | PX, 0, 0xEF), {}, {.a = 0, .pc = 0x8003, .p = PM | PX | PZ}, {}, 4},
    {"LDA abs,X carry", {0xBD, 0x10, 0x20}, R(PM | PX, 0, 0xF0), {}, {.a = 0, .pc = 0x8003, .p = PM | PX | PZ}, {}, 5},
    {"LDA abs,Y 16-bit index no carry", {0xB9, 0x10, 0x20}, R(PM, 0, 0, 1), {}, {.a = 0, .pc = 0x8003, .p = PM | PZ}, {}, 5},
    {"LDA abs,X 16-bit A and index", {0xBD, 0x00, 0x20}, R(0, 0, 1), {{0x002001, {1, 0}}}, {.a = 1, .pc = 0x8003}, {}, 6},
    {"STA abs,X 16-bit A and index", {0x9D, 0x00, 0x20}, R(0, 0x1234, 1), {}, {.pc = 0x8003},
     {{0x002001, {0x34, 0x12}}}, 6},
    {"LDA (dp),Y pointer page carry", {0xB1, 0x00}, R(PM | PX, 0, 0, 0x01),
     {{0x000000, {0xFF, 0x20}}}, {.a = 0, .pc = 0x8002, .p = PM | PX | PZ}, {}, 6},
    {"STA (dp),Y pointer page carry", {0x91, 0x00}, R(PM | PX, 0x07, 0, 0x01),
     {{0x000000, {0xFF, 0x20}}}, {.pc = 0x8002}, {{0x002100, {0x07}}}, 6},
    {"INC abs,X with carry", {0xFE, 0xFF, 0x20}, R(PM | PX, 0, 0x01), {{0x002100, {0x41}}},
     {.pc = 0x8003}, {{0x002100, {0x42}}}, 7},
    {"EOR long,X never pays", {0x5F, 0xFF, 0x20, 0x00}, R(PM, 0xFF, 0x0001), {{0x002100, {0x0F}}},
     {.a = 0xF0, .pc = 0x8004, .p = PM | PN}, {}, 5},
};

const bool k_registered = [] {
    note_covered(k_wraps);
    note_covered(k_extras);
    return true;
}();

}  // namespace

TEST(CpuCoreModes, WrapsOfEveryAddressingMode) {
    for (const StepCase& k : k_wraps) run_step_case(k);
}

TEST(CpuCoreModes, DirectPageAndIndexCycleExtras) {
    for (const StepCase& k : k_extras) run_step_case(k);
}

// ---- the 16-bit hooks -------------------------------------------------------

namespace {

struct HookBus {
    FlatBus flat;
    int accept = 1;
    std::vector<std::string> log;

    static int read16(void* user, uint32_t lo, uint32_t hi, uint16_t* out) {
        auto* h = static_cast<HookBus*>(user);
        char b[64];
        std::snprintf(b, sizeof b, "r16 %06X %06X", lo, hi);
        h->log.push_back(b);
        if (!h->accept) return 0;
        *out = 0xBEEF;
        return 1;
    }
    static int write16(void* user, uint32_t lo, uint32_t hi, uint16_t v, int rmw) {
        auto* h = static_cast<HookBus*>(user);
        char b[64];
        std::snprintf(b, sizeof b, "w16 %06X %06X %04X %d", lo, hi, v, rmw);
        h->log.push_back(b);
        return h->accept;
    }
    static uint8_t read(void* user, uint32_t a) {
        auto* h = static_cast<HookBus*>(user);
        char b[32];
        std::snprintf(b, sizeof b, "r %06X", a);
        h->log.push_back(b);
        return FlatBus::read_cb(&h->flat, a);
    }
    static void write(void* user, uint32_t a, uint8_t v) {
        auto* h = static_cast<HookBus*>(user);
        char b[32];
        std::snprintf(b, sizeof b, "w %06X %02X", a, v);
        h->log.push_back(b);
        FlatBus::write_cb(&h->flat, a, v);
    }
};

struct HookCase {
    const char* what;
    std::vector<uint8_t> code;  // at $00:8000
    Regs in;
    std::vector<Bytes> mem;
    int accept;
    std::vector<std::string> log;  // every access of the step, in order
};

// Opcode and operand fetches never go to the hooks; data words, pointer
// words and vectors do; a declined word falls back to bytes (stores low
// first, read-modify-write high first); pushes and pulls never use them.
const HookCase k_hooks[] = {
    {"LDA abs 16 taken by the hook", {0xAD, 0x00, 0x20}, R(PX, 0, 0, 0, 0, 0x7E), {}, 1,
     {"r 008000", "r 008001", "r 008002", "r16 7E2000 7E2001"}},
    {"LDA abs 16 declined", {0xAD, 0x00, 0x20}, R(PX, 0, 0, 0, 0, 0x7E), {}, 0,
     {"r 008000", "r 008001", "r 008002", "r16 7E2000 7E2001", "r 7E2000", "r 7E2001"}},
    {"LDA dp word at $FFFF gives the wrapped pair", {0xA5, 0xFF}, R(PX, 0, 0, 0, 0xFF00), {}, 1,
     {"r 008000", "r 008001", "r16 00FFFF 000000"}},
    {"LDA # 16 offers the operand pair", {0xA9, 0x00, 0x00}, R(PX), {}, 1,
     {"r 008000", "r16 008001 008002"}},
    {"BIT # 16 reads its bytes directly", {0x89, 0x00, 0x00}, R(PX), {}, 1,
     {"r 008000", "r 008001", "r 008002"}},
    {"LDA (dp) 8-bit: pointer word hooked, data byte plain", {0xB2, 0x10}, R(PM | PX, 0, 0, 0, 0, 0x01), {}, 1,
     {"r 008000", "r 008001", "r16 000010 000011", "r 01BEEF"}},
    {"STA abs 16 plain store through the hook", {0x8D, 0x00, 0x20}, R(PX, 0x1234), {}, 1,
     {"r 008000", "r 008001", "r 008002", "w16 002000 002001 1234 0"}},
    {"STA abs 16 declined writes low then high", {0x8D, 0x00, 0x20}, R(PX, 0x1234), {}, 0,
     {"r 008000", "r 008001", "r 008002", "w16 002000 002001 1234 0", "w 002000 34", "w 002001 12"}},
    {"INC abs 16 declined writes high then low", {0xEE, 0x00, 0x20}, R(PX), {{0x002000, {0xFF, 0x00}}}, 0,
     {"r 008000", "r 008001", "r 008002", "r16 002000 002001", "r 002000", "r 002001",
      "w16 002000 002001 0100 1", "w 002001 01", "w 002000 00"}},
    {"ASL abs 8 never uses the hooks", {0x0E, 0x00, 0x20}, R(PM | PX), {{0x002000, {0x01}}}, 1,
     {"r 008000", "r 008001", "r 008002", "r 002000", "w 002000 02"}},
    {"PHA 16 pushes bytes", {0x48}, R(PX, 0x1234), {}, 1, {"r 008000", "w 0001FF 12", "w 0001FE 34"}},
    {"PEI pointer word is hooked, the push is not", {0xD4, 0x10}, R(PM | PX), {}, 1,
     {"r 008000", "r 008001", "r16 000010 000011", "w 0001FF BE", "w 0001FE EF"}},
    {"JMP (abs) pointer hooked", {0x6C, 0x00, 0x30}, R(PM | PX), {}, 1,
     {"r 008000", "r 008001", "r 008002", "r16 003000 003001"}},
    {"JML [abs] low word hooked, bank byte plain", {0xDC, 0x00, 0x30}, R(PM | PX), {}, 1,
     {"r 008000", "r 008001", "r 008002", "r16 003000 003001", "r 003002"}},
    {"COP vector fetch is hooked", {0x02, 0x00}, R(PM | PX), {}, 1,
     {"r 008000", "r 008001", "w 0001FF 00", "w 0001FE 80", "w 0001FD 02", "w 0001FC 30",
      "r16 00FFE4 00FFE5"}},
};

// A direct fetch map with the bookkeeping its owner keeps: plain fetches
// cost 8, fetches from banks $80-$FF cost 6.
struct OwnedFetchMap {
    CpuFetchMap map{};
    uint8_t last_byte = 0;
    uint32_t last = 0;
    uint32_t* last_ptr = &last;
    uint64_t cost = 0;
    uint32_t count = 0;
    OwnedFetchMap() {
        map.cost[0] = 8;
        map.cost[1] = 6;
        map.last_byte = &last_byte;
        map.last_address = &last_ptr;
        map.cost_sum = &cost;
        map.count = &count;
    }
    OwnedFetchMap(const OwnedFetchMap&) = delete;
    OwnedFetchMap& operator=(const OwnedFetchMap&) = delete;
};

}  // namespace

TEST(CpuCoreModes, SixteenBitHookProtocol) {
    for (const HookCase& k : k_hooks) {
        SCOPED_TRACE(k.what);
        HookBus h;
        h.accept = k.accept;
        for (const Bytes& m : k.mem)
            for (size_t i = 0; i < m.b.size(); i++) h.flat.mem[m.addr + i] = m.b[i];
        for (size_t i = 0; i < k.code.size(); i++) h.flat.mem[0x8000 + i] = k.code[i];
        CpuCore* c = cpu_new(&h, HookBus::read, HookBus::write);
        ASSERT_NE(c, nullptr);
        c->read16 = HookBus::read16;
        c->write16 = HookBus::write16;
        core_load(c, k.in);
        runOpcode(c);
        EXPECT_EQ(h.log, k.log);
        cpu_free(c);
    }
}

// With the code page given as a direct fetch page, the same steps make the
// same data accesses (and only those reach the callbacks), end with the
// same registers, and account every fetch they skipped: its byte, address,
// cost and count.
TEST(CpuCoreModes, DirectFetchPagesSkipOnlyTheFetches) {
    for (const HookCase& k : k_hooks) {
        SCOPED_TRACE(k.what);
        HookBus plain, direct;
        for (HookBus* h : {&plain, &direct}) {
            h->accept = k.accept;
            for (const Bytes& m : k.mem)
                for (size_t i = 0; i < m.b.size(); i++) h->flat.mem[m.addr + i] = m.b[i];
            for (size_t i = 0; i < k.code.size(); i++) h->flat.mem[0x8000 + i] = k.code[i];
        }
        CpuCore* a = cpu_new(&plain, HookBus::read, HookBus::write);
        CpuCore* b = cpu_new(&direct, HookBus::read, HookBus::write);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->fetch, nullptr);
        OwnedFetchMap owned;
        owned.map.page[0x008] = &direct.flat.mem[0x8000];
        b->fetch = &owned.map;
        for (CpuCore* c : {a, b}) {
            c->read16 = HookBus::read16;
            c->write16 = HookBus::write16;
            core_load(c, k.in);
        }
        const int na = runOpcode(a), nb = runOpcode(b);
        EXPECT_EQ(na, nb);
        EXPECT_EQ(cpu_get_p(a), cpu_get_p(b));
        EXPECT_EQ(std::vector<uint16_t>({a->a, a->x, a->y, a->sp, a->pc, a->dp, a->pb, a->db}),
                  std::vector<uint16_t>({b->a, b->x, b->y, b->sp, b->pc, b->dp, b->pb, b->db}));
        std::vector<std::string> rest;
        uint32_t fetched = 0, last_fetch = 0;
        for (const std::string& e : plain.log) {
            if (e.rfind("r 0080", 0) == 0) {
                fetched++;
                last_fetch = uint32_t(std::stoul(e.substr(2), nullptr, 16));
            } else {
                rest.push_back(e);
            }
        }
        EXPECT_EQ(direct.log, rest);
        EXPECT_EQ(owned.count, fetched);
        EXPECT_EQ(owned.cost, 8u * fetched);
        EXPECT_EQ(owned.last, last_fetch);
        EXPECT_EQ(owned.last_byte, direct.flat.mem[last_fetch]);
        cpu_free(a);
        cpu_free(b);
    }
}

// A page in banks $80-$FF is charged at the second cost; a page without a
// host pointer still fetches through the callback.
TEST(CpuCoreModes, DirectFetchCostByBankAndNullPages) {
    HookBus h;
    h.flat.poke(0x808FFF, {0xA9, 0x34, 0x12});  // LDA #$1234 across a page end
    CpuCore* c = cpu_new(&h, HookBus::read, HookBus::write);
    ASSERT_NE(c, nullptr);
    OwnedFetchMap owned;
    owned.map.page[0x808] = &h.flat.mem[0x808000];
    c->fetch = &owned.map;
    core_load(c, R(PX));
    c->pb = 0x80;
    c->pc = 0x8FFF;
    runOpcode(c);
    EXPECT_EQ(c->a, 0x1234);
    EXPECT_EQ(owned.count, 1u);
    EXPECT_EQ(owned.cost, 6u);
    EXPECT_EQ(owned.last, 0x808FFFu);
    EXPECT_EQ(owned.last_byte, 0xA9);
    EXPECT_EQ(h.log, std::vector<std::string>({"r 809000", "r 809001"}));
    cpu_free(c);
}

// ---- the two ways into an opcode -------------------------------------------

namespace {

// Every field the step may change, packed for comparison.
std::vector<int> reg_file(const CpuCore* c) {
    return {c->a, c->x, c->y, c->sp, c->pc, c->dp, c->pb, c->db, cpu_get_p(c), c->flag_e, c->waiting, c->stopped};
}

}  // namespace

// runOpcode reaches an opcode through a table with one step per opcode and
// width pair, and cpu_execute runs that step and takes back its base count
// and profile entry. Over random registers and memory, every opcode at every
// width pair (and in emulation mode) must make the same accesses through
// both, the step's only extra being its opcode fetch, and leave the same
// registers; the step's cycles exceed the executed extras by one base count
// per opcode, the same at every width, and only the step is profiled.
TEST(CpuCoreModes, StepAndExecuteAgreeOnEveryOpcodeAndWidth) {
    CoreOnBus a, b;
    cpu_set_brk_log(a.c, 0);
    cpu_set_brk_log(b.c, 0);
    uint32_t seed = 0x9E3779B9u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (uint32_t i = 0; i < (1u << 24); i++) a.bus.mem[i] = b.bus.mem[i] = uint8_t(next() >> 11);
    // Widths as P bits; the last row is emulation mode, whose widths are 8-bit.
    const struct {
        uint8_t p;
        uint8_t e;
    } k_modes[] = {{0, 0}, {PX, 0}, {PM, 0}, {PM | PX, 0}, {PM | PX, 1}};
    for (int op = 0; op < 256; op++) {
        int base = -1;
        for (const auto& mode : k_modes) {
            for (int round = 0; round < 4; round++) {
                const uint32_t at = (next() & 0xFF0000) | 0x8000 | (next() & 0x7FFF);
                CpuCore* const c = a.c;
                c->flag_e = mode.e;
                cpu_set_p(c, uint8_t((next() & 0xCF) | mode.p));
                c->a = uint16_t(next());
                c->x = uint16_t(next());
                c->y = uint16_t(next());
                c->sp = uint16_t(next());
                c->dp = uint16_t(next() & (round & 1 ? 0xFF00 : 0xFFFF));  // aligned and not
                c->db = uint8_t(next());
                cpu_set_p(c, cpu_get_p(c));  // the width rule on the new X, Y and SP
                c->pb = uint8_t(at >> 16);
                c->pc = uint16_t(at);
                c->waiting = c->stopped = 0;
                b.c->flag_e = c->flag_e;
                cpu_set_p(b.c, cpu_get_p(c));
                b.c->a = c->a;
                b.c->x = c->x;
                b.c->y = c->y;
                b.c->sp = c->sp;
                b.c->dp = c->dp;
                b.c->db = c->db;
                b.c->pb = c->pb;
                b.c->pc = c->pc;
                b.c->waiting = b.c->stopped = 0;
                a.bus.mem[at] = b.bus.mem[at] = uint8_t(op);
                a.bus.reads.clear();
                a.bus.writes.clear();
                b.bus.reads.clear();
                b.bus.writes.clear();
                a.bus.record = b.bus.record = true;
                const int n = runOpcode(a.c);
                b.c->pc = uint16_t(b.c->pc + 1);
                b.c->cycles = 0;
                const uint32_t page = at >> 8;
                const uint64_t steps = cpu_profile_page_steps(page), cycles = cpu_profile_page_cycles(page);
                cpu_execute(b.c, uint8_t(op));
                EXPECT_EQ(cpu_profile_page_steps(page), steps) << "an execute is not a profiled step";
                EXPECT_EQ(cpu_profile_page_cycles(page), cycles);
                a.bus.record = b.bus.record = false;
                SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << op << " p=$" << int(mode.p)
                                                << " e=" << int(mode.e) << " round " << round);
                ASSERT_FALSE(a.bus.reads.empty());
                EXPECT_EQ(a.bus.reads[0], at);
                EXPECT_EQ(std::vector<uint32_t>(a.bus.reads.begin() + 1, a.bus.reads.end()), b.bus.reads);
                EXPECT_EQ(a.bus.writes, b.bus.writes);
                EXPECT_EQ(reg_file(a.c), reg_file(b.c));
                const int extra = n - b.c->cycles;
                if (base < 0) base = extra;
                EXPECT_EQ(extra, base);
                EXPECT_EQ(n, a.c->cycles);
            }
        }
    }
}
