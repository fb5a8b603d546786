// The audio trace recorder: drop runs, port flags, event rings and the WAV
// dump. The recorder is process-wide, so checks work on differences.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apu/audio_trace.h"
#include "apu_fake_host.h"

// Feeds made-up samples, port accesses and consume calls to the audio trace recorder and checks
// the counters, events and WAV bytes that come back. Several tests bracket their calls with two
// snapshots from this helper, while the port event and WAV tests ask for the current total first
// and read from there. Records stay behind for later tests, so a new test must not expect counters
// to start at zero.
static AudioTraceCounters counters() {
    AudioTraceCounters c;
    audio_trace_counters(&c);
    return c;
}

TEST(AudioTrace, LongDropStreakIsOneGrowingRun) {
    const AudioTraceCounters before = counters();
    for (int i = 0; i < 20000; i++) audio_trace_sample(1000, 0, 1, 8192);
    const AudioTraceCounters after = counters();
    EXPECT_EQ(after.drop_runs - before.drop_runs, 1u);
    EXPECT_EQ(after.dropped - before.dropped, 20000u);
    EXPECT_EQ(after.dropped_audible - before.dropped_audible, 20000u);
    AudioTraceEvent ev;
    uint64_t first = 0;
    // The open run's value doubles as its event index, so the event must be fetched before a
    // stored frame closes the run and turns that value into -1.
    ASSERT_EQ(audio_trace_copy_events(static_cast<uint64_t>(after.open_drop_run), 1, &ev, &first), 1);
    EXPECT_EQ(ev.type, AUDIO_EV_DROP_RUN);
    EXPECT_EQ(ev.extra, 20000u);
    audio_trace_sample(0, 0, 0, 100);  // a stored frame closes the run
    EXPECT_EQ(counters().open_drop_run, -1);
    // Quiet dropped frames are not audible.
    audio_trace_sample(256, -256, 1, 8192);
    EXPECT_EQ(counters().dropped_audible, after.dropped_audible);
}

TEST(AudioTrace, LatchOfZeroSetsNoUnreadFlag) {
    const AudioTraceCounters before = counters();
    // Clears an unread value that another test may have left on port 2, which the first latch
    // would otherwise count as overwriting.
    audio_trace_spc_port_read(2, 0);  // start from a read port
    audio_trace_port_latch(2, 0);
    audio_trace_port_latch(2, 5);  // no overwrite: the zero was not "unread"
    audio_trace_port_latch(2, 6);  // overwrites the unread 5
    EXPECT_EQ(counters().port_overwrites[2] - before.port_overwrites[2], 1u);
}

TEST(AudioTrace, RepeatedSpcReadsOfAnUnchangedPortRecordOnce) {
    // The latch makes the first of the ten reads news, so it is recorded; the nine repeats only
    // raise the read count.
    audio_trace_port_latch(1, 0x42);
    const AudioTraceCounters before = counters();
    for (int i = 0; i < 10; i++) audio_trace_spc_port_read(1, 0x42);
    const AudioTraceCounters after = counters();
    EXPECT_EQ(after.spc_port_reads - before.spc_port_reads, 10u);
    EXPECT_EQ(after.spc_port_reads_recorded - before.spc_port_reads_recorded, 1u);
}

TEST(AudioTrace, PortEventsCarryFrameAndAnnotations) {
    g_fake_host.frame_counter = 77;
    audio_trace_set_port_hook([](uint16_t* a, uint16_t* b) {
        *a = 200;
        *b = 1000;
    });
    // Port 7 comes back as port 3, its low two bits.
    audio_trace_cpu_port_write(7, 0x99);
    audio_trace_set_port_hook(nullptr);
    uint64_t first = 0, total = 0;
    AudioTracePortEvent ev;
    // A capacity of 0 copies nothing and only fetches the total.
    audio_trace_copy_port_events(0, 0, &ev, &first, &total);
    ASSERT_GT(total, 0u);
    // ev has room for one event, so the start must stay at total - 1 although the call allows
    // four.
    ASSERT_EQ(audio_trace_copy_port_events(total - 1, 4, &ev, &first, &total), 1);
    EXPECT_EQ(ev.type, AUDIO_EV_CPU_PORT_WRITE);
    EXPECT_EQ(ev.port, 3);
    EXPECT_EQ(ev.value, 0x99);
    EXPECT_EQ(ev.frame, 77u);
    EXPECT_EQ(ev.note0, 200);
    EXPECT_EQ(ev.note1, 1000);
}

TEST(AudioTrace, WavDump) {
    const std::string path = ::testing::TempDir() + "zep_trace.wav";
    uint64_t first = 1, n = 1;
    EXPECT_EQ(audio_trace_dump_wav("", -1, 0, &first, &n), -1);
    EXPECT_EQ(first + n, 0u);
    // Starting at the newest sample gives an empty data chunk.
    uint64_t produced = 0;
    audio_trace_totals(&produced, nullptr);
    ASSERT_EQ(audio_trace_dump_wav(path.c_str(), static_cast<int64_t>(produced), 0, &first, &n), 0);
    EXPECT_EQ(n, 0u);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> b(100);
    const size_t len = fread(b.data(), 1, b.size(), f);
    fclose(f);
    EXPECT_EQ(len, 44u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data()), 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    EXPECT_EQ(b[4], 36);
    EXPECT_EQ(b[24] | b[25] << 8 | b[26] << 16, 32040);
    // The last two samples, as written.
    audio_trace_sample(0x1234, -2, 0, 1);
    audio_trace_sample(7, 8, 0, 1);
    audio_trace_totals(&produced, nullptr);
    ASSERT_EQ(audio_trace_dump_wav(path.c_str(), static_cast<int64_t>(produced - 2), 10, &first, &n), 0);
    EXPECT_EQ(n, 2u);
    f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A 44-byte header plus two stereo frames of 4 bytes each makes 52.
    EXPECT_EQ(fread(b.data(), 1, b.size(), f), 52u);
    fclose(f);
    EXPECT_EQ(b[44] | b[45] << 8, 0x1234);
    // The cast restores the sign: the bytes combine to the int 65534, which is -2 only as 16 bits.
    EXPECT_EQ(static_cast<int16_t>(b[46] | b[47] << 8), -2);
    remove(path.c_str());
}

TEST(AudioTrace, ConsumePeakHasAFloor) {
    EXPECT_GE(audio_trace_consume_peak(), 534u);
    audio_trace_consume(0, 9000, 0);
    EXPECT_EQ(audio_trace_consume_peak(), 9000u);
}
