// Guarded memory patches and their process-wide registry.
#include "host/guarded_patch.h"

#include <cstring>

namespace {

// Switches the bytes at a target address between two stored images, expected and replacement,
// comparing memory with the image that should be there. The applied and suspended flags tell which
// one that is: the replacement while applied and not suspended, the expected bytes otherwise.
// Calls on a single patch need only its record, while suspend, resume and restore walk s_reg and
// so reach registered patches alone. Registering does not apply a patch, and each suspend needs
// its own resume.
struct Registry {
    GuardedPatch* entries[GUARDED_PATCH_REGISTRY_SIZE];
    uint32_t count;
    uint32_t depth;  // nested suspensions
};
Registry s_reg;

// Also turns away a record whose init failed, since that leaves the target null and the length 0.
// The upper bound keeps compares and copies inside the record's arrays.
bool valid(const GuardedPatch* p) { return p && p->target && p->length >= 1 && p->length <= GUARDED_PATCH_MAX; }

bool holds(const GuardedPatch* p, const uint8_t* bytes) { return memcmp(p->target, bytes, p->length) == 0; }

// Changes no page protection, so the target must already be writable.
void write(GuardedPatch* p, const uint8_t* bytes) { memcpy(p->target, bytes, p->length); }

// Puts the expected bytes back under an applied patch, reporting 4 when the
// replacement was no longer there.
void lift(GuardedPatch* p) {
    // A mismatch is only reported: the expected bytes go back regardless. The flags are left to
    // the caller.
    if (!holds(p, p->replacement)) {
        ++p->mismatch_count;
        p->last_status = GUARDED_PATCH_PATCH_MISMATCH;
    }
    write(p, p->expected);
}

}  // namespace

int guarded_patch_init(GuardedPatch* p, const char* name, void* target, uint64_t length, const void* expected,
                       const void* replacement) {
    if (!p) return GUARDED_PATCH_INVALID;
    // Revert an applied patch before initialising its record again: this clears its flags while
    // the replacement is still in memory.
    memset(p, 0, sizeof *p);
    if (length < 1 || length > GUARDED_PATCH_MAX || !target || !expected || !replacement) {
        p->last_status = GUARDED_PATCH_INVALID;
        return GUARDED_PATCH_INVALID;
    }
    p->name = name ? name : "guarded_patch";
    p->target = static_cast<uint8_t*>(target);
    p->length = length;
    memcpy(p->expected, expected, length);
    memcpy(p->replacement, replacement, length);
    p->last_status = GUARDED_PATCH_OK;
    return GUARDED_PATCH_OK;
}

int guarded_patch_apply(GuardedPatch* p) {
    if (!valid(p)) return GUARDED_PATCH_INVALID;
    if (p->applied && !p->suspended) return p->last_status = GUARDED_PATCH_ALREADY_APPLIED;
    // On a mismatch nothing is written and the flags stay as they were.
    if (!holds(p, p->expected)) {
        ++p->mismatch_count;
        return p->last_status = GUARDED_PATCH_EXPECTED_MISMATCH;
    }
    write(p, p->replacement);
    ++p->apply_count;
    p->applied = 1;
    p->suspended = 0;
    return p->last_status = GUARDED_PATCH_OK;
}

int guarded_patch_revert(GuardedPatch* p) {
    if (!valid(p)) return GUARDED_PATCH_INVALID;
    // A suspended patch counts as not applied here and keeps its applied flag, so resume will
    // still lay it again.
    if (!p->applied || p->suspended) return p->last_status = GUARDED_PATCH_NOT_APPLIED;
    int rc = GUARDED_PATCH_OK;
    if (!holds(p, p->replacement)) {
        ++p->mismatch_count;
        rc = GUARDED_PATCH_PATCH_MISMATCH;
    }
    write(p, p->expected);
    p->applied = p->suspended = 0;
    return p->last_status = rc;
}

int guarded_patch_verify(GuardedPatch* p) {
    if (!valid(p)) return GUARDED_PATCH_INVALID;
    const bool laid = p->applied && !p->suspended;
    // Only compares; the target is never written. A suspended patch is held against its expected
    // bytes.
    if (holds(p, laid ? p->replacement : p->expected)) return p->last_status = GUARDED_PATCH_OK;
    ++p->mismatch_count;
    return p->last_status = laid ? GUARDED_PATCH_PATCH_MISMATCH : GUARDED_PATCH_EXPECTED_MISMATCH;
}

