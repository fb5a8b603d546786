#include "frontend/frontend_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

static std::vector<uint8_t> xorshift_bytes(size_t size, uint32_t s) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i + 4 <= size; i += 4) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        out[i] = static_cast<uint8_t>(s);
        out[i + 1] = static_cast<uint8_t>(s >> 8);
        out[i + 2] = static_cast<uint8_t>(s >> 16);
        out[i + 3] = static_cast<uint8_t>(s >> 24);
    }
    return out;
}

std::vector<uint8_t> test_image() { return xorshift_bytes(0x300000, 0x2545F491u); }
std::vector<uint8_t> other_image(size_t size, uint32_t seed) { return xorshift_bytes(size, seed); }

// Under the run's own temporary folder (the test main makes one per
// process and removes it at exit), never in the build or source tree.
static fs::path scratch_root() { return fs::temp_directory_path() / "test-scratch"; }

std::string scratch_dir(const char* name) {
    // ctest runs each case as its own process, several at once: the pid keeps
    // cases that use the same name apart.
    fs::path p = scratch_root() / (std::string(name) + "_" + std::to_string(getpid()));
    std::error_code ec;
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(p, ec);
    fs::create_directories(p);
    return p.string();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

uint32_t reference_crc32(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>

extern char** environ;

ProcessResult run_program(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<EnvVar>& env, const std::string& cwd, bool bound_by_permissions) {
    // ctest runs test cases as parallel processes: every process gets its
    // own output files and home directory, so runs never see each other's.
    static unsigned s_runs = 0;
    const std::string tag = std::to_string(s_runs++);
    std::string io = scratch_dir(("process_io_" + tag).c_str());
    std::string out_path = io + "/out", err_path = io + "/err";
    std::string home = (scratch_root() / ("home_" + std::to_string(getpid()))).string();
    fs::create_directories(home);
    fs::permissions(home, fs::perms::all);

    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    auto set = [&envs](const std::string& name, const std::string& value) {
        std::string prefix = name + "=";
        for (auto it = envs.begin(); it != envs.end();)
            it = it->rfind(prefix, 0) == 0 ? envs.erase(it) : it + 1;
        if (value != "\x01unset") envs.push_back(prefix + value);
    };
    set("SDL_VIDEO_DRIVER", "dummy");
    set("SDL_AUDIO_DRIVER", "dummy");
    set("HOME", home);
    set("XDG_DATA_HOME", home + "/data");
    set("ZEP_SDL_INI", "\x01unset");
    for (const EnvVar& v : env) set(v.name, v.value);

    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        if (chdir(cwd.c_str()) != 0) _exit(120);
        // Root passes every permission check; without this capability in its
        // bounding set the program it runs is bound by the mode bits like
        // anybody else (and still reads root's files).
        if (bound_by_permissions && geteuid() == 0 && prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0)
            _exit(121);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out_fd);
    close(err_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    ProcessResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(out_path);
    r.err = read_text(err_path);
    std::error_code ec;
    fs::remove_all(io, ec);
    return r;
}
