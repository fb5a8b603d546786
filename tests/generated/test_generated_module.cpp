// The empty family's registration and the order of the two initialisers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "core/image_identity.h"
#include "generated/generated_module.h"
#include "tests/generated/module_fakes.h"

namespace {

// A null pointer or any length but 64 fails before the scan. Digits pass because isupper is false
// for them, so "0f" is accepted and "0F" is not.
bool lower_hex64(const char* s) {
    if (!s || std::strlen(s) != 64) return false;
    for (const char* p = s; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p)) || std::isupper(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

TEST(GeneratedModule, RegisteredAsMainBeforeMain) {
    // No test here makes the registration call, so a count of 1 means it ran during static
    // initialisation.
    ASSERT_EQ(g_module_fakes.registrations, 1);
    const ProgramModule* m = g_module_fakes.module;
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->id, "main");
    EXPECT_STREQ(m->display_name, "");
    EXPECT_EQ(m->dispatch_count, 0u);
    EXPECT_NE(m->dispatch, nullptr);
    ASSERT_EQ(m->guard_count, 1u);
    EXPECT_EQ(m->guards[0].address, 0xFFFFFFFFu) << "no 24-bit address matches the sentinel";
    EXPECT_EQ(m->guards[0].count, 0u);
    EXPECT_EQ(m->guards[0].fnv1a, 0u);
    EXPECT_EQ(m->image_size, 0x300000u);
    EXPECT_EQ(std::memcmp(m->image_sha256, k_supported_image.sha256, 32), 0);
    EXPECT_TRUE(lower_hex64(m->program_digest));
    EXPECT_TRUE(lower_hex64(m->generation_digest));
}

TEST(GeneratedModule, PostmortemHookInstalledAfterRegistration) {
    // The fake sampled the hook inside the registration call; null there and set now proves the
    // order.
    EXPECT_EQ(g_module_fakes.hook_at_registration, nullptr);
    EXPECT_EQ(wlog_postmortem_hook(), &interp_postmortem_dump);
}

TEST(GeneratedModule, BuiltInTablesAreTheModulesOwn) {
    // Neither expected count is 99, so a getter that leaves its output unwritten fails.
    uint32_t rows = 99, guards = 99;
    const DispatchRow* d = generated_dispatch_rows(&rows);
    const RamGuardRow* g = generated_guard_rows(&guards);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(guards, 1u);
    // Compares addresses, so a copy with equal rows would fail.
    EXPECT_EQ(d, g_module_fakes.module->dispatch);
    EXPECT_EQ(g, g_module_fakes.module->guards);
}

}  // namespace
