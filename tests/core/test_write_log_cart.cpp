// The address write log on a cart of its own through the headless runner:
// each road a store can take into $7E:1000-$10FF, and the state dump
// leaving the run exactly as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/run_output.h"

namespace {

std::string run(const std::string& env) {
    return run_output(env + " " + ZEP_CART_RUN + " " + ZEP_TEST_CARTS_DIR + "/wlog_bus.sfc --frames 10 2>/dev/null");
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The log's lines that did not come from CART_INIT clearing work RAM.
std::string stores(const std::string& log) {
    std::istringstream in(log);
    std::string out;
    for (std::string l; std::getline(in, l);)
        if (l.find("=00 w1") == std::string::npos) out += l.substr(0, l.find(" interp")) + l.substr(l.find(" via=") == std::string::npos ? l.size() : l.find(" via=")) + "\n";
    return out;
}

TEST(WriteLogCart, EveryRoadIntoTheRangeIsLogged) {
    char dir[] = "/tmp/zep_wlog_cart_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/addr.log";
    const std::string plain = run("ORVIK_WLOG_ADDR=1000:10FF:" + log);
    // The CPU's own store, the DMA unit writing the A bus, WMDATA.
    EXPECT_EQ(stores(slurp(log)), "f3      00:1000=55 w1\n"
                                  "f3      7E:1010=30 w1 via=snes_write\n"
                                  "f3      7E:1011=30 w1 via=snes_write\n"
                                  "f3      7E:1012=30 w1 via=snes_write\n"
                                  "f3      7E:1013=30 w1 via=snes_write\n"
                                  "f3      7E:1080=AA w1 via=wmdata\n");
    // The clear through WMDATA is logged too, one line per byte in range.
    EXPECT_NE(slurp(log).find("7E:10FF=00 w1"), std::string::npos);

    // The interpreter stores a word byte by byte: the high byte of the word
    // at $1FFF is a byte store to $2000.
    const std::string high = std::string(dir) + "/high.log";
    run("ORVIK_WLOG_ADDR=2000:2000:" + high);
    EXPECT_EQ(stores(slurp(high)), "f3      00:2000=BE w1\n");

    // With the register dump, and with no log at all, the run is the same.
    const std::string dumped = run("ORVIK_WLOG_STATE=1 ORVIK_WLOG_ADDR=1000:10FF:" + log);
    EXPECT_NE(slurp(log).find(" A=0055 X=0000 Y=0000 S=1FFF D=0000 DB=00 M=1 Xf=0 IPC="), std::string::npos);
    const std::string off = run("");
    EXPECT_EQ(dumped, plain);
    EXPECT_EQ(off, plain);
    EXPECT_NE(plain.find("wram_sha256="), std::string::npos);
    EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
}

}  // namespace
