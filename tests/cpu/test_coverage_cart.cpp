// Coverage capture end to end: the headless runner on a cart that calls a
// routine it copied to work RAM and jumps through a pointer, with capture
// switched on by the environment.
#include <dirent.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/run_output.h"

namespace {

// The assignments in env stand in front of the command, so they reach the runner's process and
// leave the test's own environment alone. Standard error is dropped, so two runs are compared by
// standard output alone.
std::string run(const std::string& env) {
    return run_output(env + " " + ZEP_CART_RUN + " " + ZEP_TEST_CARTS_DIR + "/coverage_gaps.sfc --frames 10 2>/dev/null");
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The one file in `dir` with this ending.
std::string find_file(const std::string& dir, const std::string& ending) {
    DIR* d = opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        // Comparing the tail keeps the two capture files apart: "a.jsonl" ends in "jsonl", so a
        // search for ".json" passes it over. A name equal to the ending itself does not count, and
        // the result stays empty when nothing matches.
        if (n.size() > ending.size() && n.compare(n.size() - ending.size(), ending.size(), ending) == 0)
            found = dir + "/" + n;
    }
    closedir(d);
    return found;
}

// The key must start a line after the first, because the search includes the newline before it.
// For "cycles" the number begins eight characters on: newline, six letters and the equals sign. An
// absent key gives 0, which the caller's check for more than zero then catches.
uint64_t value_of(const std::string& out, const std::string& key) {
    const size_t at = out.find("\n" + key + "=");
    return at == std::string::npos ? 0 : std::stoull(out.substr(at + key.size() + 2));
}

TEST(CoverageCart, CaptureWritesBothFilesAndCostsAddUpToTheCpusCycles) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/zep_cov_cart_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string on = run(std::string("ORVIK_TIER2_CAPTURE=1 ORVIK_COVERAGE_DIR=") + dir);
    const std::string off = run("ORVIK_TIER2_CAPTURE=0");
    EXPECT_EQ(on, off) << "capture changed the run";
    const uint64_t cycles = value_of(on, "cycles");
    ASSERT_GT(cycles, 0u) << on;

    const std::string sub = std::string(dir) + "/zep_cart_run";
    const std::string manifest = find_file(sub, ".json");
    const std::string journal = find_file(sub, ".jsonl");
    ASSERT_FALSE(manifest.empty());
    ASSERT_FALSE(journal.empty());
    const nlohmann::json j = nlohmann::json::parse(slurp(manifest));
    EXPECT_EQ(j["checkpoint_complete"], true);
    EXPECT_EQ(j["identity"]["mapper"], "lorom");
    EXPECT_EQ(j["identity"]["build_digest"].get<std::string>().size(), 64u);
    EXPECT_EQ(j["dropped_cost_samples"], 0);
    uint64_t sum = 0, count = 0;
    for (const auto& c : j["costs"]) {
        sum += c["guest_cycles"].get<uint64_t>();
        count += c["interpreted_instructions"].get<uint64_t>();
    }
    EXPECT_EQ(sum, cycles) << "every interpreted cycle is in the cost rows";
    EXPECT_GT(count, 0u);

    bool call_gap = false, goto_gap = false;
    for (const auto& d : j["discoveries"]) {
        if (d["site_kind"] == "call_gap" && d["target_pc24"] == "0x7E2000") call_gap = d["observed_hits"] > 0;
        if (d["site_kind"] == "goto_gap") goto_gap = d["observed_hits"] > 0;
    }
    EXPECT_TRUE(call_gap) << j["discoveries"].dump();
    EXPECT_TRUE(goto_gap) << j["discoveries"].dump();
    ASSERT_EQ(j["ram_routines"].size(), 1u);
    const auto& r = j["ram_routines"][0];
    EXPECT_EQ(r["entry_pc24"], "0x7E2000");
    // Twelve hex digits are six bytes: A9 5A, 8D 00 03, 6B. The one-byte immediate implies an
    // 8-bit accumulator, and the address $0300 is stored low byte first.
    EXPECT_EQ(r["bytes"].get<std::string>().substr(0, 12), "A95A8D00036B");  // LDA #$5A / STA $0300 / RTL
    EXPECT_EQ(r["nondeterministic"], false);

    // The journal: one row per discovery, each a JSON object.
    std::istringstream rows(slurp(journal));
    int n = 0;
    for (std::string line; std::getline(rows, line); ++n)
        EXPECT_EQ(nlohmann::json::parse(line)["schema"], "orvik tier2 discovery v2");
    EXPECT_EQ(n, 2) << "each site's first observation";
    EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
}

}  // namespace
