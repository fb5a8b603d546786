// Counts every heap call of the process (malloc, calloc, realloc) in
// g_heap_calls; glibc's own entry points do the work. Include it in one
// translation unit of a bench program only: it defines the allocator's
// public symbols.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}
static uint64_t g_heap_calls = 0;
extern "C" void* malloc(size_t n) {
    ++g_heap_calls;
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
    ++g_heap_calls;
    return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
    ++g_heap_calls;
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }
