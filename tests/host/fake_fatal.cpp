// Recording fake of the frontend's fatal exit, installed before main as the
// host shell's fatal exit: names itself on standard error so a test can tell
// which text reached it, then exits with status 1 as the real one does.
#include <cstdio>
#include <unistd.h>

#include "host/host_log.h"

namespace {

void fake_fatal(const char* message) {
    fprintf(stderr, "fake fatal: %s\n", message ? message : "unknown error");
    fflush(stderr);
    _exit(1);
}

struct Install {
    Install() { host_set_fatal_exit_hook(fake_fatal); }
};
const Install s_install;

}  // namespace
