// The 28-byte register block: one transfer, fixed layout, both directions.
#include "tests/cpu/core65816/cpu_test_util.h"

#include "core/util/state_stream.h"

namespace {

void fill(CpuCore* c) {
    c->a = 0x1122;
    c->x = 0x3344;
    c->y = 0x5566;
    c->sp = 0x7788;
    c->pc = 0x99AA;
    c->dp = 0xBBCC;
    c->pb = 0xDD;
    c->db = 0xEE;
    c->flag_c = 1;
    c->flag_z = 0;
    c->flag_v = 1;
    c->flag_n = 0;
    c->flag_i = 1;
    c->flag_d = 1;
    c->flag_x = 0;
    c->flag_m = 1;
    c->flag_e = 0;
    c->irq_request = 1;
    c->nmi_request = 0;
    c->waiting = 1;
    c->stopped = 1;
    c->brk_log = 0;
}

// Counts transfer calls around the memory form.
int g_transfers;
StateTransferFn g_inner;
void counting_transfer(StateStream* s, void* p, size_t n) {
    g_transfers++;
    g_inner(s, p, n);
}

}  // namespace

TEST(CpuCoreState, LayoutAndRoundTrip) {
    CoreOnBus src;
    fill(src.c);
    uint8_t buf[64] = {};
    StateStream s;
    state_stream_memory(&s, buf, sizeof buf, true);
    g_inner = s.transfer;
    s.transfer = counting_transfer;
    g_transfers = 0;
    EXPECT_EQ(cpu_state(src.c, &s), 1);
    EXPECT_EQ(g_transfers, 1);
    EXPECT_EQ(s.position, CPU_CORE_STATE_SIZE);

    const uint8_t expect[28] = {0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88, 0x77, 0xAA, 0x99,
                                0xCC, 0xBB, 0xDD, 0xEE, 1,    0,    1,    0,    1,    1,
                                0,    1,    0,    1,    0,    1,    1,    0};
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 28), std::vector<uint8_t>(expect, expect + 28));
    EXPECT_EQ(buf[28], 0);
    // Saving leaves the live core as it was.
    EXPECT_EQ(src.c->a, 0x1122);
    EXPECT_EQ(src.c->brk_log, 0);

    CoreOnBus dst;
    dst.c->cycles = 5;
    StateStream l;
    state_stream_memory(&l, buf, sizeof buf, false);
    EXPECT_EQ(cpu_state(dst.c, &l), 1);
    EXPECT_EQ(l.position, CPU_CORE_STATE_SIZE);
    uint8_t again[28];
    StateStream s2;
    state_stream_memory(&s2, again, sizeof again, true);
    cpu_state(dst.c, &s2);
    EXPECT_EQ(std::vector<uint8_t>(again, again + 28), std::vector<uint8_t>(expect, expect + 28));
    // Neither the cycle count nor the callbacks travel.
    EXPECT_EQ(dst.c->cycles, 5);
    EXPECT_EQ(dst.c->user, &dst.bus);
    EXPECT_EQ(dst.c->read, FlatBus::read_cb);
}

TEST(CpuCoreState, ShortOrDamagedLoads) {
    uint8_t block[28] = {};
    block[0] = 0x34;
    block[14] = 0x05;  // a damaged flag byte
    block[22] = 0xFF;
    block[27] = 0x01;

    // A stream that ends early leaves the core untouched.
    CoreOnBus t;
    fill(t.c);
    StateStream s;
    state_stream_memory(&s, block, 27, false);
    EXPECT_EQ(cpu_state(t.c, &s), 0);
    EXPECT_EQ(t.c->a, 0x1122);
    EXPECT_EQ(t.c->stopped, 1);

    // Flag and line bytes load as 0 or 1 whatever the file holds.
    state_stream_memory(&s, block, 28, false);
    EXPECT_EQ(cpu_state(t.c, &s), 1);
    EXPECT_EQ(t.c->a, 0x0034);
    EXPECT_EQ(t.c->flag_c, 1);
    EXPECT_EQ(t.c->flag_e, 1);
    EXPECT_EQ(t.c->flag_z, 0);
    EXPECT_EQ(t.c->brk_log, 1);
}
