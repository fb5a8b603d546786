// Files from outside and files that must survive a crash.
//
// Readers of outside files open through `file_open_regular`: a FIFO, a
// device or a directory named where a file is expected must never block or
// misload the program, and a size limit is checked before anything is
// allocated. Writers of files that a crash must not destroy go through the
// atomic writer: the bytes go to "<target>.tmp" beside the real target, are
// synced, and are renamed over it, so the old file stays whole until the new
// one is complete.
//
// Failures return false, -1 or null and copy a short reason into `why` when
// it is not null: the text of errno, "not a regular file", "larger than N
// bytes", "truncated at byte N", "no reader" (a FIFO written with nobody
// reading it). The reasons carry no path, except a refused link, which is
// named because it may lie anywhere in a chain of links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens a regular file for reading. The open itself does not block (a FIFO
// would wait for a writer); the descriptor is switched back to blocking
// before it is returned. `size` (may be null) receives the file's size.
int file_open_regular(const char* path, uint64_t max_size, uint64_t* size, char* why, size_t why_size);
// The same as a stdio stream ("rb").
FILE* file_fopen_regular(const char* path, uint64_t max_size, uint64_t* size, char* why, size_t why_size);
// The whole file in a malloc'd buffer (free()), with one NUL after the
// bytes so that text can be parsed in place. Reads in bounded chunks and
// fails if the file changes size while it is read.
uint8_t* file_read_all(const char* path, uint64_t max_size, size_t* size, char* why, size_t why_size);

// A file being written in place of `target`. `f` is the stream to write.
struct AtomicFile {
    FILE* f;
    char target[4096];   // the real file: a symbolic link's target, so the link stays a link
    char tmp[4104];      // target + ".tmp"
    int keep_mode;       // the target's permission bits, -1 when it did not exist
    bool direct;         // the target is a device or FIFO: written as it is, no temporary
};

// Opens "<target>.tmp" (a stale one from a killed run is replaced; a link
// planted under that name is removed, not followed). Links at the path are
// followed only when this user or root owns each of them; a link of anyone
// else's is refused ("not following <link>: a link owned by another
// user"). A target that exists and is a device or a FIFO (/dev/null, a pipe
// to another program) cannot be replaced and is opened for writing as it
// is, without waiting: a FIFO that nobody reads is refused ("no reader"). A
// directory is refused.
bool atomic_file_open(AtomicFile* a, const char* path, char* why, size_t why_size);
// With `ok` (every write succeeded): flush, fsync, close, rename over the
// target, fsync the directory. Without it, or when any step fails, the
// temporary file is removed and the target is left as it was.
bool atomic_file_commit(AtomicFile* a, bool ok, char* why, size_t why_size);
// Removes the temporary file; the target is untouched.
void atomic_file_abort(AtomicFile* a);
// One buffer written through the three calls above.
bool file_write_atomic(const char* path, const void* data, size_t size, char* why, size_t why_size);
// Makes a rename or link into `dir` durable (fsync of the folder; a folder
// that cannot be opened or synced is passed over).
void file_sync_dir(const char* dir);

// Test seam. A test or benchmark installs it to fail the reader the way a
// protected file would (tests may run as root, who reads anything), to stop
// a process between the steps of an atomic write, or to time writes on
// tmpfs without the syncs. Null removes it; nothing installs it in a run.
struct FileIoSeam {
    int (*read_errno)(void* user, const char* path);  // non-zero: opening for reading fails with it
    // Before each step of an atomic write: "open", "flush", "fsync",
    // "close", "rename", "dirsync".
    void (*step)(void* user, const char* step);
    int skip_sync;  // non-zero: no fsync of the file or its directory
    void* user;
};
void file_io_set_seam(const FileIoSeam* seam);
