// Standard error pointed at /dev/null for one call: the readers' refusal
// lines would otherwise flood a fuzz run, and the driver's own messages
// must still reach the terminal.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

struct QuietStderr {
    int saved;
    QuietStderr() {
        fflush(stderr);
        saved = dup(2);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        fflush(stderr);
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
    }
};
