// Seeded mutation driver: runs every file of a corpus folder through the
// target, then mutates them (bit flips, interesting values, inserts,
// deletes, copies, splices, truncation) until the time is up. The same seed
// gives the same sequence of inputs, so a failure found in CI reproduces.
//
//   fuzz_NAME [--corpus DIR] [--seconds S | --runs N] [--seed N] [--max-size BYTES]
//
// --runs N stops after N mutated inputs whatever the time, so that a run
// (the test command's) does the same work on a fast machine and a loaded
// one; without it the run lasts --seconds.
//
// Prints "NAME: execs=N" on standard error when done; a finding aborts under
// the sanitizers (or crashes) with the input that caused it written to
// "fuzz-crash-NAME.bin" first, in $TMPDIR when set, else next to the
// program (in the build tree), never in the working directory; its path is
// printed on standard error.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz/fuzz_entry.h"

#ifdef ZEP_FUZZ_WIRE
#include "frontend/frontend_wire.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
    std::string corpus;
    double seconds = 2.0;
    uint64_t runs = 0;  // mutated inputs; 0: until the time is up
    uint32_t seed = 1;
    size_t max_size = 1 << 16;
};

std::vector<Bytes> load_corpus(const std::string& dir) {
    std::vector<Bytes> out;
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return out;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());  // stable order: same seed, same run
    for (const auto& p : files) {
        std::ifstream f(p, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return out;
}

const uint8_t k_interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x20, 0x40, '=', '\n', '"', '[', '.', '/'};

void mutate(Bytes& b, const std::vector<Bytes>& corpus, std::mt19937& rng, size_t max_size) {
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : size_t(0); };
    const int rounds = 1 + int(rng() % 4);
    for (int r = 0; r < rounds; ++r) {
        switch (rng() % 8) {
        case 0:  // flip one bit
            if (!b.empty()) b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:  // an interesting byte
            if (!b.empty()) b[pick(b.size())] = k_interesting[pick(sizeof k_interesting)];
            break;
        case 2:  // random byte
            if (!b.empty()) b[pick(b.size())] = uint8_t(rng());
            break;
        case 3: {  // insert a few random bytes
            const size_t n = 1 + pick(8);
            const size_t at = pick(b.size() + 1);
            Bytes ins(n);
            for (auto& c : ins) c = uint8_t(rng());
            b.insert(b.begin() + long(at), ins.begin(), ins.end());
            break;
        }
        case 4: {  // delete a range
            if (b.empty()) break;
            const size_t at = pick(b.size());
            const size_t n = 1 + pick(std::min<size_t>(b.size() - at, 16));
            b.erase(b.begin() + long(at), b.begin() + long(at + n));
            break;
        }
        case 5: {  // copy a range over another place
            if (b.size() < 2) break;
            const size_t from = pick(b.size()), to = pick(b.size());
            const size_t n = 1 + pick(std::min(b.size() - from, b.size() - to));
            std::memmove(b.data() + to, b.data() + from, n);
            break;
        }
        case 6: {  // splice with another corpus entry
            if (corpus.empty()) break;
            const Bytes& o = corpus[pick(corpus.size())];
            const size_t cut = pick(b.size() + 1), from = pick(o.size() + 1);
            b.resize(cut);
            b.insert(b.end(), o.begin() + long(from), o.end());
            break;
        }
        case 7:  // truncate
            b.resize(pick(b.size() + 1));
            break;
        }
    }
    if (b.size() > max_size) b.resize(max_size);
}

// The input being run, for the crash handler: written with plain system
// calls, then the signal is raised again with its default action.
struct Current {
    const Bytes* bytes = nullptr;
    char path[512] = {};
    char note[600] = {};  // "NAME: failing input written to PATH\n"
    int report_fd = STDERR_FILENO;
} s_cur;

// Where a failing input goes: $TMPDIR, else the program's own folder.
std::string crash_folder() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp) return tmp;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && self.has_parent_path()) return self.parent_path().string();
    return "/tmp";
}

void on_crash(int sig) {
    if (s_cur.bytes) {
        const int fd = ::open(s_cur.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const uint8_t* p = s_cur.bytes->data();
            size_t left = s_cur.bytes->size();
            while (left > 0) {
                const ssize_t n = ::write(fd, p, left);
                if (n <= 0) break;
                p += n;
                left -= size_t(n);
            }
            ::close(fd);
            const ssize_t said = ::write(s_cur.report_fd, s_cur.note, std::strlen(s_cur.note));
            (void)said;
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZEP_FUZZ_WIRE
    console_wire();
#endif
    // Targets may silence standard error for their own noise; the report
    // goes to a copy taken before any of them runs.
    FILE* report = fdopen(dup(STDERR_FILENO), "w");
    if (!report) report = stderr;
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has = i + 1 < argc;
        if (a == "--corpus" && has) o.corpus = argv[++i];
        else if (a == "--seconds" && has) o.seconds = std::atof(argv[++i]);
        else if (a == "--runs" && has) o.runs = std::strtoull(argv[++i], nullptr, 0);
        else if (a == "--seed" && has) o.seed = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        else if (a == "--max-size" && has) o.max_size = size_t(std::strtoull(argv[++i], nullptr, 0));
        else {
            std::fprintf(stderr, "usage: %s [--corpus DIR] [--seconds S | --runs N] [--seed N] [--max-size BYTES]\n", argv[0]);
            return 2;
        }
    }
    const char* name = std::strrchr(argv[0], '/') ? std::strrchr(argv[0], '/') + 1 : argv[0];

    std::vector<Bytes> corpus = load_corpus(o.corpus);
    if (corpus.empty()) corpus.push_back(Bytes{});
    uint64_t execs = 0;
    static Bytes current;
    std::snprintf(s_cur.path, sizeof s_cur.path, "%s/fuzz-crash-%s.bin", crash_folder().c_str(), name);
    std::snprintf(s_cur.note, sizeof s_cur.note, "%s: failing input written to %s\n", name, s_cur.path);
    s_cur.report_fd = fileno(report);
    s_cur.bytes = &current;
    // Under AddressSanitizer its own handlers report faults and then abort,
    // so only the abort is caught there.
#if defined(__SANITIZE_ADDRESS__)
    std::signal(SIGABRT, on_crash);
#else
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, on_crash);
#endif
    for (const Bytes& b : corpus) {
        current = b;
        zep_fuzz_one(current.data(), current.size());
        ++execs;
    }
    std::mt19937 rng(o.seed);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(o.seconds));
    uint64_t mutated = 0;
    auto more = [&] { return o.runs ? mutated < o.runs : std::chrono::steady_clock::now() < end; };
    while (more()) {
        for (int batch = 0; batch < 64 && (!o.runs || mutated < o.runs); ++batch) {
            current = corpus[rng() % corpus.size()];
            mutate(current, corpus, rng, o.max_size);
            zep_fuzz_one(current.data(), current.size());
            ++execs;
            ++mutated;
        }
    }
    std::fprintf(report, "%s: execs=%llu\n", name, (unsigned long long)execs);
    std::fflush(report);
    return 0;
}