int guarded_patch_register(GuardedPatch* p) {
    if (!valid(p)) return GUARDED_PATCH_INVALID;
    // Looked up before the size test, so a patch already listed gets OK even from a full registry
    // and never takes a second slot.
    for (uint32_t i = 0; i < s_reg.count; ++i)
        if (s_reg.entries[i] == p) return GUARDED_PATCH_OK;
    if (s_reg.count >= GUARDED_PATCH_REGISTRY_SIZE) return GUARDED_PATCH_REGISTRY_FULL;
    s_reg.entries[s_reg.count++] = p;
    return GUARDED_PATCH_OK;
}

void guarded_patch_unregister(GuardedPatch* p) {
    for (uint32_t i = 0; i < s_reg.count; ++i)
        if (s_reg.entries[i] == p) {
            // Keeps the used slots free of gaps but changes the order: A, B, C without A becomes
            // C, B, so C is then lifted after B.
            s_reg.entries[i] = s_reg.entries[--s_reg.count];
            s_reg.entries[s_reg.count] = nullptr;
            return;
        }
}

void guarded_patch_suspend_all() {
    if (s_reg.depth++ != 0) return;
    // Last to first: a patch laid over an earlier one comes off before it.
    for (uint32_t i = s_reg.count; i-- > 0;) {
        GuardedPatch* p = s_reg.entries[i];
        if (!valid(p) || !p->applied || p->suspended) continue;
        lift(p);
        // applied stays 1, which is how resume knows the patch has to be laid again.
        p->suspended = 1;
    }
}

void guarded_patch_resume_all() {
    // A resume without a suspend does nothing, so the depth cannot wrap below 0. After two
    // suspends the first resume only takes it from 2 to 1.
    if (s_reg.depth == 0 || --s_reg.depth != 0) return;
    for (uint32_t i = 0; i < s_reg.count; ++i) {
        GuardedPatch* p = s_reg.entries[i];
        if (!valid(p) || !p->applied || !p->suspended) continue;
        if (!holds(p, p->expected)) {
            ++p->mismatch_count;
            p->last_status = GUARDED_PATCH_EXPECTED_MISMATCH;
            // Dropped without a write: whatever now stands at the target stays.
            p->applied = p->suspended = 0;
            continue;
        }
        write(p, p->replacement);
        p->suspended = 0;
        p->last_status = GUARDED_PATCH_OK;
    }
}

void guarded_patch_restore_all() {
    for (uint32_t i = s_reg.count; i-- > 0;) {
        GuardedPatch* p = s_reg.entries[i];
        if (!valid(p) || !p->applied || p->suspended) continue;
        // Set before lift, so that a mismatch found there is what remains in last_status.
        p->last_status = GUARDED_PATCH_OK;
        lift(p);
    }
    // Covers the suspended patches skipped above too; their expected bytes are already in place.
    for (uint32_t i = 0; i < s_reg.count; ++i)
        if (s_reg.entries[i]) s_reg.entries[i]->applied = s_reg.entries[i]->suspended = 0;
    // Resumes still owed by earlier suspends now find depth 0 and do nothing.
    s_reg.depth = 0;
}

uint32_t guarded_patch_count() { return s_reg.count; }

GuardedPatch* guarded_patch_at(uint32_t index) { return index < s_reg.count ? s_reg.entries[index] : nullptr; }

const char* guarded_patch_status_name(int32_t status) {
    switch (status) {
    case GUARDED_PATCH_OK: return "ok";
    case GUARDED_PATCH_ALREADY_APPLIED: return "already-applied";
    case GUARDED_PATCH_NOT_APPLIED: return "not-applied";
    case GUARDED_PATCH_EXPECTED_MISMATCH: return "expected-mismatch";
    case GUARDED_PATCH_PATCH_MISMATCH: return "patch-mismatch";
    case GUARDED_PATCH_INVALID: return "invalid";
    case GUARDED_PATCH_REGISTRY_FULL: return "registry-full";
    default: return "unknown";
    }
}
