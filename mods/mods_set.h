// The netplay mod set: the packages, versions, features and option values
// that change the simulation, as one line-based text a host sends its
// peers, compared and adopted by a peer. Cosmetic features whose package
// version is on the cosmetic allowlist are exempt.
//
// One line per counted feature: "<id>@<version>/<feature>" then
// " <option>=<value>" per option in option id order, then "\n"; "(none)\n"
// when nothing counts. White space and "%" inside a value travel as %XX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mods/mods.h"

struct ModSetPackage {
    char package_id[96];
    char version[32];
    char name[64];       // empty when it does not fit
    char features[192];  // counted feature ids joined by ","
};
static_assert(sizeof(ModSetPackage) == 384);

// Compare and adopt results.
enum : int {
    MOD_SET_EQUAL = 0,
    MOD_SET_MISSING_MOD = 1,
    MOD_SET_MISSING_VERSION = 2,
    MOD_SET_DIFFERS = 3,
    MOD_SET_TOO_LARGE = 4,
};

bool mods_cosmetic_allowed(ModRuntime& rt, const PackageManifest& m);
// Each returns the text's full length, which may exceed the buffer.
int mods_set_text(char* buffer, size_t size);
int mods_compare_set(const char* host_text, char* message, size_t size);
int mods_adopt_set(const char* host_text, char* message, size_t size);
int mods_set_packages(ModSetPackage* records, int capacity);
int mods_unlisted_cosmetic_features(char* buffer, size_t size);
int mods_cosmetic_packages_text(char* buffer, size_t size);
