// The translated program of this build and its registration. The family is
// produced offline from the user's own image; this tree carries the empty
// family: no dispatch rows, so every guest routine runs on the interpreter,
// and the one guard row that no 24-bit address matches.
//
// Two static initialisers run here before main, in this order (C++ orders
// dynamic initialisation only within one translation unit, so both live in
// this one, defined in sequence): the program module's registration, then
// the installation of the interpreter's post-mortem dump as the write log's
// halt hook. Nothing calls into this unit, so programs link the library
// whole (zep_runtime) for the initialisers to run; the runtime's boot
// installs the registered module's rows into dispatch.
#include <cstring>

#include "core/image_identity.h"
#include "core/run/runtime.h"
#include "cpu/routine.h"
#include "generated/generated_module.h"

namespace {

constexpr uint32_t k_dispatch_count = 0;
// Storage for the rows; none is in use (k_dispatch_count rows are).
const DispatchRow k_dispatch_rows[1] = {};
const RamGuardRow k_guard_rows[] = {{0xFFFFFFFFu, 0, 0}};

// Identity of the translator's output, carried into the coverage identity.
// These are the empty family's own values: the SHA-256 of the empty string
// (the program holds no translated code) and of "empty family".
constexpr char k_program_digest[] =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char k_generation_digest[] =
    "c68e29cac93b886dabd5012ab77fd49b191fbdde9db48cbb51f8e5cb1a9065db";
static_assert(sizeof k_program_digest == 65 && sizeof k_generation_digest == 65);

constexpr uint32_t k_expected_image_size = 0x300000;

ProgramModule s_module;

}  // namespace

bool register_generated_module() {
    s_module.id = "main";
    s_module.display_name = "";
    s_module.dispatch = k_dispatch_rows;
    s_module.dispatch_count = k_dispatch_count;
    s_module.guards = k_guard_rows;
    s_module.guard_count = uint32_t(sizeof k_guard_rows / sizeof k_guard_rows[0]);
    s_module.image_size = k_expected_image_size;
    std::memcpy(s_module.image_sha256, k_supported_image.sha256, sizeof s_module.image_sha256);
    s_module.program_digest = k_program_digest;
    s_module.generation_digest = k_generation_digest;
    // A refusal is reported by the registry; dispatch reads the built-in
    // tables directly, so the program runs the same either way.
    return register_program_module(&s_module);
}

void install_interp_postmortem_hook() { wlog_set_postmortem_hook(interp_postmortem_dump); }

const DispatchRow* generated_dispatch_rows(uint32_t* count) {
    *count = k_dispatch_count;
    return k_dispatch_rows;
}

const RamGuardRow* generated_guard_rows(uint32_t* count) {
    *count = uint32_t(sizeof k_guard_rows / sizeof k_guard_rows[0]);
    return k_guard_rows;
}

namespace {

// Defined after s_module and the tables, so constructed after them.
struct GeneratedStartup {
    GeneratedStartup() {
        register_generated_module();
        install_interp_postmortem_hook();
    }
};
const GeneratedStartup s_startup;

}  // namespace
