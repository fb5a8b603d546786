// Guarded memory patches: up to 256 bytes replaced at a caller's address
// only when they hold exactly what the patch expects, put back on revert,
// checked on demand, and lifted and re-laid for all registered patches at
// once (nestably). Every operation answers with a status code whose text
// guarded_patch_status_name gives. Nothing here knows what the memory is.
//
// The registry (64 patch pointers) and its suspend depth are process-wide
// and take no lock: keep every call on one thread. The registry keeps the
// caller's pointers and never owns them: unregister a record before it
// dies or its storage is reused.
#pragma once

#include <cstdint>

constexpr uint64_t GUARDED_PATCH_MAX = 256;
constexpr uint32_t GUARDED_PATCH_REGISTRY_SIZE = 64;

enum GuardedPatchStatus : int32_t {
    GUARDED_PATCH_OK = 0,
    GUARDED_PATCH_ALREADY_APPLIED = 1,
    GUARDED_PATCH_NOT_APPLIED = 2,
    GUARDED_PATCH_EXPECTED_MISMATCH = 3,
    GUARDED_PATCH_PATCH_MISMATCH = 4,
    GUARDED_PATCH_INVALID = 5,
    GUARDED_PATCH_REGISTRY_FULL = 6,
};

struct GuardedPatch {
    const char* name;  // "guarded_patch" when none was given
    uint8_t* target;
    uint64_t length;  // 1..256
    uint8_t expected[GUARDED_PATCH_MAX];
    uint8_t replacement[GUARDED_PATCH_MAX];
    uint32_t applied;
    uint32_t suspended;  // a suspension has put the expected bytes back under an applied patch
    uint32_t apply_count;
    uint32_t mismatch_count;  // comparisons that found unexpected bytes
    int32_t last_status;
};

// Clears the record, then stores the patch: 0, or 5 for a length outside
// 1..256 or a null target, expected or replacement pointer (status stored).
int guarded_patch_init(GuardedPatch* p, const char* name, void* target, uint64_t length, const void* expected,
                       const void* replacement);
int guarded_patch_apply(GuardedPatch* p);   // 0, 1, 3 or 5
int guarded_patch_revert(GuardedPatch* p);  // 0, 2, 4 or 5
int guarded_patch_verify(GuardedPatch* p);  // 0, 3, 4 or 5
int guarded_patch_register(GuardedPatch* p);  // 0, 5 or 6
// Removes the record if registered; the last entry takes its slot.
void guarded_patch_unregister(GuardedPatch* p);
// Lifts every applied patch (expected bytes back) when the depth goes from
// 0 to 1; nested calls only count. Lifted from the last registered to the
// first, so stacked patches unwind in the reverse of their laying.
void guarded_patch_suspend_all();
// Lays the suspended patches again, first to last, when the depth returns
// to 0; a patch whose target changed meanwhile is dropped (status 3).
void guarded_patch_resume_all();
// Puts the expected bytes back under every applied patch (last to first),
// marks every registered patch not applied and ends any suspension.
void guarded_patch_restore_all();
uint32_t guarded_patch_count();
GuardedPatch* guarded_patch_at(uint32_t index);
const char* guarded_patch_status_name(int32_t status);
