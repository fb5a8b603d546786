// The register trace: stamping, sources and the per-frame read.
#include <gtest/gtest.h>

#include <vector>

#include "ppu_scene.h"

namespace {

struct TraceFixture : ::testing::Test {
    Ppu* p = ppu_create();
    int32_t frame = 0;
    uint16_t vline = 0, hpos = 0;
    void SetUp() override {
        ppu_reset(p);
        {
            const PpuSystemLink link_{p, &vline, &hpos, &frame};
            ppu_set_system_link(&link_);
        }
    }
    void TearDown() override {
        ppu_set_system_link(nullptr);
        ppu_free(p);
        reg_write_source = REG_SRC_CPU;
    }
    std::vector<RegTraceEntry> read(uint32_t f, int cap = 1000, int32_t* trunc = nullptr) {
        std::vector<RegTraceEntry> out(size_t(cap > 0 ? cap : 1));
        uint32_t n = reg_trace_read_frame(f, out.data(), cap, trunc);
        out.resize(n);
        return out;
    }
};

TEST_F(TraceFixture, SourcesAndFilteredPorts) {
    frame = 1000;
    const uint32_t before = reg_trace_count();
    reg_write_source = REG_SRC_DMA;
    ppu_write_register(p, 0x00, 0x0F);
    reg_write_source = REG_SRC_REPLAY;
    ppu_write_register(p, 0x00, 0x8F);
    reg_write_source = REG_SRC_CPU;
    // The memories' data ports and the read-only range are not traced.
    ppu_write_register(p, 0x04, 1);
    ppu_write_register(p, 0x18, 1);
    ppu_write_register(p, 0x19, 1);
    ppu_write_register(p, 0x22, 1);
    ppu_write_register(p, 0x34, 1);
    ppu_write_register(p, 0x21, 1); // CGADD is
    reg_trace_record(0x420C, 0x03); // the CPU I/O writer's HDMAEN entry
    EXPECT_EQ(reg_trace_count() - before, 4u);
    std::vector<RegTraceEntry> e = read(1000);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].addr, 0x2100);
    EXPECT_EQ(e[0].source, REG_SRC_DMA);
    EXPECT_EQ(e[1].source, REG_SRC_REPLAY);
    EXPECT_EQ(e[1].value, 0x8F);
    EXPECT_EQ(e[2].addr, 0x2121);
    EXPECT_EQ(e[3].addr, 0x420C);
    for (const RegTraceEntry& x : e) EXPECT_EQ(x.line, 0); // guest writes before drawing
}

TEST_F(TraceFixture, LineStampsAndLateWrites) {
    uint32_t fb[256 * 224];
    ppu_set_output(p, fb, 1024, 1);
    frame = 2000;
    ppu_write_register(p, 0x2C, 0x01);  // during the frame run: line 0
    ppu_render_line(p, 0);
    ppu_write_register(p, 0x2C, 0x02);  // applied before line 1 is drawn: 1
    ppu_render_line(p, 1);
    ppu_write_register(p, 0x2C, 0x03);  // an HDMA write after line 1: 2
    for (int l = 2; l <= 224; l++) ppu_render_line(p, l);
    ppu_write_register(p, 0x2C, 0x04);  // end of the replay: 225
    frame = 2001;
    ppu_write_register(p, 0x2C, 0x05);  // the next frame's run: line 0

    std::vector<RegTraceEntry> f0 = read(2000);
    ASSERT_EQ(f0.size(), 3u);
    EXPECT_EQ(f0[0].line, 0);
    EXPECT_EQ(f0[1].line, 1);
    EXPECT_EQ(f0[2].line, 2);

    // Frame 2001 lists the late write of 2000 first, as line -1.
    std::vector<RegTraceEntry> f1 = read(2001);
    ASSERT_EQ(f1.size(), 2u);
    EXPECT_EQ(f1[0].value, 0x04);
    EXPECT_EQ(f1[0].line, -1);
    EXPECT_EQ(f1[0].frame, 2001u);
    EXPECT_EQ(f1[1].value, 0x05);
    EXPECT_EQ(f1[1].line, 0);

    int16_t line = 99;
    uint32_t fr = 0;
    reg_trace_position(&fr, &line);
    EXPECT_EQ(fr, 2001u);
    EXPECT_EQ(line, 0);
    reg_trace_position(nullptr, nullptr);

    // Capacity limits the copy.
    EXPECT_EQ(read(2001, 1).size(), 1u);
}

TEST_F(TraceFixture, RingEviction) {
    frame = 3000;
    ppu_write_register(p, 0x2D, 0x11);
    frame = 3001;
    for (uint32_t i = 0; i < REG_TRACE_CAPACITY; i++) reg_trace_record(0x2100, uint8_t(i));
    EXPECT_GE(reg_trace_count(), REG_TRACE_CAPACITY + 1);
    int32_t trunc = -1;
    EXPECT_EQ(read(3000, 10, &trunc).size(), 0u); // all overwritten
    EXPECT_EQ(trunc, 1);
    // A read with capacity 0 copies nothing and still reports.
    trunc = -1;
    EXPECT_EQ(reg_trace_read_frame(3000, nullptr, 0, &trunc), 0u);
    EXPECT_EQ(trunc, 1);
    // The newest frame is whole: its oldest retained entry is its own.
    trunc = -1;
    EXPECT_EQ(read(3001, 10, &trunc).size(), 10u);
    EXPECT_EQ(trunc, 1); // frame 3001 is later than 3000, its start may be lost
    trunc = -1;
    read(3002, 1, &trunc);
    EXPECT_EQ(trunc, 0); // frame 3001 entries are all within frame 3001: nothing of 3002 was lost
}

} // namespace
